// velmora-cli: the Velmora engine without a window, for scripts and tests.
//
// Exit codes: 0 success, 1 failure, 2 usage error.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "AVN_Exceptions.h"
#include "Cli.h"
#include "ERR_TerminateHandler.h"
#include "FIL_Exceptions.h"
#include "Fatal.h"
#include "GLO_Exception.h"
#include "GLO_Text.h"
#include "HIS_Record.h"
#include "JsonLines.h"
#include "StandardOutput.h"
#include "THR_UIThread.h"
#include "WIN_ByteSize.h"
#include "WIN_DebugServer.h"
#include "WIN_Error.h"
#include "WIN_LanguageModule.h"
#include "WIN_ResourceString.h"
#include "WIN_StructuredException.h"
#include "WIN_TempFolderError.h"
#include "WIN_VersionInfo.h"

namespace cli {

// Converts UTF-16 text to UTF-8 bytes; every text this file writes to std::cout or std::cerr goes
// through here.
std::string Utf8(const std::u16string& text)
{
  return glo::GLO_ToNarrow(text, glo::CodePageUtf8);
}

// Turns a command-line argument into the wide form the file layer takes, through the library's
// file-name conversion.
std::u16string Path(const std::string& argument)
{
  return glo::GLO_FileNameToWide(argument);
}

// Converts to UTF-8 first and then hands the text to the history's JSON writer, so every JSON line
// shares one encoding.
std::string Json(const std::u16string& text)
{
  return his::HIS_JsonText(Utf8(text));
}

}  // namespace cli

