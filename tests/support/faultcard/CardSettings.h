#pragma once
// What a fault card is told on its command line: the folder it passes
// through, the card it pretends to be, and how it fails.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace faultcard {

struct CardSettings {
  std::string backing;                  // the folder whose files the card shows
  std::string mountPoint;               // where the card appears
  std::uint64_t unit = 32768;           // allocation unit (cluster) in bytes
  std::uint64_t capacity = 1ull << 30;  // the card's size in bytes
  std::uint64_t rate = 0;               // write limit in bytes per second; 0 = none
  std::uint64_t readRate = 0;           // read limit in bytes per second; 0 = none
  // The kernel's writeback cache; without it every write waits for the card.
  bool writebackCache = true;
  // How long each rename takes, in milliseconds: a card whose directory
  // updates are slow, so that a stop can come while files are put in place.
  std::uint64_t renameDelay = 0;
  // Files opened for direct I/O, past the page cache: they cannot be
  // mapped into memory, as on some network and FUSE file systems.
  bool directIo = false;
  // Once this many bytes have been written, counted over all files, the
  // first write or create that asks for more fails with failErrno, or the
  // card vanishes; so is every one after it.
  std::optional<std::uint64_t> failAfter;
  int failErrno = 0;
  bool vanish = false;
  // Only the write that goes beyond failAfter fails, and the card works on
  // after it: a write-back the card lost once, which only a program that
  // asks how its writes went can know of.
  bool failOnce = false;
  // A counterfeit card: once this many bytes have been written, counted over
  // all files, every write is acknowledged whole but keeps nothing (the
  // file grows, and reads back as zeros there). Behind the writeback cache
  // the page cache still holds what was written: only a read that goes to
  // the card shows the loss.
  std::optional<std::uint64_t> counterfeitAfter;
};

// Reads the command line (without the program name). Throws
// std::invalid_argument with the text to show for a wrong one.
CardSettings ParseCardSettings(const std::vector<std::string>& arguments);

// How the command line goes, for the usage text.
extern const char* const CardUsage;

}  // namespace faultcard
