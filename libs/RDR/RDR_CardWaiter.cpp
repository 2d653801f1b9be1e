#include "RDR_CardWaiter.h"

#include <algorithm>

#include "GLO_Exception.h"

namespace rdr {
namespace {

std::vector<Reader_t> Watched(std::vector<Reader_t> readers, const std::vector<std::u16string>& wanted)
{
  if (!wanted.empty())
    std::erase_if(readers, [&](const Reader_t& reader) {
      return std::find(wanted.begin(), wanted.end(), reader.id) == wanted.end();
    });
  return readers;
}

}  // namespace

CardWaiter_t::CardWaiter_t(const win::DriveSources_t& sources, std::vector<std::u16string> readers)
    : sources_(sources), wanted_(std::move(readers)), cards_(Watched(RDR_ListReaders(sources_), wanted_))
{
}

std::vector<Reader_t> CardWaiter_t::Take(std::size_t most)
{
  std::vector<Reader_t> readers;
  try {
    readers = Watched(RDR_ListReaders(sources_), wanted_);
  } catch (const glo::Exception_t&) {
    return {};
  }
  const std::lock_guard guard(lock_);
  std::vector<Reader_t> taken = cards_.Take(readers, busy_);
  if (taken.size() > most) taken.resize(most);
  for (const Reader_t& reader : taken) busy_.push_back(reader.id);
  return taken;
}

void CardWaiter_t::Done(const std::u16string& reader)
{
  const std::lock_guard guard(lock_);
  std::erase(busy_, reader);
}

bool CardWaiter_t::Busy() const
{
  const std::lock_guard guard(lock_);
  return !busy_.empty();
}

}  // namespace rdr
