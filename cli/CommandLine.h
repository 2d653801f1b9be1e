#pragma once
// The command line of a command: options with a value, options alone, and
// the files (operands) it works on.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Cli.h"

namespace cli {

class CommandLine_t {
 public:
  // Reads the arguments of the command. An option of valued takes the next
  // argument, which may not be empty; one of flags stands alone; any other
  // argument that starts with '-' and a letter or a second '-' is unknown
  // ("-1=nav.bin" and "-" are operands). With oneFileOnly, the one operand
  // is the file, and a second one is refused with "COMMAND: oneFileOnly";
  // without it, the command takes any number of them (Files). Raises
  // UsageError.
  CommandLine_t(const std::string& command, const Arguments& arguments, const std::set<std::string>& valued,
                const std::set<std::string>& flags, const std::string& oneFileOnly);

  // The value of an option that takes one: empty when it was not given.
  // Given more than once, it raises UsageError ("COMMAND: OPTION is given
  // twice"): a later value never silently replaces an earlier one.
  const std::string& Value(const std::string& option) const;
  // The values of an option that may be given again, in the order given.
  const std::vector<std::string>& Values(const std::string& option) const;
  bool Has(const std::string& flag) const { return flags_.count(flag) != 0; }
  // Empty when none was given.
  const std::string& File() const noexcept;
  // The operands in the order given.
  const std::vector<std::string>& Files() const noexcept { return files_; }

 private:
  std::string command_;
  std::map<std::string, std::vector<std::string>> values_;
  std::set<std::string> flags_;
  std::vector<std::string> files_;
};

// Refuses (UsageError) a card folder given to the command that is missing
// or is no folder (a file, a pipe), links followed: a plain word before
// anything is opened.
void RequireCardFolder(const std::string& command, const std::string& folder);

}  // namespace cli
