/*
 * Records which files a transfer wrote and then reads each one back from the card to check it.
 * WrittenFiles_t keeps one entry per card path, and a later write of a path drops the earlier
 * entry. Each entry holds either a fingerprint (length, CRC, last four bytes) or the path of a
 * source file to compare byte for byte. CardReadBack_t takes that list and sets the progress range
 * from the expected sizes. Each Check then reads the card's file block by block into an aligned
 * buffer, advances the shared progress and polls the stop event after every block.
 */
#include "AVN_CardReadBack.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

#include "AVN_CardFile.h"
#include "AVN_CopyToFile.h"
#include "AVN_Crc32.h"
#include "AVN_Exceptions.h"
#include "GLO_Text.h"
#include "WIN_Error.h"

namespace avn {
namespace {

// As large as the chunks of the writes, so that a stop is honoured as soon.
constexpr std::size_t Block = CopyChunk;
// The CRC-32 over a database and its checksum trailer.
constexpr std::uint32_t DatabaseResidue = 0xFFFFFFFF;

// The first byte is the lowest: bytes 01 02 03 04 give 0x04030201.
std::uint32_t LittleEndian(const unsigned char* bytes) noexcept
{
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Text for a size mismatch, such as "length 10, expected 12".
std::u16string Length(std::uint64_t size, std::uint64_t wanted)
{
  return u"length " + glo::GLO_Decimal(size) + u", expected " + glo::GLO_Decimal(wanted);
}

std::u16string Reason(std::uint32_t code)
{
  // Trailing line breaks are trimmed so the reason fits on one line of a report.
  std::u16string reason = win::WIN_GetSystemMessage(code, 0);
  while (!reason.empty() && (reason.back() == u'\n' || reason.back() == u'\r')) reason.pop_back();
  return reason;
}

// What the card's file must hold, in bytes.
std::uint64_t ExpectedSize(const WrittenFile_t& file)
{
  // A fingerprinted file must hold its recorded length. A copy must hold what its source holds
  // now, so the source is opened each time, and if it cannot be read that raises win::FileError_t.
  if (file.source.empty()) return file.written.length;
  win::File_t source;
  source.Open(file.source, win::FileAccess_t::Read, win::FileCreation_t::OpenExisting);
  return source.Size();
}

}  // namespace

void Fingerprint_t::Feed(const unsigned char* bytes, std::size_t count) noexcept
{
  length += count;
  crc = AVN_Crc32(crc, bytes, count);
  // At most the last four bytes are shifted in, each entering at the top. Feeding bytes 11 22
  // gives tail 0x22110000, so chunked feeds build the same tail as one feed.
  for (std::size_t i = count >= 4 ? count - 4 : 0; i < count; ++i)
    tail = tail >> 8 | static_cast<std::uint32_t>(bytes[i]) << 24;
}

void WrittenFiles_t::Add(WrittenFile_t file)
{
  // A file written again is rare; each of thousands of charts is not
  // compared with all those before it.
  if (!cards_.insert(file.card).second)
    std::erase_if(files_, [&file](const WrittenFile_t& earlier) { return earlier.card == file.card; });
  files_.push_back(std::move(file));
}

void WrittenFiles_t::Database(const std::u16string& card, bin::istream& block, std::uint32_t offset,
                              std::uint32_t length)
{
  unsigned char trailer[4];
  // The trailer is the last four bytes of the database within the block. A length under four, or a
  // failed seek or read, means the block does not hold the database.
  if (length < 4 || block.seekg(offset + length - 4).failed() || block.read(trailer, 4).failed())
    throw BadRegionFile_t(GLO_HERE);
  // The CRC over any whole database is the fixed residue, so only its length and trailer are
  // needed.
  Add({card, {length, DatabaseResidue, LittleEndian(trailer)}, {}});
}

void WrittenFiles_t::Copy(const std::u16string& card, const Fingerprint_t& written)
{
  Add({card, written, {}});
}

void WrittenFiles_t::Copy(const std::u16string& card, const std::u16string& source)
{
  Add({card, {}, source});
}

void WrittenFiles_t::Erased(const std::u16string& folder)
{
  // The folder's trailing separator limits the prefix match to paths inside it. Both containers
  // are pruned so they stay in step.
  std::erase_if(files_, [&folder](const WrittenFile_t& file) { return file.card.starts_with(folder); });
  std::erase_if(cards_, [&folder](const std::u16string& card) { return card.starts_with(folder); });
}

std::uint64_t WrittenFiles_t::Bytes() const
{
  std::uint64_t bytes = 0;
  // Only win::FileError_t from an unreadable source is swallowed, counting zero; any other
  // exception propagates.
  for (const auto& file : files_) try {
      bytes += ExpectedSize(file);
    } catch (const win::FileError_t&) {
    }
  return bytes;
}

void WrittenFiles_t::Relocate(const std::function<std::u16string(const std::u16string&)>& where)
{
  cards_.clear();
  for (auto& file : files_) cards_.insert(file.card = where(file.card));
}

CardReadBack_t::CardReadBack_t(std::vector<WrittenFile_t> files, ioa::Phase_t phase, TransferProgress_t& progress,
                               win::Event_t& stop)
    : files_(std::move(files)), progress_(progress), stop_(stop), storage_(Block + 2 * CardFile_t::Alignment)
{
  std::uint64_t total = 0;
  // sizes_ keeps each file's expected size so Check can step progress by it even when a read stops
  // early.
  for (const auto& file : files_) total += sizes_.emplace_back(ExpectedSize(file));
  while (total / unit_ > std::numeric_limits<std::uint32_t>::max()) unit_ *= 2;
  // Reads that bypass the cache go to memory aligned as the card's blocks.
  const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
  // The buffer starts at the first aligned address inside storage_. The extra room covers this
  // offset and ReadBlock's rounding up.
  buffer_ = storage_.data() + (CardFile_t::Alignment - address % CardFile_t::Alignment) % CardFile_t::Alignment;
  progress_.SetPhase(phase, static_cast<std::uint32_t>(total / unit_));
}

std::optional<std::u16string> CardReadBack_t::Check(std::size_t index)
{
  const std::uint64_t next = counted_ + sizes_.at(index);
  const auto problem = Compare(files_[index]);
  // Progress jumps to the full expected size whether or not the file was read to its end, so a
  // file that differs leaves no gap.
  counted_ = done_ = next;
  progress_.SetPos(static_cast<std::uint32_t>(done_ / unit_));
  return problem;
}

std::optional<std::u16string> CardReadBack_t::Compare(const WrittenFile_t& file)
{
  win::File_t source;
  // The source is opened outside the try, so its failure propagates as the update's and is not
  // reported as the card's.
  if (!file.source.empty())
    source.Open(file.source, win::FileAccess_t::Read, win::FileCreation_t::OpenExisting,
                win::FileFlags_t::SequentialScan);
  try {
    CardFile_t card(file.card);
    return file.source.empty() ? CompareFingerprint(card, file.written) : CompareCopy(card, source);
  } catch (const win::Error_t& error) {
    const auto code = static_cast<int>(error.Code());
    // The error codes are errno values: a missing path, or a path that is a link or folder.
    if (code == ENOENT) return u"missing";
    if (code == ELOOP || code == EISDIR || code == EINVAL || code == ENOTDIR) return u"not a file";
    return u"cannot be read: " + Reason(error.Code());
  }
}

std::optional<std::u16string> CardReadBack_t::CompareFingerprint(CardFile_t& card, const Fingerprint_t& written)
{
  const std::uint64_t size = card.SizeAtOpen();
  if (size != written.length) return Length(size, written.length);
  Fingerprint_t read;
  bool grew = false;
  while (read.length < size && !grew) {
    const std::size_t count =
        ReadBlock(card, std::min<std::uint64_t>(Block, size - read.length), size - read.length, grew);
    // A zero-byte read means the file is now shorter than when it was opened.
    if (count == 0) return u"differs";
    read.Feed(buffer_, count);
  }
  // A file that grew while it was read holds more than was written.
  if (grew || size == 0) {
    if (const std::uint64_t now = card.Size(); now != size) return Length(now, written.length);
  }
  if (read != written) return u"differs";
  return std::nullopt;
}

std::optional<std::u16string> CardReadBack_t::CompareCopy(CardFile_t& card, win::File_t& source)
{
  const std::uint64_t size = card.SizeAtOpen();
  const std::uint64_t wanted = source.SizeAtOpen();
  if (size != wanted) return Length(size, wanted);
  theirs_.resize(Block);
  bool grew = false;
  for (std::uint64_t done = 0; done < size && !grew;) {
    const std::size_t count = ReadBlock(card, std::min<std::uint64_t>(Block, size - done), size - done, grew);
    // Both reads must yield count bytes, and those bytes must match.
    if (count == 0 || source.Read(theirs_.data(), count) != count || std::memcmp(buffer_, theirs_.data(), count) != 0)
      return u"differs";
    done += count;
  }
  if (grew || size == 0) {
    if (const std::uint64_t now = card.Size(); now != size) return Length(now, wanted);
  }
  return std::nullopt;
}

std::size_t CardReadBack_t::ReadBlock(CardFile_t& card, std::uint64_t count, std::uint64_t left, bool& grew)
{
  // A whole number of the card's blocks is asked for; the file ends where
  // it ends. The last read asks for a byte more than the file held when it
  // was opened: one that gets it finds a file that grew, with no further
  // question to the card.
  const std::uint64_t wanted = count == left ? count + 1 : count;
  // For an alignment of 512, a last read of 700 bytes asks for 701 bytes, rounded up to 1024.
  const std::size_t asked =
      static_cast<std::size_t>((wanted + CardFile_t::Alignment - 1) / CardFile_t::Alignment * CardFile_t::Alignment);
  const std::size_t got = card.Read(buffer_, asked, static_cast<std::size_t>(count));
  grew = grew || got > count;
  // Only count bytes are kept and fed on, so an extra byte past the old end is never compared.
  const std::size_t read = std::min<std::size_t>(got, static_cast<std::size_t>(count));
  done_ += read;
  progress_.SetPos(static_cast<std::uint32_t>(done_ / unit_));
  // The stop event is polled with no wait after every block.
  if (stop_.Wait(std::chrono::milliseconds::zero())) throw glo::Terminate_t(GLO_HERE);
  return read;
}

}  // namespace avn
