// velmora-cli history: the station's record of the cards programmed, newest
// first, as lines, JSON objects or CSV rows; one record's maintenance
// record entry (--entry); what the station knows of the card in a reader
// (--card-in).

#include <charconv>
#include <ctime>
#include <iostream>

#include "Cli.h"
#include "CommandLine.h"
#include "DriveSources.h"
#include "GLO_Text.h"
#include "HIS_Entry.h"
#include "HIS_Exceptions.h"
#include "HIS_Shared.h"
#include "HIS_Store.h"
#include "RDR_CardReaders.h"
#include "Share.h"

namespace cli {
namespace {

// The instant the user's local day starts, as the records write instants.
std::string SinceOption(const std::string& date)
{
  std::tm day{};
  int year = 0, month = 0, dayOfMonth = 0;
  char dash1 = 0, dash2 = 0;
  // With a size of exactly 10, a sscanf result of 5 means the trailing %c matched nothing.
  char rest = 0;
  if (date.size() != 10 ||
      std::sscanf(date.c_str(), "%4d%c%2d%c%2d%c", &year, &dash1, &month, &dash2, &dayOfMonth, &rest) != 5 ||
      dash1 != '-' || dash2 != '-' || month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31)
    throw UsageError("history: --since takes a date as YYYY-MM-DD, not '" + date + "'");
  day.tm_year = year - 1900;
  day.tm_mon = month - 1;
  day.tm_mday = dayOfMonth;
  // -1 leaves daylight saving to mktime, so the result is local midnight of that day.
  day.tm_isdst = -1;
  const std::time_t start = std::mktime(&day);
  // mktime normalises days out of range: day 31 of a 30-day month becomes the 1st of the next
  // month, tm_mday no longer matches, and the date is refused.
  if (start == static_cast<std::time_t>(-1) || day.tm_mday != dayOfMonth)
    throw UsageError("history: --since takes a date as YYYY-MM-DD, not '" + date + "'");
  // Converted to the text form the records use for instants, so the filter compares like with
  // like.
  return his::HIS_UtcText(static_cast<std::int64_t>(start));
}

std::size_t LimitOption(const std::string& text)
{
  std::size_t limit = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), limit);
  // Refused: a sign, a trailing character ("10x"), a value too large for size_t (an error other
  // than none) and 0.
  if (error != std::errc() || end != text.data() + text.size() || limit < 1)
    throw UsageError("history: --limit takes a number of records from 1 up, not '" + text + "'");
  return limit;
}

// One record a line: number, start, outcome, cycle, card, aircraft.
std::string Line(const his::Record_t& r)
{
  // Shows the folder if the card has one, otherwise its label, otherwise its device.
  const std::string card = !r.card.folder.empty()  ? r.card.folder
                           : !r.card.label.empty() ? r.card.label
                                                   : r.card.device;
  // An update without a cycle is shown by its configuration.
  const std::string what = r.update.cycle.empty() ? r.update.configuration : r.update.database + " " + r.update.cycle;
  std::string line =
      std::to_string(r.id) + "\t" + his::HIS_ShownTime(r.started) + "\t" + his::HIS_OutcomeWord(r.outcome) +
      (r.outcome == his::Outcome_t::Complete && r.verified ? " (verified)" : "") + "\t" + what + "\t" + card;
  if (!r.aircraft.empty()) line += "\t" + r.aircraft;
  // One line a record, whatever the texts hold.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

// The UUID of the file system of the card in the reader.
std::string CardUuid(const std::string& name)
{
  const auto found = rdr::RDR_FindReaders(Path(name), vm::DriveSourcesFromEnvironment());
  // No reader, several readers or an empty reader are all usage errors, so they end with exit code
  // 2.
  if (found.empty())
    throw UsageError("history: no card reader answers to '" + name + "' (velmora-cli drives lists them)");
  if (found.size() > 1) throw UsageError("history: '" + name + "' names more than one reader; name it by its device");
  if (found.front().card.state == rdr::CardState_t::Empty)
    throw UsageError("history: there is no card in /dev/" + found.front().reader.name);
  // May be empty; History then passes nullopt instead of looking the card up.
  return found.front().card.uuid;
}

void Print(const std::vector<his::Record_t>& records, bool json, bool csv)
{
  // The header and rows end in CR LF, as CSV lines do.
  if (csv) std::cout << his::HIS_CsvHeader() << "\r\n";
  for (const auto& record : records) {
    if (json) {
      std::cout << his::HIS_Json(record) << '\n';
    } else if (csv) {
      std::cout << his::HIS_CsvRow(record) << "\r\n";
    } else {
      std::cout << Line(record) << '\n';
    }
  }
  std::cout << std::flush;
}

}  // namespace

