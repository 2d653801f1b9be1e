#pragma once
// A wait for cards: which readers hold a card that is new since the wait
// began, and which readers are busy with one. One waiter serves
// `velmora-cli program --wait` and the wizard's "Program each card when it
// is inserted"; when to look again is the reader watch's business.

#include <cstddef>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "RDR_CardReaders.h"
#include "RDR_NewCards.h"

namespace rdr {

class CardWaiter_t {
 public:
  // Waits for the cards of these readers, or of every removable reader
  // where none is named. The cards in them now are not new. Raises as
  // RDR_ListReaders.
  explicit CardWaiter_t(const win::DriveSources_t& sources, const std::vector<Reader_t>& readers = {});
  CardWaiter_t(const CardWaiter_t&) = delete;
  CardWaiter_t& operator=(const CardWaiter_t&) = delete;

  // The readers that hold a new card now, at most `most` of them, in the
  // list's order: each is busy from now on, until Done. A card beyond
  // `most` counts as taken all the same: a wait that asks for fewer cards
  // than there are ends with them. Readers that cannot
  // be read just now (a mount table being replaced) give none; they are
  // read again at the next call.
  std::vector<Reader_t> Take(std::size_t most = std::numeric_limits<std::size_t>::max());
  // The reader's card has ended; its next card is taken once it is new.
  // Any thread may call it.
  void Done(const Reader_t& reader);
  // Whether a card is being programmed in a reader.
  bool Busy() const;

 private:
  const win::DriveSources_t sources_;
  std::vector<std::u16string> wanted_;  // the readers' ids
  mutable std::mutex lock_;
  NewCards_t cards_;
  std::vector<std::u16string> busy_;
};

}  // namespace rdr
