#include "AVN_CardFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "WIN_Error.h"
#include "WIN_Retry.h"

namespace avn {

CardFile_t::CardFile_t(const std::u16string& path)
{
  // No read-ahead advice: a read that bypasses the cache has none, and
  // one through it drops the pages first.
  file_.Open(path, win::FileAccess_t::Read, win::FileCreation_t::OpenExisting);
  // Of the flags F_SETFL sets, a file opened for reading has none worth
  // keeping: they are set whole, with no call to read them first.
  direct_ = ::fcntl(file_.Handle().Get(), F_SETFL, O_DIRECT) == 0;
  if (!direct_) Buffered();
}

void CardFile_t::Buffered() noexcept
{
  const int fd = file_.Handle().Get();
  ::fcntl(fd, F_SETFL, 0);
  direct_ = false;
  // Only advice: a file system that ignores it is read as it is.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

std::size_t CardFile_t::Read(void* bytes, std::size_t count, std::size_t enough)
{
  auto* next = static_cast<char*>(bytes);
  std::size_t done = 0;
  while (done < enough) {
    const ssize_t got = win::WIN_Retry(
        [&] { return ::pread(file_.Handle().Get(), next + done, count - done, static_cast<off_t>(position_ + done)); });
    // Some file systems take O_DIRECT at the open and refuse it at the read.
    if (got < 0 && errno == EINVAL && direct_) {
      Buffered();
      continue;
    }
    if (got < 0) throw win::FileError_t(GLO_HERE, file_.Path());
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  position_ += done;
  return done;
}

}  // namespace avn
