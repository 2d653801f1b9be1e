#include "RDR_NewCards.h"

#include <algorithm>

namespace rdr {

NewCards_t::NewCards_t(const std::vector<ReaderState_t>& readers)
{
  for (const ReaderState_t& state : readers)
    if (state.card.state != CardState_t::Empty)
      seen_[state.reader.id] = {state.card.state == CardState_t::Mounted, state.card.state == CardState_t::Inserted};
}

std::vector<ReaderState_t> NewCards_t::Take(const std::vector<ReaderState_t>& readers,
                                            const std::vector<std::u16string>& busy)
{
  std::vector<ReaderState_t> taken;
  for (const ReaderState_t& state : readers) {
    Seen_t& seen = seen_[state.reader.id];
    if (state.card.state == CardState_t::Empty) {
      // Seen empty while its last card is still being ended: the card
      // inserted next is new all the same.
      seen = {};
    } else if (std::find(busy.begin(), busy.end(), state.reader.id) != busy.end()) {
      // Its card is not given out twice at once; an untaken card keeps
      // until the reader is free.
    } else if (!seen.taken && !(seen.waitsForMount && state.card.state != CardState_t::Mounted)) {
      seen = {true, false};
      taken.push_back(state);
    }
  }
  // A reader unplugged takes its card with it.
  std::erase_if(seen_, [&readers](const auto& entry) {
    return std::none_of(readers.begin(), readers.end(),
                        [&entry](const ReaderState_t& state) { return state.reader.id == entry.first; });
  });
  return taken;
}

}  // namespace rdr
