// velmora-cli pack -o OUT.vlm --device TEXT --database TEXT --major N
//   --minor N [--revision C] KIND=FILE...: assembles an update file.

#include <algorithm>
#include <charconv>
#include <iostream>
#include <optional>
#include <set>
#include <vector>

#include "AVN_CardLayout.h"
#include "AVN_UpdateFileWriter.h"
#include "Cli.h"
#include "CommandLine.h"
#include "GLO_Text.h"
#include "PackFiles.h"
#include "WIN_ReplaceFile.h"
#include "WIN_Utilities.h"

namespace cli {
namespace {

// A decimal number of digits alone, up to max; in names the argument that
// holds the text, where it is more than the text.
unsigned long Number(const std::string& option, const std::string& text, unsigned long max, const std::string& in = {})
{
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max)
    throw UsageError("pack: " + option + " needs a number up to " + std::to_string(max) + ", not '" + text + "'" +
                     (in.empty() ? "" : " (in '" + in + "')"));
  return value;
}

// A name given on the command line as messages show it.
std::string Shown(const std::string& argument)
{
  return Utf8(Path(argument));
}

// Texts inside update files are plain ASCII.
std::u16string Ascii(const std::string& option, const std::string& text)
{
  for (char c : text)
    if (c < 0x20 || c > 0x7E) throw UsageError("pack: " + option + " must be plain ASCII text");
  return glo::GLO_ToWide(text, glo::CodePageAscii);
}

// The update file is written as OUT.part and renamed to OUT when whole, so
// OUT.part must be free: whatever is there (a file left by a run that was
// killed, or a link planted to have the update written through it) is left
// alone. OUT may be a file or a link, which the rename replaces (the file a
// link points to is never written); a folder or a special file is refused.
// What is wrong, or nothing.
std::string OutputRefusal(const std::string& output)
{
  const std::string part = output + ".part";
  switch (win::WIN_PathKind(Path(output))) {
    case win::PathKind_t::Folder:
      return "cannot write " + output + ": it is a folder";
    case win::PathKind_t::Special:
      return "cannot write " + output + ": it is a FIFO, device or socket, not a file";
    case win::PathKind_t::Missing:
    case win::PathKind_t::File:
    case win::PathKind_t::Link:
      break;
  }
  if (win::WIN_PathKind(Path(part)) != win::PathKind_t::Missing)
    return "cannot write " + output + ": " + part +
           " is in the way (left by a run that stopped, or a link); remove it and pack again";
  return {};
}

}  // namespace

int Pack(const Arguments& arguments)
{
  const CommandLine_t line("pack", arguments,
                           {"-o", "--output", "--device", "--database", "--major", "--minor", "--revision"}, {}, {});
  if (!line.Value("-o").empty() && !line.Value("--output").empty())
    throw UsageError("pack: -o is given twice (once as --output)");
  const std::string& output = line.Value("-o").empty() ? line.Value("--output") : line.Value("-o");
  if (output.empty()) throw UsageError("pack: needs -o OUT.vlm");
  avn::UpdateFileContent_t content;
  if (line.Value("--device").empty() || line.Value("--database").empty())
    throw UsageError("pack: needs --device and --database");
  content.deviceName = Ascii("--device", line.Value("--device"));
  content.databaseName = Ascii("--database", line.Value("--database"));
  if (line.Value("--major").empty() || line.Value("--minor").empty())
    throw UsageError("pack: needs --major and --minor");
  content.cycleMajor = static_cast<std::uint32_t>(Number("--major", line.Value("--major"), 0xFFFFFFFF));
  content.cycleMinor = static_cast<std::uint32_t>(Number("--minor", line.Value("--minor"), 0xFFFFFFFF));
  // '1', the default, is a cycle without a revision: the file keeps it, and
  // the cycle's text leaves it out (0813), as the help says.
  if (const std::string& revision = line.Value("--revision"); !revision.empty()) {
    if (revision.size() != 1 || revision[0] <= 0x20 || revision[0] > 0x7E)
      throw UsageError("pack: --revision needs one printable ASCII character");
    content.cycleRevision = revision[0];
  }
  std::set<std::uint16_t> kinds;
  for (const std::string& argument : line.Files()) {
    const auto equals = argument.find('=');
    if (equals == std::string::npos || equals + 1 == argument.size())
      throw UsageError("pack: '" + argument + "' is not KIND=FILE");
    const auto kind = static_cast<std::uint16_t>(Number("KIND", argument.substr(0, equals), 0xFFFF, argument));
    // Two databases of a kind would go to one card file.
    if (!kinds.insert(kind).second) throw UsageError("pack: kind " + std::to_string(kind) + " is given twice");
    content.databases.push_back({kind, Path(argument.substr(equals + 1))});
  }
  std::vector<std::uint32_t> given;
  for (const auto& database : content.databases) given.push_back(database.kind);
  if (const auto shared = avn::AVN_SharedCardPlace(given)) {
    const auto [first, second] = *shared;
    const std::string kindsText = "pack: kinds " + std::to_string(first) + " and " + std::to_string(second);
    std::string file = glo::GLO_ToNarrow(avn::AVN_CardName(first), glo::CodePageAscii);
    std::replace(file.begin(), file.end(), '\\', '/');
    if (avn::AVN_CardName(first) != avn::AVN_CardName(second))
      throw UsageError(kindsText + " are both terrain databases, of which a card keeps one");
    throw UsageError(kindsText + " would both be written to " + file + " on the card, which holds one of them");
  }

  for (const auto kind : kinds)
    if (!avn::AVN_IsSupportedKind(kind))
      std::cerr << "velmora-cli: warning: no card takes kind " << kind << "; it is packed all the same\n";
  if (const std::string refusal = OutputRefusal(output); !refusal.empty()) {
    std::cerr << "velmora-cli: " << refusal << '\n';
    return Failure;
  }
  // An output that is one of the databases, by any name or link, and a
  // database whose size cannot be known are refused before anything is
  // written.
  const std::optional<FileIdentity_t> target = CLI_FileIdentity(output);
  for (const std::string& argument : line.Files()) {
    const std::string file = argument.substr(argument.find('=') + 1);
    const DatabaseFile_t database = CLI_LookAtDatabase(file);
    if (!database.refusal.empty()) {
      std::cerr << "velmora-cli: cannot pack " << Shown(file) << ": " << database.refusal << '\n';
      return Failure;
    }
    if (target && database.identity == target) {
      std::cerr << "velmora-cli: cannot write " << Shown(output) << ": it is the file of the database "
                << Shown(argument) << '\n';
      return Failure;
    }
  }
  avn::AVN_WriteUpdateFile(Path(output), content);
  return Success;
}

}  // namespace cli