namespace {

// A command's part of the help: its synopsis (continued on lines that start
// with blanks) and what it does, one line a line.
struct CommandHelp_t {
  // Matched exactly against the first argument, both for COMMAND --help and in the general help's
  // listing.
  const char* name;
  // After the first line, each continuation line starts with blanks. Once a prefix is put before
  // the synopsis, those lines line up under the command's name.
  const char* synopsis;
  // Split at newlines, and each piece becomes one line of help. No trailing newline is needed,
  // because Indented prints no empty line for one.
  const char* description;
};

// Lists the commands in the order the help shows them. PrintHelp and Run both read this table, so
// a new entry appears in the help and answers COMMAND --help. It still needs its own branch in Run
// before it can run.
constexpr CommandHelp_t Commands[] = {
    {"check", "check --card DIR FILE [--json]",
     "tell whether the card DIR holds what the transfer of\n"
     "FILE writes (exit code 0), or print each file that is\n"
     "missing or differs (exit code 1); reads the card\n"
     "itself rather than the cache, and never changes it"},
    {"crash", "crash [--worker]",
     "make a real processor fault on the main thread (or on a\n"
     "transfer worker) to show the whole fatal path: the\n"
     "report, the error log, the error reporter (exit code 1)"},
    {"drives", "drives [--all] [--json]",
     "list the card readers, with the card in each or\n"
     "marked as empty: the card's root, the wizard's text,\n"
     "the reader's device (every mounted drive with --all),\n"
     "apart by tabs; a control character in a name shows\n"
     "as \\t, \\n, \\r or \\xNN, a backslash as \\\\"},
    {"history",
     "history [--json | --csv] [--card LABEL_OR_UUID] [--reader DEV]\n"
     "        [--aircraft TEXT] [--cycle TEXT] [--outcome WORD]\n"
     "        [--since YYYY-MM-DD] [--limit N]\n"
     "history --entry ID | --card-in DEV | --push\n"
     "history --shared [--json | --csv] [OPTIONS]",
     "list the cards this station programmed, newest first:\n"
     "number, start, outcome, database and cycle, card and\n"
     "aircraft, apart by tabs; --json prints one object a\n"
     "record, --csv a header and a row a record; --since\n"
     "is a day in local time. --entry prints the maintenance\n"
     "record entry of the record ID (its number or UUID);\n"
     "--card-in the last record of the card in the reader DEV;\n"
     "--push sends the records that wait to the shared history\n"
     "(the setting SharedHistory or VELMORA_SHARED_HISTORY, a\n"
     "libpq connection without its password), which program\n"
     "also does after each transfer; --shared lists its records"},
    {"info", "info FILE [--json]", "check an update file and show what it holds"},
    {"pack",
     "pack -o OUT.vlm --device TEXT --database TEXT --major N --minor N\n"
     "     [--revision C] KIND=FILE...",
     "assemble an update file from database files (each a\n"
     "plain file, none of them OUT.vlm); the cycle shows as\n"
     "major, revision C, minor (26B3), where C = 1 (the\n"
     "default) means no revision and does not show (263)"},
    {"program",
     "program (--reader DEV | --card DIR)... FILE [--batch SCRIPT]\n"
     "        [--json] [--no-verify] [--erase-first]\n"
     "        [--aircraft TEXT] [--note TEXT]\n"
     "program --wait [--count N] [--reader DEV...] FILE ...",
     "write an update file's databases to the card in the\n"
     "reader DEV (its name, /dev path or card label, as\n"
     "drives shows them; mounted where it is not), or to\n"
     "the folder DIR; or prepare the card with SCRIPT (a\n"
     "path from the current folder) and copy a\n"
     "configuration file (.ini, .qza) onto it; then\n"
     "read every file written back from the card and\n"
     "compare it (not with --no-verify) and unmount it;\n"
     "the new files go beside the old ones and replace\n"
     "them once whole, so a stop leaves the card as it was;\n"
     "a card without room for both is left alone unless\n"
     "--erase-first lets the old databases go first;\n"
     "with several cards, all at once, each line starting\n"
     "with its card (exit code 0 only when every card was\n"
     "written); Ctrl-C stops (exit code 130, \"Transfer\n"
     "stopped.\"). SCRIPT's lines go to standard error,\n"
     "each after its card as the other lines are; with\n"
     "--json each is a \"script\" object with \"card\",\n"
     "\"stream\" (\"stdout\" or \"stderr\") and \"text\". --wait\n"
     "programs each card inserted into a reader (every\n"
     "removable reader, or those named) as it comes, until\n"
     "Ctrl-C (exit code 0 when every card holds the update,\n"
     "else 1) or N cards. Each card's transfer is recorded in\n"
     "the station's card history (velmora-cli history), with\n"
     "the aircraft and note given"},
    {"verify", "verify FILE [--json]",
     "check an update file and every database in it, as a\n"
     "transfer does before it writes to a card"},
};

// Printed at the end of both the general help and each command's help.
constexpr const char* ExitCodes = "Exit codes: 0 success, 1 failure, 2 usage error.\n";

// Each line of the text after the indent.
void Indented(std::ostream& out, const std::string& text, const std::string& indent)
{
  std::size_t begin = 0;
  while (begin < text.size()) {
    // find returns npos on the last line, and the min turns that into the text's end. For "a\nb"
    // this prints indent+"a" and indent+"b".
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    out << indent << text.substr(begin, end - begin) << '\n';
    // After a trailing newline, begin equals the size and the loop stops, so "a\n" adds no empty
    // line. Empty text prints nothing at all.
    begin = end + 1;
  }
}

void PrintHelp(std::ostream& out)
{
  out << "Usage: velmora-cli COMMAND [OPTIONS]\n"
         "\n"
         "Prepares storage cards for avionics without a window.\n"
         "\n"
         "Commands:\n";
  // The description column, counted from the left edge with the two-space indent included.
  constexpr std::size_t column = 25;
  for (const auto& command : Commands) {
    const std::string synopsis = command.synopsis;
    // rfind gives npos for a one-line synopsis, and npos + 1 wraps to zero, so the whole synopsis
    // becomes the last line.
    const std::string last = synopsis.substr(synopsis.rfind('\n') + 1);
    // Prints every line before the last one, two blanks in; for a one-line synopsis this is empty
    // and prints nothing.
    Indented(out, synopsis.substr(0, synopsis.size() - last.size()), "  ");
    std::string description = command.description;
    // The description starts beside a short synopsis, under a long one.
    if (2 + last.size() + 1 < column) {
      const std::size_t first = std::min(description.find('\n'), description.size());
      out << "  " << last << std::string(column - 2 - last.size(), ' ') << description.substr(0, first) << '\n';
      // Drops the first line and its newline. A one-line description is erased whole, because
      // erase clamps a count that runs past the end.
      description.erase(0, first + 1);
    } else {
      out << "  " << last << '\n';
    }
    // The remaining description lines, each 25 blanks in; a description already printed beside its
    // synopsis may leave nothing here.
    Indented(out, description, std::string(column, ' '));
  }
  out << "\n"
         "Options:\n"
         "  --help      show this text and exit (after a command: that command's part)\n"
         "  --version   show the program's version and exit\n"
         "  --json      (check, program, verify) JSON objects on standard output, one a\n"
         "              line, and nothing else there; each has a \"type\":\n"
         "                progress  \"card\" (null for none), \"phase\" (its number),\n"
         "                          \"step\" (its name: \"copying\", \"verifying update\",\n"
         "                          \"transferring\", \"reading back\", ...),\n"
         "                          \"text\" (the phase's text), \"title\" (the line above\n"
         "                          it: which database or file), \"percent\", \"remaining\"\n"
         "                          (seconds, null while unknown); at every change\n"
         "                result    one card of several (or of --wait) is done:\n"
         "                          \"card\", \"outcome\",\n"
         "                          \"exit\", \"message\", \"notes\"\n"
         "                end       the last line: \"card\", \"outcome\" (\"ok\", \"failed\",\n"
         "                          \"usage\", \"stopped\"), \"exit\" (the exit code),\n"
         "                          \"message\" (what the command would print, or null;\n"
         "                          of several cards, the first failure's);\n"
         "                          check adds \"files\": [{\"path\", \"problem\"}...],\n"
         "                          program \"notes\": words no language changes,\n"
         "                          \"stop-after-commit\" (a stop came once the card had\n"
         "                          taken the update, which it holds), \"still-mounted\"\n"
         "                          (it holds the update but another program uses it),\n"
         "                          \"removed\" (it went away before the end)\n"
         "\n"
      << ExitCodes;
}

// The command's part of the help, for COMMAND --help.
void PrintCommandHelp(std::ostream& out, const CommandHelp_t& command)
{
  // The synopsis's continuation lines get as many blanks as this prefix has characters (19). Added
  // to the blanks they already start with, this keeps them under the first line.
  const std::string usage = "Usage: velmora-cli ";
  const std::string synopsis = command.synopsis;
  // The same npos-to-size clamp as in Indented: a one-line synopsis prints whole and nothing
  // follows it.
  const std::size_t first = std::min(synopsis.find('\n'), synopsis.size());
  out << usage << synopsis.substr(0, first) << '\n';
  if (first < synopsis.size()) Indented(out, synopsis.substr(first + 1), std::string(usage.size(), ' '));
  out << '\n';
  // Unlike in the general help, the description here starts at the left edge.
  Indented(out, command.description, "");
  out << '\n' << ExitCodes;
}

// "Velmora 1.0.0", with the build time and builder where the build type
// shows them.
void PrintVersion()
{
  // Name and version always appear. Build time and builder are appended only where the build
  // provides them, and the legal notice gets a line of its own.
  const auto& info = win::VersionInfo_t::Get();
  std::u16string text = info.ProductName() + u" " + info.VersionText();
  if (auto time = info.BuildTimeText()) text += u" " + *time;
  if (auto builder = info.BuilderText()) text += u" " + *builder;
  std::cout << cli::Utf8(text) << '\n' << cli::Utf8(info.LegalNotice()) << '\n';
}

int Run(const cli::Arguments& arguments)
{
  // No command at all is a usage error: the help goes to standard error with cli::Usage. Asking
  // for help prints it on standard output and succeeds.
  if (arguments.empty()) {
    PrintHelp(std::cerr);
    return cli::Usage;
  }
  const std::string& command = arguments.front();
  // The command's own arguments, with the command word dropped.
  const cli::Arguments rest(arguments.begin() + 1, arguments.end());
  if (command == "--help" || command == "-h" || command == "help") {
    PrintHelp(std::cout);
    return cli::Success;
  }
  // Counts only as the first argument; a --version after a command is passed on to that command.
  if (command == "--version") {
    PrintVersion();
    return cli::Success;
  }
  // Checked before any command runs, and --help may stand anywhere among the arguments: "program
  // FILE --help" prints the help and writes nothing. An unknown command followed by --help falls
  // through to the usage error.
  for (const auto& help : Commands)
    if (command == help.name && std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
      PrintCommandHelp(std::cout, help);
      return cli::Success;
    }
  if (command == "check") return cli::Check(rest);
  if (command == "crash") return cli::Crash(rest);
  if (command == "drives") return cli::Drives(rest);
  if (command == "history") return cli::History(rest);
  if (command == "info") return cli::Info(rest);
  if (command == "pack") return cli::Pack(rest);
  if (command == "program") return cli::Program(rest);
  if (command == "verify") return cli::Verify(rest);
  // RunAndReport catches this, prints it with the hint to try --help and returns cli::Usage.
  throw cli::UsageError("unknown command '" + command + "'");
}

// Whether the command line asks for JSON lines of a command that has them.
bool WantsJson(const cli::Arguments& arguments)
{
  if (arguments.empty()) return false;
  const std::string& command = arguments.front();
  // Only these three commands end their output with a JSON "end" line, so only for them does
  // RunAndReport report a failure as JSON.
  if (command != "check" && command != "program" && command != "verify") return false;
  return std::find(arguments.begin() + 1, arguments.end(), "--json") != arguments.end();
}

}  // namespace

