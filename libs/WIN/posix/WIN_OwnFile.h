#pragma once
// The program's own files that it reads (settings, language modules): only
// a regular file is read, so that a FIFO never holds the program up and a
// link to a device never feeds it without end. The callers limit how much
// they read to what a real file of theirs never reaches.

#include <cstdint>
#include <string>

#include "WIN_Handle.h"

namespace win {

struct OwnFile_t {
  Handle_t file;           // open for reading when it is a regular file
  std::uint64_t size = 0;  // its size when opened
  int error = 0;           // errno of an open that failed
  bool damaged = false;    // something else than a regular file stands there
};

// Opens the file (a link is followed) for reading, without waiting for a
// writer when a FIFO stands there.
OwnFile_t WIN_OpenOwnFile(const std::string& path) noexcept;

}  // namespace win
