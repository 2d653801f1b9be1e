#pragma once
// FIFOs (named pipes) standing where a program expects a file of its own.

#include <filesystem>
#include <string>

namespace vtest {

// Makes a FIFO, creating the folders above it; std::system_error when that
// fails. Nobody has it open, so a writer that does not wait is refused.
void MakeFifo(const std::filesystem::path& path);

// A FIFO whose reading end the test holds open, so that a writer's open
// succeeds at once; what it writes stays in the pipe for Heard().
class ListenedFifo {
 public:
  explicit ListenedFifo(const std::filesystem::path& path);
  ListenedFifo(const ListenedFifo&) = delete;
  ListenedFifo& operator=(const ListenedFifo&) = delete;
  ~ListenedFifo();

  // What was written into the pipe and not yet heard, without waiting.
  std::string Heard();

 private:
  int reader_ = -1;
};

}  // namespace vtest
