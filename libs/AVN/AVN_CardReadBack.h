#pragma once
// Reading a card back: every file a transfer wrote, read from the card
// itself (never from the page cache) and compared with what was meant to
// be written. The transfers read their cards back before they call them
// programmed, and `velmora-cli check` reads a card the same way.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "AVN_UpdateDb.h"
#include "THR_Phase.h"
#include "WIN_Event.h"
#include "WIN_File.h"

namespace avn {

class CardFile_t;

// What tells a file's bytes from others: their length, their CRC-32 and
// their last four bytes (as a little-endian number, zeros in front of a
// shorter file), taken as the bytes pass.
struct Fingerprint_t {
  std::uint64_t length = 0;
  std::uint32_t crc = 0;
  std::uint32_t tail = 0;

  void Feed(const unsigned char* bytes, std::size_t count) noexcept;
  bool operator==(const Fingerprint_t&) const = default;
};

// A file on the card and what it must hold.
struct WrittenFile_t {
  // Its path below the card's root.
  std::u16string card;
  // The fingerprint of what was written. That of a database, whose last
  // four bytes are the checksum of the others, is known from the block
  // without reading it: the CRC over all of its bytes is always the same.
  Fingerprint_t written;
  // Or, where the file is compared byte for byte, the file it is a copy of.
  std::u16string source;
};

// The files a transfer wrote, in the order it wrote them. A file written
// again is the later one; a folder erased takes the files written into it
// with it.
class WrittenFiles_t {
 public:
  // A database whose bytes are the length bytes of the block at offset.
  // Raises BadRegionFile_t when the block does not hold them.
  void Database(const std::u16string& card, bin::istream& block, std::uint32_t offset, std::uint32_t length);
  // A file whose bytes had the fingerprint as they were written.
  void Copy(const std::u16string& card, const Fingerprint_t& written);
  // A file that must hold what the source holds.
  void Copy(const std::u16string& card, const std::u16string& source);
  // The folder, given with its trailing separator, is gone with all in it.
  void Erased(const std::u16string& folder);
  // Every file now lies where the function puts its path.
  void Relocate(const std::function<std::u16string(const std::u16string&)>& where);

  const std::vector<WrittenFile_t>& Files() const noexcept { return files_; }
  // What the files hold in all, in bytes: a copy's source is asked for its
  // size; a source that cannot be read counts nothing.
  std::uint64_t Bytes() const;

 private:
  void Add(WrittenFile_t file);

  std::vector<WrittenFile_t> files_;
  // Their card paths.
  std::unordered_set<std::u16string> cards_;
};

class CardReadBack_t {
 public:
  // Reports the phase with what the files must hold as its range (in
  // larger units past what 32 bits hold). The progress and the stop event
  // must outlive the object. A source that cannot be read raises
  // win::FileError_t: it is the update's failure, not the card's.
  CardReadBack_t(std::vector<WrittenFile_t> files, ioa::Phase_t phase, TransferProgress_t& progress,
                 win::Event_t& stop);

  const std::vector<WrittenFile_t>& Files() const noexcept { return files_; }

  // What is wrong with the card's file at index: "missing",
  // "not a file", "length N, expected M", "differs" or "cannot be read: "
  // and the system's reason; nothing when it holds what it must. Steps the
  // progress by what the file must hold, and tests the stop event after
  // every block read (glo::Terminate_t).
  std::optional<std::u16string> Check(std::size_t index);

 private:
  std::optional<std::u16string> Compare(const WrittenFile_t& file);
  std::optional<std::u16string> CompareFingerprint(CardFile_t& card, const Fingerprint_t& written);
  std::optional<std::u16string> CompareCopy(CardFile_t& card, win::File_t& source);
  // Reads count bytes of the left ones into the buffer; grew is set when
  // the file holds more than left.
  std::size_t ReadBlock(CardFile_t& card, std::uint64_t count, std::uint64_t left, bool& grew);

  std::vector<WrittenFile_t> files_;
  std::vector<std::uint64_t> sizes_;
  TransferProgress_t& progress_;
  win::Event_t& stop_;
  std::uint64_t unit_ = 1;
  // Read so far, and the sizes of the files checked so far.
  std::uint64_t done_ = 0;
  std::uint64_t counted_ = 0;
  // What was read of the card's file, and of the file it is compared with.
  std::vector<unsigned char> storage_;
  unsigned char* buffer_ = nullptr;
  std::vector<unsigned char> theirs_;
};

}  // namespace avn
