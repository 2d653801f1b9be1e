#pragma once
// What pack looks at in its files before it writes anything: that each
// database is a plain file whose size holds, and that the output is none of
// them.

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

// A file as the system knows it, whatever name or link led to it.
struct FileIdentity_t {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity_t&) const = default;
};

// The identity of what the path names, links followed; nothing when there
// is nothing (the write that follows tells any other reason).
std::optional<FileIdentity_t> CLI_FileIdentity(const std::string& path);

struct DatabaseFile_t {
  // Nothing when it cannot be opened: the writer tells why.
  std::optional<FileIdentity_t> identity;
  // Why it cannot be packed; empty when it can. A folder, FIFO, device or
  // socket is no database; nor is a file that holds more or less than its
  // size says (the files of /proc and /sys tell a size of 0 or 4096), since
  // the update records each database's size before its bytes.
  std::string refusal;
};

// Opens the file without waiting (a FIFO with no writer would block) and
// looks at it; path is the argument's bytes.
DatabaseFile_t CLI_LookAtDatabase(const std::string& path);

}  // namespace cli
