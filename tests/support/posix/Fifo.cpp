/*
 * Makes named pipes for tests and listens on one without waiting.
 */
#include "Fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vtest {

void MakeFifo(const std::filesystem::path& path)
{
  std::filesystem::create_directories(path.parent_path());
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::system_error(errno, std::generic_category(), path.string());
}

ListenedFifo::ListenedFifo(const std::filesystem::path& path)
{
  MakeFifo(path);
  // With O_NONBLOCK the open returns before any writer comes, where a blocking open would wait for
  // one.
  reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader_ < 0) throw std::system_error(errno, std::generic_category(), path.string());
}

ListenedFifo::~ListenedFifo()
{
  ::close(reader_);
}

std::string ListenedFifo::Heard()
{
  std::string heard;
  char buffer[4096];
  // Reading stops when read gives 0 or -1, so Heard returns only what is waiting now, and empty
  // when nothing is.
  for (ssize_t got; (got = ::read(reader_, buffer, sizeof buffer)) > 0;)
    heard.append(buffer, static_cast<std::size_t>(got));
  return heard;
}

}  // namespace vtest