namespace cli {

std::u16string SystemReason(std::uint32_t code)
{
  // Trailing line ends are stripped so the reason fits inside a one-line message: "text\r\n"
  // becomes "text".
  std::u16string reason = win::WIN_GetSystemMessage(code, 0);
  while (!reason.empty() && (reason.back() == u'\n' || reason.back() == u'\r')) reason.pop_back();
  return reason;
}

std::optional<std::u16string> FailureMessage()
{
  try {
    // Rethrows the exception currently being handled, so this must be called from inside a catch
    // block. The first handler that matches decides the text, so the order of the clauses matters.
    throw;
  } catch (const glo::InvalidInput_t& error) {
    // The system's own message for the user, as the wizard would show it.
    return error.UserText();
  } catch (const win::TempFolderError_t& error) {
    // The environment's fault, which the user can put right: no report.
    return error.Message();
  } catch (const avn::BadRegionFile_t&) {
    // A fixed resource text, loaded in the current language.
    return win::ResourceString_t(2020, GLO_HERE).Text();
  } catch (const avn::UpdateRefused_t& refused) {
    return refused.Message();
  } catch (const avn::InsufficientFreeSpace_t& shortage) {
    // Only the computer's drive can be short here: no command writes a card.
    return win::ResourceString_t(2026, GLO_HERE)
        .Format({win::WIN_FormatByteSize(shortage.Needed()), win::WIN_FormatByteSize(shortage.Available())}, GLO_HERE);
  } catch (const fil::FileInUse_t& error) {
    // A file in use gets its own wording, ahead of the general file error below.
    return u"velmora-cli: " + error.Path() + u" is in use";
  } catch (const fil::FileError_t& error) {
    std::u16string message = u"velmora-cli: cannot read or write " + error.Path();
    // The system's reason, where the file layer kept one.
    const std::u16string reason = error.Code() != 0 ? cli::SystemReason(error.Code()) : u"";
    if (!reason.empty()) message += u": " + reason;
    return message;
  } catch (const glo::OutOfRange_t& error) {
    return u"velmora-cli: too large for an update file (4 GiB at most)";
  } catch (const win::StructuredException_t& fault) {
    // Every other failure is fatal, as at the wizard's start-up: logged,
    // handed to the error reporter, or shown.
    cli::ConsoleErrorDialog_t console;
    // Only the construction of the object is used here. These fatal branches fall through to
    // std::nullopt, so the caller adds no message of its own.
    const err::FatalDialog_t reported(console, GLO_HERE, fault);
  } catch (const glo::Exception_t& error) {
    cli::ConsoleErrorDialog_t console;
    const err::FatalDialog_t reported(console, error);
  } catch (const std::exception& error) {
    cli::ConsoleErrorDialog_t console;
    const err::FatalDialog_t reported(console, GLO_HERE, error);
  } catch (...) {
    cli::ConsoleErrorDialog_t console;
    // An exception of unknown type carries nothing to show, so the report gets a fixed text and
    // this file's place.
    err::FatalDialog_t(console).Show(__FILE__, __LINE__, u"Unknown error.", {}, {}, {});
  }
  // Reached only from the fatal branches: nullopt tells RunAndReport that the report already said
  // all there is to say.
  return std::nullopt;
}

}  // namespace cli