int History(const Arguments& arguments)
{
  // Given "takes no file", a second operand is refused while parsing; the first one is refused
  // just below.
  const CommandLine_t line(
      "history", arguments,
      {"--card", "--reader", "--aircraft", "--cycle", "--outcome", "--since", "--limit", "--entry", "--card-in"},
      {"--json", "--csv", "--shared", "--push"}, "takes no file");
  if (!line.File().empty()) throw UsageError("history: takes no file");
  if (line.Has("--json") && line.Has("--csv")) throw UsageError("history: --json and --csv do not go together");
  his::Filter_t filter;
  // Each Value call throws UsageError if its option was given twice.
  filter.card = line.Value("--card");
  filter.reader = line.Value("--reader");
  filter.aircraft = line.Value("--aircraft");
  filter.cycle = line.Value("--cycle");
  if (const std::string& word = line.Value("--outcome"); !word.empty()) {
    filter.outcome = his::HIS_OutcomeOfWord(word);
    if (!filter.outcome)
      throw UsageError("history: --outcome takes started, complete, failed, stopped or interrupted, not '" + word +
                       "'");
  }
  if (const std::string& since = line.Value("--since"); !since.empty()) filter.since = SinceOption(since);
  if (const std::string& limit = line.Value("--limit"); !limit.empty()) filter.limit = LimitOption(limit);

  // Only history errors are caught here; a UsageError from CardUuid or SharedConnection reaches
  // the caller.
  try {
    // With both flags, --push wins and nothing is listed.
    if (line.Has("--push") || line.Has("--shared")) {
      const std::string connection = SharedConnection();
      if (connection.empty())
        throw UsageError("history: no shared history is set (the setting SharedHistory, or VELMORA_SHARED_HISTORY)");
      his::SharedHistory_t shared(connection);
      if (line.Has("--push")) {
        his::Store_t store(his::Store_t::DefaultPath());
        const std::size_t sent = his::HIS_SendWaiting(store, shared);
        // Prints "1 record" or, for any other count including 0, "N records".
        std::cout << sent << (sent == 1 ? " record" : " records") << " sent to the shared history\n";
        return Success;
      }
      Print(shared.List(filter), line.Has("--json"), line.Has("--csv"));
      return Success;
    }
    his::Store_t store(his::Store_t::DefaultPath());
    // A warning only; the new, empty store is still used below.
    if (!store.SetAside().empty())
      std::cerr << "velmora-cli: the card history was damaged; it was set aside as " << store.SetAside()
                << " and a new one begun\n";
    // --entry is checked before --card-in, and either one ignores the filters and the output
    // format.
    if (const std::string& entry = line.Value("--entry"); !entry.empty()) {
      const auto record = store.Find(entry);
      if (!record) {
        std::cerr << "velmora-cli: history: no record '" << entry << "' on this station\n";
        return Failure;
      }
      std::cout << Utf8(his::HIS_EntryText(*record)) << std::flush;
      return Success;
    }
    if (const std::string& reader = line.Value("--card-in"); !reader.empty()) {
      const std::string uuid = CardUuid(reader);
      std::cout << Utf8(his::HIS_CardKnownText(uuid.empty() ? std::nullopt : store.LastOfCard(uuid))) << '\n';
      return Success;
    }
    Print(store.List(filter), line.Has("--json"), line.Has("--csv"));
  } catch (const his::HistoryError_t& error) {
    // The verb follows --push, so a failure in the shared listing also says "read".
    std::cerr << "velmora-cli: the card history cannot be " << (line.Has("--push") ? "sent" : "read") << ": "
              << Utf8(error.Message()) << '\n';
    return Failure;
  }
  return Success;
}

}  // namespace cli
