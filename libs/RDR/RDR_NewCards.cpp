#include "RDR_NewCards.h"

#include <algorithm>

namespace rdr {

NewCards_t::NewCards_t(const std::vector<Reader_t>& readers)
{
  for (const Reader_t& reader : readers)
    if (reader.card) seen_[reader.id] = {!reader.root.empty(), reader.root.empty()};
}

std::vector<Reader_t> NewCards_t::Take(const std::vector<Reader_t>& readers, const std::vector<std::u16string>& busy)
{
  std::vector<Reader_t> taken;
  for (const Reader_t& reader : readers) {
    Seen_t& seen = seen_[reader.id];
    if (!reader.card) {
      // Seen empty while its last card is still being ended: the card
      // inserted next is new all the same.
      seen = {};
    } else if (std::find(busy.begin(), busy.end(), reader.id) != busy.end()) {
      // Its card is not given out twice at once; an untaken card keeps
      // until the reader is free.
    } else if (!seen.taken && !(seen.waitsForMount && reader.root.empty())) {
      seen = {true, false};
      taken.push_back(reader);
    }
  }
  // A reader unplugged takes its card with it.
  std::erase_if(seen_, [&readers](const auto& entry) {
    return std::none_of(readers.begin(), readers.end(),
                        [&entry](const Reader_t& reader) { return reader.id == entry.first; });
  });
  return taken;
}

}  // namespace rdr