namespace {

// The command's exit code; its failures are told on standard error, or as
// the last JSON line where the command writes JSON lines.
int RunAndReport(const cli::Arguments& arguments)
{
  // Decided before anything runs, so a usage error or any failure caught below can still close the
  // JSON output with its "end" line.
  const bool json = WantsJson(arguments);
  try {
    const bool languageReady =
        win::WIN_LoadLanguageModule([](const std::u16string& text) { std::cerr << cli::Utf8(text) << '\n'; });
    // If the language module does not load, the command never runs: its texts go to standard error
    // through the callback, and no JSON end line is written.
    if (!languageReady) return cli::Failure;
    // After the language, so that a fault's report has its texts.
    win::WIN_InstallStructuredExceptionTranslator();
    // Everything Run or a command throws ends up in one of the handlers below.
    return Run(arguments);
  } catch (const cli::UsageError& error) {
    std::cerr << "velmora-cli: " << error.what() << "\nTry 'velmora-cli --help'.\n";
    // The usage text also goes to standard error, so the JSON end line is written in addition to
    // it, not instead of it.
    if (json) cli::JsonLine(cli::JsonOutcome("end", {}, cli::Usage, cli::Path(error.what())));
    return cli::Usage;
  } catch (...) {
    // Called inside the handler, as FailureMessage requires. A fatal failure gives no message, so
    // text mode prints nothing more and the JSON end line carries none.
    const std::optional<std::u16string> message = cli::FailureMessage();
    if (json)
      cli::JsonLine(cli::JsonOutcome("end", {}, cli::Failure, message));
    else if (message)
      std::cerr << cli::Utf8(*message) << '\n';
  }
  // Every path through the catch-all ends here, with cli::Failure whatever went wrong.
  return cli::Failure;
}

}  // namespace

int main(int argc, char** argv)
{
  // Installed before anything else, so the trace and the terminate handler cover the whole run.
  win::WIN_InstallDebugTrace();
  err::ERR_InstallTerminateHandler();
  // Created before the command runs and closed after it, so a write that failed at any point in
  // between shows in Close's result.
  cli::StandardOutput_t output;
  // Skips argv[0], the program's own path.
  const int status = RunAndReport(cli::Arguments(argv + 1, argv + argc));
  // A transfer stopped on a card that answers slowly may still be removing
  // what it left unfinished.
  thr::UIThread_t::WaitForAll(std::chrono::seconds(30));
  // Output that never arrived is a failure, whatever the command did.
  if (const int error = output.Close(); error != 0) {
    // Close returns an errno value, which strerror turns into its text.
    std::cerr << "velmora-cli: write error: " << std::strerror(error) << '\n';
    // A command that succeeded becomes a failure. One that already failed keeps its own code: 2
    // for a usage error, 130 when stopped.
    return status == cli::Success ? cli::Failure : status;
  }
  return status;
}
