/*
 * Parses a command's arguments in one pass in the constructor, sorting each into an option with
 * its value, a flag or an operand, and afterwards only answers queries from what it filled in.
 * Value and File return references, so an option or operand that was not given yields a shared
 * static empty string rather than a temporary. RequireCardFolder is separate and checks a folder
 * path before a command opens anything in it.
 */
#include "CommandLine.h"

#include <cctype>
#include <filesystem>

namespace cli {
namespace {

// A function-local static, so the references handed out by Value and File stay valid for the whole
// run.
const std::string& Empty()
{
  static const std::string none;
  return none;
}

// "-o", "--device", "-x": the shapes of an option. A '-' before a digit
// starts an operand (pack's KIND=FILE with a kind below zero gets its own
// message there); "-" alone is an operand too.
bool LooksLikeOption(const std::string& argument)
{
  // "-" is too short to be an option, and "-1=nav.bin" fails because '1' is no letter; "--" alone
  // counts as an option and is refused as unknown.
  return argument.size() >= 2 && argument[0] == '-' &&
         (argument[1] == '-' || std::isalpha(static_cast<unsigned char>(argument[1])) != 0);
}

}  // namespace

CommandLine_t::CommandLine_t(const std::string& command, const Arguments& arguments,
                             const std::set<std::string>& valued, const std::set<std::string>& flags,
                             const std::string& oneFileOnly)
    : command_(command)
{
  // Checks run in a fixed order: valued, then flags, then option shape, then operand. A valued
  // option therefore takes the next argument even when it looks like an option ("--card --json"
  // gives --card the value "--json").
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (valued.count(argument) != 0) {
      // The option is the last argument, or the argument after it is empty.
      if (i + 1 == arguments.size() || arguments[i + 1].empty())
        throw UsageError(command + ": " + argument + " needs a value");
      // The increment makes the loop skip the value so it is not read again as an operand. Repeats
      // are appended rather than replaced, which lets Values keep them all and Value detect them.
      values_[argument].push_back(arguments[++i]);
    } else if (flags.count(argument) != 0) {
      flags_.insert(argument);
    } else if (LooksLikeOption(argument)) {
      throw UsageError(command + ": unknown option '" + argument + "'");
    } else if (!oneFileOnly.empty() && !files_.empty()) {
      throw UsageError(command + ": " + oneFileOnly);
    } else {
      files_.push_back(argument);
    }
  }
}

const std::string& CommandLine_t::Value(const std::string& option) const
{
  const std::vector<std::string>& values = Values(option);
  // A repeat is found only when the option is queried, not while parsing.
  if (values.size() > 1) throw UsageError(command_ + ": " + option + " is given twice");
  return values.empty() ? Empty() : values.front();
}

const std::vector<std::string>& CommandLine_t::Values(const std::string& option) const
{
  static const std::vector<std::string> none;
  const auto found = values_.find(option);
  return found == values_.end() ? none : found->second;
}

const std::string& CommandLine_t::File() const noexcept
{
  return files_.empty() ? Empty() : files_.front();
}

void RequireCardFolder(const std::string& command, const std::string& folder)
{
  std::error_code error;
  // The error_code overload reports failures instead of throwing, and status follows links.
  const auto status = std::filesystem::status(folder, error);
  if (status.type() == std::filesystem::file_type::not_found)
    throw UsageError(command + ": there is no card folder " + folder);
  // Any failure other than not_found sets error and is not refused here.
  if (!error && status.type() != std::filesystem::file_type::directory)
    throw UsageError(command + ": " + folder + " is no folder; --card takes the folder of a card");
}

}  // namespace cli
