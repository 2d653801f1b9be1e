/*
 * Finds new cards for a wait. The constructor lists the watched readers once, so that NewCards_t
 * treats the cards already there as not new. Each Take lists them again and asks NewCards_t for
 * the new cards outside busy_. The readers it returns stay in busy_ until Done. The lock guards
 * busy_ and cards_.
 */
#include "RDR_CardWaiter.h"

#include <algorithm>

#include "GLO_Exception.h"

namespace rdr {
namespace {

std::vector<ReaderState_t> Watched(std::vector<ReaderState_t> readers, const std::vector<std::u16string>& wanted)
{
  // An empty list of ids keeps every reader.
  if (!wanted.empty())
    std::erase_if(readers, [&](const ReaderState_t& state) {
      return std::find(wanted.begin(), wanted.end(), state.reader.id) == wanted.end();
    });
  return readers;
}

std::vector<std::u16string> Ids(const std::vector<Reader_t>& readers)
{
  std::vector<std::u16string> ids;
  for (const Reader_t& reader : readers) ids.push_back(reader.id);
  return ids;
}

}  // namespace

// cards_ is built from sources_ and wanted_, so those two must stay declared before it.
CardWaiter_t::CardWaiter_t(const win::DriveSources_t& sources, const std::vector<Reader_t>& readers)
    : sources_(sources), wanted_(Ids(readers)), cards_(Watched(RDR_ListReaders(sources_), wanted_))
{
}

std::vector<Reader_t> CardWaiter_t::Take(std::size_t most)
{
  std::vector<ReaderState_t> readers;
  // The listing runs before the lock is taken, so Done and Busy never wait on it.
  try {
    readers = Watched(RDR_ListReaders(sources_), wanted_);
  } catch (const glo::Exception_t&) {
    return {};
  }
  const std::lock_guard guard(lock_);
  std::vector<Reader_t> taken;
  for (const ReaderState_t& state : cards_.Take(readers, busy_)) {
    if (taken.size() == most) break;
    taken.push_back(state.reader);
    busy_.push_back(state.reader.id);
  }
  return taken;
}

void CardWaiter_t::Done(const Reader_t& reader)
{
  const std::lock_guard guard(lock_);
  std::erase(busy_, reader.id);
}

bool CardWaiter_t::Busy() const
{
  const std::lock_guard guard(lock_);
  return !busy_.empty();
}

}  // namespace rdr
