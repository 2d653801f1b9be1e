#include "AVN_CardReadBack.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

#include "AVN_CardFile.h"
#include "AVN_Crc32.h"
#include "AVN_Exceptions.h"
#include "GLO_Text.h"
#include "WIN_Error.h"
#include "WIN_Utilities.h"

namespace avn {
namespace {

constexpr std::size_t Block = 1 << 20;

std::uint32_t LittleEndian(const unsigned char* bytes) noexcept
{
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::u16string Length(std::uint64_t size, std::uint64_t wanted)
{
  return u"length " + glo::GLO_Decimal(size) + u", expected " + glo::GLO_Decimal(wanted);
}

std::u16string Reason(std::uint32_t code)
{
  std::u16string reason = win::WIN_GetSystemMessage(code, 0);
  while (!reason.empty() && (reason.back() == u'\n' || reason.back() == u'\r')) reason.pop_back();
  return reason;
}

// What the card's copy of the file must hold, in bytes.
std::uint64_t ExpectedSize(const WrittenFile_t& file)
{
  if (file.source.empty()) return file.length;
  win::File_t source;
  source.Open(file.source, win::FileAccess_t::Read, win::FileCreation_t::OpenExisting);
  return source.Size();
}

}  // namespace

void WrittenFiles_t::Add(WrittenFile_t file)
{
  std::erase_if(files_, [&file](const WrittenFile_t& earlier) { return earlier.card == file.card; });
  files_.push_back(std::move(file));
}

void WrittenFiles_t::Database(const std::u16string& card, bin::istream& block, std::uint32_t offset,
                              std::uint32_t length)
{
  unsigned char trailer[4];
  if (length < 4 || block.seekg(offset + length - 4).failed() || block.read(trailer, 4).failed())
    throw BadRegionFile_t(GLO_HERE);
  WrittenFile_t file;
  file.card = card;
  file.length = length;
  file.trailer = LittleEndian(trailer);
  Add(std::move(file));
}

void WrittenFiles_t::Copy(const std::u16string& card, const std::u16string& source)
{
  WrittenFile_t file;
  file.card = card;
  file.source = source;
  Add(std::move(file));
}

void WrittenFiles_t::Erased(const std::u16string& folder)
{
  std::erase_if(files_, [&folder](const WrittenFile_t& file) { return file.card.starts_with(folder); });
}

CardReadBack_t::CardReadBack_t(std::vector<WrittenFile_t> files, ioa::Phase_t phase, TransferProgress_t& progress,
                               win::Event_t& stop)
    : files_(std::move(files)), progress_(progress), stop_(stop), storage_(Block + CardFile_t::Alignment)
{
  std::uint64_t total = 0;
  for (const auto& file : files_) total += sizes_.emplace_back(ExpectedSize(file));
  while (total / unit_ > std::numeric_limits<std::uint32_t>::max()) unit_ *= 2;
  // Reads that bypass the cache go to memory aligned as the card's blocks.
  const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
  buffer_ = storage_.data() + (CardFile_t::Alignment - address % CardFile_t::Alignment) % CardFile_t::Alignment;
  progress_.SetPhase(phase, static_cast<std::uint32_t>(total / unit_));
}

std::optional<std::u16string> CardReadBack_t::Check(std::size_t index)
{
  const std::uint64_t next = counted_ + sizes_.at(index);
  const auto problem = Compare(files_[index]);
  counted_ = done_ = next;
  progress_.SetPos(static_cast<std::uint32_t>(done_ / unit_));
  return problem;
}

std::optional<std::u16string> CardReadBack_t::Compare(const WrittenFile_t& file)
{
  win::File_t source;
  if (!file.source.empty())
    source.Open(file.source, win::FileAccess_t::Read, win::FileCreation_t::OpenExisting,
                win::FileFlags_t::SequentialScan);
  try {
    CardFile_t card(file.card);
    return file.source.empty() ? CompareDatabase(card, file) : CompareCopy(card, source);
  } catch (const win::Error_t& error) {
    const auto code = static_cast<int>(error.Code());
    if (code == ENOENT) return u"missing";
    if (code == ELOOP || code == EISDIR || code == EINVAL || code == ENOTDIR) return u"not a file";
    return u"cannot be read: " + Reason(error.Code());
  }
}

std::optional<std::u16string> CardReadBack_t::CompareDatabase(CardFile_t& card, const WrittenFile_t& file)
{
  const std::uint64_t size = card.Size();
  if (size != file.length) return Length(size, file.length);
  std::uint32_t crc = 0;
  unsigned char last[4] = {};
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t count = ReadBlock(card, std::min<std::uint64_t>(Block, size - done));
    if (count == 0) return u"differs";
    crc = AVN_Crc32(crc, buffer_, count);
    // The trailer is the last four bytes, which may span two blocks.
    for (std::size_t i = count >= 4 ? count - 4 : 0; i < count; ++i) {
      std::memmove(last, last + 1, 3);
      last[3] = buffer_[i];
    }
    done += count;
  }
  // The register over the bytes and then the trailer leaves all ones: the
  // common CRC, complemented at both ends.
  if (LittleEndian(last) != file.trailer || crc != 0xFFFFFFFF) return u"differs";
  return std::nullopt;
}

std::optional<std::u16string> CardReadBack_t::CompareCopy(CardFile_t& card, win::File_t& source)
{
  const std::uint64_t size = card.Size();
  const std::uint64_t wanted = source.Size();
  if (size != wanted) return Length(size, wanted);
  theirs_.resize(Block);
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t count = ReadBlock(card, std::min<std::uint64_t>(Block, size - done));
    if (count == 0 || source.Read(theirs_.data(), count) != count || std::memcmp(buffer_, theirs_.data(), count) != 0)
      return u"differs";
    done += count;
  }
  return std::nullopt;
}

std::size_t CardReadBack_t::ReadBlock(CardFile_t& card, std::uint64_t count)
{
  // A whole number of the card's blocks is asked for; the file ends where
  // it ends.
  const std::size_t asked =
      static_cast<std::size_t>((count + CardFile_t::Alignment - 1) / CardFile_t::Alignment * CardFile_t::Alignment);
  const std::size_t read = std::min<std::size_t>(card.Read(buffer_, asked, static_cast<std::size_t>(count)),
                                                 static_cast<std::size_t>(count));
  done_ += read;
  progress_.SetPos(static_cast<std::uint32_t>(done_ / unit_));
  if (stop_.Wait(std::chrono::milliseconds::zero())) throw glo::Terminate_t(GLO_HERE);
  return read;
}

}  // namespace avn
