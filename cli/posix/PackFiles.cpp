/*
 * Looks at the files named for an update file before it is packed. Each file's identity is its
 * device and inode number, so two paths to one file compare equal. A database file is refused
 * unless it is a regular file whose reported size matches what reading it yields.
 */
#include "PackFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "WIN_Handle.h"

namespace cli {
namespace {

FileIdentity_t IdentityOf(const struct stat& status)
{
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Whether one byte can be read at the offset.
bool HasByteAt(int fd, off_t offset)
{
  char byte;
  // pread reads at the offset without moving the file position, so these checks leave later reads
  // undisturbed.
  return ::pread(fd, &byte, 1, offset) == 1;
}

}  // namespace

std::optional<FileIdentity_t> CLI_FileIdentity(const std::string& path)
{
  struct stat status;
  // A path that stat cannot reach has no identity; stat follows symbolic links, so a link and its
  // target give the same identity.
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return IdentityOf(status);
}

DatabaseFile_t CLI_LookAtDatabase(const std::string& path)
{
  DatabaseFile_t file;
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, so the FIFO is refused below
  // instead of hanging the command.
  const win::Handle_t fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat status;
  // When the open or the fstat fails, the file is returned as constructed, with nothing set here.
  if (!fd.IsValid() || ::fstat(fd.Get(), &status) != 0) return file;
  file.identity = IdentityOf(status);
  if (S_ISDIR(status.st_mode))
    file.refusal = "it is a folder";
  else if (!S_ISREG(status.st_mode))
    file.refusal = "it is a FIFO, device or socket, not a file";
  else if ((status.st_size > 0 && !HasByteAt(fd.Get(), status.st_size - 1)) || HasByteAt(fd.Get(), status.st_size))
    file.refusal = "its size (" + std::to_string(status.st_size) +
                   " bytes) is not what it holds, as for the files of /proc and /sys; copy it to a file first";
  return file;
}

}  // namespace cli
