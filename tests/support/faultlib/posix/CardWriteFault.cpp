// A program fault inside a library call, which a correct program cannot be
// made to have: with VELMORA_FAULT_ON_CARD_WRITE set in its environment,
// sync_file_range(2) of a file that a transfer writes under its temporary
// name ("….velmora-new"), on any thread but the main one, writes through a
// null pointer before it does its work. The fault is a real one (SIGSEGV
// with a fault address), so the program's own handling of it is tested.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

int* volatile nowhere = nullptr;
const bool faulting = std::getenv("VELMORA_FAULT_ON_CARD_WRITE") != nullptr;
// A file system without ranged write-back (CacheOnly.cpp).
const bool cacheOnly = std::getenv("VELMORA_CACHE_ONLY") != nullptr;

bool IsCardFile(int fd)
{
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  return length > 0 && std::string_view(target, static_cast<std::size_t>(length)).ends_with(".velmora-new");
}

}  // namespace

extern "C" int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags)
{
  if (faulting && gettid() != getpid() && IsCardFile(fd)) *nowhere = 0;
  if (cacheOnly) {
    errno = EINVAL;
    return -1;
  }
  using SyncFileRange = int (*)(int, off64_t, off64_t, unsigned int);
  static const auto real = reinterpret_cast<SyncFileRange>(dlsym(RTLD_NEXT, "sync_file_range"));
  return real(fd, offset, count, flags);
}
