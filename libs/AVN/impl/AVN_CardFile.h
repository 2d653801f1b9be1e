#pragma once
// A file of a card, read as the card holds it rather than as the page cache
// remembers it: what a read-back or a check reads must come from the card.

#include <cstddef>
#include <cstdint>
#include <string>

#include "WIN_File.h"

namespace avn {

class CardFile_t {
 public:
  // What the buffer and every count given to Read must be a multiple of.
  static constexpr std::size_t Alignment = 4096;

  // Opens the regular file for reading only (never through a link, never a
  // folder, pipe or device: win::File_t). Its reads bypass the page cache
  // where the file system allows that; elsewhere the clean pages the cache
  // holds of it are dropped first, so that every read goes to the card.
  // Pages written and not yet on the card stay: a card that was programmed
  // is synced before it is read back. Raises win::FileError_t.
  explicit CardFile_t(const std::u16string& path);

  // The size the file had when it was opened, and the size it has now.
  std::uint64_t SizeAtOpen() const noexcept { return file_.SizeAtOpen(); }
  std::uint64_t Size() const { return file_.Size(); }
  // Up to count bytes, from where the last read ended, and at least enough
  // of them unless the file ends first: a read that brings enough is not
  // followed by one that asks the card for the rest. Bytes and count must
  // be multiples of Alignment. Raises win::FileError_t.
  std::size_t Read(void* bytes, std::size_t count, std::size_t enough);

 private:
  // Goes on through the page cache, with the card's pages dropped.
  void Buffered() noexcept;

  win::File_t file_;
  bool direct_ = false;
  std::uint64_t position_ = 0;
};

}  // namespace avn
