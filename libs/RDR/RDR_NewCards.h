#pragma once
// Which cards a wait for cards takes: those inserted into a reader, or
// mounted, after the wait began, each once until it leaves its reader.

#include <map>
#include <string>
#include <vector>

#include "RDR_CardReaders.h"

namespace rdr {

class NewCards_t {
 public:
  // The readers as the wait begins: the cards in them now are not new, but
  // one that is not mounted yet becomes new once it is mounted.
  explicit NewCards_t(const std::vector<ReaderState_t>& readers);

  // The readers of the list that hold a new card, in the list's order;
  // each card given out is taken, and is not new again until its reader
  // is seen empty, even while busy. A reader in busy is given no card; one
  // that is new keeps until the reader is free.
  std::vector<ReaderState_t> Take(const std::vector<ReaderState_t>& readers,
                                  const std::vector<std::u16string>& busy = {});

 private:
  struct Seen_t {
    bool taken = false;          // holds a card not to be taken
    bool waitsForMount = false;  // holds a card, not mounted, that was there at the start
  };
  std::map<std::u16string, Seen_t> seen_;
};

}  // namespace rdr
