/*
 * Opens a path for reading without blocking and keeps the descriptor only when fstat shows a
 * regular file; otherwise it reports errno or marks the result damaged.
 */
#include "WIN_OwnFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace win {

OwnFile_t WIN_OpenOwnFile(const std::string& path) noexcept
{
  OwnFile_t own;
  own.file.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat status;
  if (!own.file.IsValid() || ::fstat(own.file.Get(), &status) != 0) {
    own.error = errno;
    own.file.Close();
    return own;
  }
  if (!S_ISREG(status.st_mode)) {
    own.damaged = true;
    own.file.Close();
    return own;
  }
  own.size = static_cast<std::uint64_t>(status.st_size);
  return own;
}

}  // namespace win
