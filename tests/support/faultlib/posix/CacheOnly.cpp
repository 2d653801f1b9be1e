// A file system that keeps what is written in the page cache until it is
// synced as a whole, as some do: with VELMORA_CACHE_ONLY set in its
// environment, fcntl(2) that would set O_DIRECT fails with EINVAL, and
// sync_file_range(2) with EINVAL (CardWriteFault.cpp). A card read back
// then goes through the page cache, where only a flush before the read keeps
// what the cache holds from passing for what the card holds.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>

namespace {

const bool refusing = std::getenv("VELMORA_CACHE_ONLY") != nullptr;

using Fcntl = int (*)(int, int, ...);

int Forward(const char* name, int fd, int command, void* argument)
{
  if (refusing && command == F_SETFL && (reinterpret_cast<std::intptr_t>(argument) & O_DIRECT) != 0) {
    errno = EINVAL;
    return -1;
  }
  const auto real = reinterpret_cast<Fcntl>(dlsym(RTLD_NEXT, name));
  return real(fd, command, argument);
}

}  // namespace

// As the C library reads them, every command's argument is taken as a
// pointer-sized word.
extern "C" int fcntl(int fd, int command, ...)
{
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return Forward("fcntl", fd, command, argument);
}

extern "C" int fcntl64(int fd, int command, ...)
{
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return Forward("fcntl64", fd, command, argument);
}
