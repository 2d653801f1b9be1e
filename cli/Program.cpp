// velmora-cli program (--card DIR | --reader DEV)... FILE [--batch SCRIPT]
// [--json] [--no-verify] [--erase-first] [--wait [--count N]]: the very
// transfer the wizard runs, on a worker thread whose calls are served with
// console dialogs.
// The run mode comes from the file's extension, as at start-up.
//
// Several cards are written at once, each by a transfer of its own: its own
// worker, served by its own host on a thread of its own, with its own
// outcome. The update file is loaded and checked once; the loaded update
// is only read while the transfers run (each opens the file for itself), so
// they share it.
//
// A card in a reader is looked up when its transfer starts, and mounted
// where it is not. With --wait, every card inserted (or mounted) into a
// removable reader, or into the readers named, is programmed as it comes,
// until Ctrl-C or --count cards.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AVN_AviationDatabase.h"
#include "CardRecorder.h"
#include "Cli.h"
#include "CommandLine.h"
#include "ConfigXferThread.h"
#include "Console.h"
#include "DriveSources.h"
#include "Fatal.h"
#include "GLO_Exception.h"
#include "GLO_Text.h"
#include "HIS_Store.h"
#include "JsonLines.h"
#include "RDR_CardReaders.h"
#include "RDR_CardWaiter.h"
#include "RDR_ReaderWatch.h"
#include "RunMode.h"
#include "Share.h"
#include "VlmsXferThread.h"
#include "WIN_Error.h"
#include "WIN_Event.h"
#include "WIN_ResourceString.h"
#include "WIN_StopSignals.h"
#include "WIN_Terminal.h"
#include "XferHost.h"

namespace cli {
namespace {

// "Transfer stopped.", for each card a stop ended.
constexpr std::uint32_t TransferStoppedMessage = 2061;

// What every card's transfer is made from.
struct Job_t {
  vm::RunMode_t mode;
  std::u16string path;
  glo::Optional_t<std::u16string> batch;
  const avn::VlmsDatabase_t* update = nullptr;
  bool json = false;
  // Every card is read back before it is called programmed, unless the
  // user chose speed.
  bool readBack = true;
  // A card without room for the new databases beside the old ones has the
  // old ones erased first only when the user said so.
  bool eraseFirst = false;
  // More than one card: the cards run at once and every line names its own.
  bool several = false;
  // Where cards come one after the other into a reader: what was told of
  // the reader's cards before.
  std::shared_ptr<ToldMessages_t> told;
  // What every card's record starts from: the station, the user, the
  // update, the aircraft and the note.
  his::Record_t record;
};

// A card to program: the card in a reader, found when its transfer starts,
// or a folder taken as it is.
struct Target_t {
  std::optional<rdr::Reader_t> reader;
  std::u16string folder;
  // How lines name it: the folder, or the reader's device.
  std::u16string name;
};

// How one card's transfer ended.
struct Outcome_t {
  int exit = Failure;
  std::optional<std::u16string> message;
  // What the outcome says beyond its message (vm::XferNotes_t).
  std::vector<std::string> notes;
};

// The outcome object of the card, or of the command ("end").
std::string JsonOf(const char* type, const std::u16string& card, const Outcome_t& outcome)
{
  std::string notes;
  for (const auto& note : outcome.notes) notes += (notes.empty() ? "\"" : ",\"") + note + "\"";
  return JsonOutcome(type, card, outcome.exit, outcome.message, ",\"notes\":[" + notes + "]");
}

// What the command's end tells of several cards: the first failure's
// message, and every card's notes.
void Gather(Outcome_t& end, const Outcome_t& card)
{
  if (!end.message && card.exit == Failure) end.message = card.message;
  for (const auto& note : card.notes)
    if (std::find(end.notes.begin(), end.notes.end(), note) == end.notes.end()) end.notes.push_back(note);
}

// The hosts of the running transfers, which a stop request reaches from the
// signals' thread.
class Hosts_t {
 public:
  // A host added after the stop is stopped at once: its run ends as soon
  // as it starts.
  void Add(vm::XferHost_t& host)
  {
    std::lock_guard guard(lock_);
    hosts_.push_back(&host);
    if (stopped_) host.RequestStop();
  }
  void Remove(vm::XferHost_t& host)
  {
    std::lock_guard guard(lock_);
    std::erase(hosts_, &host);
  }
  void StopAll()
  {
    std::lock_guard guard(lock_);
    stopped_ = true;
    for (auto* host : hosts_) host->RequestStop();
  }

 private:
  std::mutex lock_;
  bool stopped_ = false;
  std::vector<vm::XferHost_t*> hosts_;
};

std::unique_ptr<vm::XferParameter_t> MakeParameter(const Job_t& job, const ConsoleProgress_t& progress,
                                                   thr::UIThread_t::Entry_t& entry)
{
  if (job.mode == vm::RunModeUpdateFile) {
    auto vlms = std::make_unique<vm::VlmsXferParameter_t>();
    vlms->update = job.update;
    entry = vm::XferWorkerEntry<vm::VlmsXferThread_t, vm::VlmsXferParameter_t>;
    return vlms;
  }
  auto config = std::make_unique<vm::ConfigXferParameter_t>();
  config->runMode = job.mode;
  config->batchScript = job.batch;
  config->configurationFile = job.path;
  config->scriptLines = progress.ScriptLines();
  entry = vm::XferWorkerEntry<vm::ConfigXferThread_t, vm::ConfigXferParameter_t>;
  return config;
}

// Runs the transfer onto one card on this thread, serving its worker's
// calls until it has ended.
Outcome_t ProgramCard(const Job_t& job, const Target_t& card, Hosts_t& hosts, ConsoleFatalReport_t& fatal)
{
  ConsoleOptions_t options;
  options.terminal = !job.json && !job.several && win::WIN_IsTerminal(win::StandardStream_t::Error);
  options.json = job.json;
  options.card = card.name;
  options.named = job.several;
  ConsoleProgress_t progress(options);
  ConsoleMessageBox_t messages(progress, job.eraseFirst, job.told.get());
  thr::UIThread_t::Entry_t entry;
  auto parameter = MakeParameter(job, progress, entry);
  parameter->reader = card.reader;
  parameter->root = card.folder;
  parameter->dismount = vm::ReaderSourcesFromEnvironment();
  parameter->workerFatalDialog = &fatal;
  parameter->readBack = job.readBack;
  const auto notes = std::make_shared<vm::XferNotes_t>();
  parameter->notes = notes;
  parameter->words = rdr::Words_t::Console;
  // A record that cannot be kept is told once, on this card's line, and
  // changes nothing else.
  parameter->recorder = std::make_shared<vm::CardRecorder_t>(
      his::Store_t::DefaultPath(), job.record, [&job, &card, &progress](const std::u16string& text) {
        if (job.json) {
          JsonLine("{\"type\":\"history\",\"card\":" + JsonCard(card.name) + ",\"error\":" + Json(text) + "}");
          return;
        }
        const std::string line = progress.Named(text);
        std::lock_guard guard(ConsoleLock());
        std::cerr << line << '\n';
      });

  vm::XferHost_t host(progress, messages, fatal);
  hosts.Add(host);
  const bool unstopped = host.Run(entry, std::move(parameter));
  hosts.Remove(host);
  progress.BreakLine();
  Outcome_t outcome;
  if (progress.Finished()) {
    outcome.exit = Success;
    outcome.message = progress.CompletionText();
  } else {
    outcome.exit = unstopped ? Failure : Stopped;
    if (!messages.Shown().empty()) outcome.message = messages.Shown();
    if (!unstopped && !job.json) {
      const std::string stopped = progress.Named(win::ResourceString_t(TransferStoppedMessage, GLO_HERE).Text());
      std::lock_guard guard(ConsoleLock());
      std::cerr << stopped << '\n';
    }
  }
  outcome.notes = notes->Words();
  return outcome;
}

// The outcome of a card that ended in an exception of its own; this card
// only: the others go on.
Outcome_t Failed(const Job_t& job, const Target_t& card)
{
  Outcome_t outcome;
  outcome.message = FailureMessage();
  if (!job.json && outcome.message) {
    std::lock_guard guard(ConsoleLock());
    std::cerr << Utf8(card.name + u": " + *outcome.message) << '\n';
  }
  return outcome;
}

// A folder given with --card. One that is, or lies below, the folders
// where cards are mounted, and is no mount root, is what a card left
// behind when it was taken out: writing there would fill the system disk
// and call it a card. Links are followed to where they lead.
Target_t CardFolder(const std::string& argument)
{
  std::error_code error;
  std::filesystem::path folder = std::filesystem::weakly_canonical(std::filesystem::absolute(argument, error), error);
  if (error) folder = std::filesystem::absolute(argument, error).lexically_normal();
  std::string text = folder.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  for (const std::string mounts : {"/media", "/run/media", "/run/velmora"})
    if ((text == mounts || text.rfind(mounts + "/", 0) == 0) && !win::WIN_IsMountRoot(text))
      throw UsageError("program: no card is mounted on " + argument +
                       " (a card that was taken out leaves its folder behind); name the card reader with --reader "
                       "(velmora-cli drives lists them)");
  RequireCardFolder("program", argument);
  return {{}, Path(argument), Path(argument)};
}

// Refuses folders given with --card that are one card twice, or one card
// inside another: the outer card's transfer would write into the inner
// one, or erase it.
void CheckApart(const std::vector<std::string>& arguments)
{
  std::vector<std::filesystem::path> folders;
  for (const auto& argument : arguments) {
    std::error_code error;
    folders.push_back(std::filesystem::weakly_canonical(std::filesystem::absolute(argument, error), error));
  }
  const auto inside = [](const std::filesystem::path& inner, const std::filesystem::path& outer) {
    const auto [end, rest] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return end == outer.end() || (std::next(end) == outer.end() && end->empty());
  };
  for (std::size_t i = 0; i < folders.size(); ++i)
    for (std::size_t j = 0; j < folders.size(); ++j) {
      if (i == j || !inside(folders[j], folders[i])) continue;
      if (inside(folders[i], folders[j]))
        throw UsageError("program: " + arguments[i] + " and " + arguments[j] + " are the same card");
      throw UsageError("program: the card " + arguments[j] + " lies inside the card " + arguments[i]);
    }
}

Target_t ReaderTarget(const rdr::Reader_t& reader)
{
  return {reader, {}, reader.Device()};
}

// Programs the cards at once, each on a thread of its own, and tells each
// card's outcome as it ends.
std::vector<Outcome_t> ProgramAll(const Job_t& job, const std::vector<Target_t>& cards, Hosts_t& hosts,
                                  ConsoleFatalReport_t& fatal)
{
  std::vector<Outcome_t> outcomes(cards.size());
  if (!job.several) {
    outcomes[0] = ProgramCard(job, cards[0], hosts, fatal);
    return outcomes;
  }
  std::vector<std::jthread> threads;
  for (std::size_t i = 0; i < cards.size(); ++i)
    threads.emplace_back([&, i] {
      try {
        outcomes[i] = ProgramCard(job, cards[i], hosts, fatal);
      } catch (...) {
        outcomes[i] = Failed(job, cards[i]);
      }
      if (job.json) JsonLine(JsonOf("result", cards[i].name, outcomes[i]));
    });
  // Every thread has written its outcome before they are read.
  threads.clear();
  return outcomes;
}

// Programs every new card in the readers (every removable reader when
// wanted is empty) as it comes, until a stop or count cards. Returns the
// command's outcome; its exit code: 0 when every card it touched holds the
// update, 1 when one does not, 130 when a stop ended a card being written.
Outcome_t Wait(Job_t job, const std::vector<rdr::Reader_t>& wanted, std::optional<long> count, Hosts_t& hosts,
               ConsoleFatalReport_t& fatal, std::atomic<bool>& stopped, win::Event_t& wake)
{
  job.several = true;
  job.told = std::make_shared<ToldMessages_t>();
  // A card that ends, or a stop, wakes the wait as a reader's change would.
  rdr::ReaderWatch_t watch(vm::ReaderSourcesFromEnvironment());
  watch.WakeOn(wake);
  rdr::CardWaiter_t waiter(vm::DriveSourcesFromEnvironment(), wanted);
  if (!job.json) {
    std::lock_guard guard(ConsoleLock());
    std::cerr << "Waiting for cards; Ctrl-C ends.\n";
  }

  std::mutex lock;
  long started = 0;
  bool failed = false;
  bool cut = false;
  Outcome_t end;
  // One thread per reader at most: a reader's next card waits until its
  // last one has ended, whose thread is then joined. Made after what the
  // threads use, so that they are joined first on every way out.
  std::map<std::u16string, std::jthread> threads;
  const auto more = [&] { return !stopped && (!count || started < *count); };
  while (more() || waiter.Busy()) {
    if (more()) {
      const std::size_t left = count ? static_cast<std::size_t>(*count - started) : SIZE_MAX;
      for (const auto& reader : waiter.Take(left)) {
        ++started;
        threads[reader.id] = std::jthread([&, card = ReaderTarget(reader)] {
          Outcome_t outcome;
          try {
            outcome = ProgramCard(job, card, hosts, fatal);
          } catch (...) {
            outcome = Failed(job, card);
          }
          if (job.json) JsonLine(JsonOf("result", card.name, outcome));
          {
            std::lock_guard done(lock);
            failed = failed || outcome.exit == Failure;
            cut = cut || outcome.exit == Stopped;
            Gather(end, outcome);
          }
          waiter.Done(*card.reader);
          wake.Set();
        });
      }
    }
    // A change is looked at anew; so, once a second, is everything.
    if (watch.Wait(std::chrono::seconds(1))) watch.Changed();
  }
  // Every card's thread has told its outcome before it is read.
  threads.clear();
  end.exit = cut ? Stopped : failed ? Failure : Success;
  return end;
}

// What every record of the job starts from.
his::Record_t RecordOf(const Job_t& job, const std::string& aircraft, const std::string& note)
{
  his::Record_t record = vm::VM_TransferRecord(job.update, job.path, job.batch ? job.batch.Get() : std::u16string());
  record.aircraft = his::HIS_Utf8(aircraft);
  record.note = his::HIS_Utf8(note);
  return record;
}

std::optional<long> CountOption(const CommandLine_t& line)
{
  if (line.Values("--count").empty()) return std::nullopt;
  const std::string& text = line.Value("--count");
  long count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || end != text.data() + text.size() || count < 1)
    throw UsageError("program: --count takes a number of cards from 1 up, not '" + text + "'");
  return count;
}

}  // namespace

int Program(const Arguments& arguments)
{
  const CommandLine_t line("program", arguments, {"--card", "--reader", "--batch", "--count", "--aircraft", "--note"},
                           {"--json", "--no-verify", "--wait", "--erase-first"}, "one file only");
  Job_t job;
  job.json = line.Has("--json");
  job.readBack = !line.Has("--no-verify");
  job.eraseFirst = line.Has("--erase-first");
  const bool wait = line.Has("--wait");
  const std::optional<long> count = CountOption(line);
  if (count && !wait) throw UsageError("program: --count goes with --wait");
  if (wait && !line.Values("--card").empty()) throw UsageError("program: --wait takes readers (--reader), not --card");
  std::vector<Target_t> cards;
  for (const auto& card : line.Values("--card")) cards.push_back(CardFolder(card));
  CheckApart(line.Values("--card"));
  const win::DriveSources_t sources = vm::DriveSourcesFromEnvironment();
  std::vector<rdr::Reader_t> readers;
  for (const auto& name : line.Values("--reader")) {
    const auto found = rdr::RDR_FindReaders(Path(name), sources);
    if (found.empty())
      throw UsageError("program: no card reader answers to '" + name + "' (velmora-cli drives lists them)");
    if (found.size() > 1) {
      std::string devices;
      for (const auto& state : found) devices += (devices.empty() ? "/dev/" : ", /dev/") + state.reader.name;
      throw UsageError("program: '" + name + "' is the label of the cards in " + devices +
                       "; name the reader by its device");
    }
    const rdr::Reader_t& reader = found.front().reader;
    if (std::find(readers.begin(), readers.end(), reader) != readers.end())
      throw UsageError("program: the reader /dev/" + reader.name + " is named twice");
    cards.push_back(ReaderTarget(reader));
    readers.push_back(reader);
  }
  // From the current folder, as every command takes a relative path; only
  // the wizard's /B takes it from the program's folder.
  if (const std::string& batch = line.Value("--batch"); !batch.empty())
    job.batch.Set(Path(std::filesystem::absolute(batch).string()));
  const std::string& file = line.File();
  if (cards.empty() && !wait) throw UsageError("program: needs --card DIR or --reader DEV");
  if (file.empty()) throw UsageError("program: needs an update or configuration file");

  job.path = Path(file);
  // The checks of start-up, with its messages.
  if (job.path.size() < 5) throw glo::InvalidInput_t(win::ResourceString_t(2015, GLO_HERE).Text(), GLO_HERE);
  job.mode = vm::RunModeOf(job.path);
  avn::VlmsDatabase_t update;
  if (job.mode == vm::RunModeUpdateFile) {
    update.Load(job.path);
    job.update = &update;
  }
  job.several = cards.size() > 1;
  job.record = RecordOf(job, line.Value("--aircraft"), line.Value("--note"));

  ConsoleFatalReport_t fatal;
  Hosts_t hosts;
  std::atomic<bool> stopped = false;
  win::Event_t wake(false, false);
  // Before the workers start, so that they leave the signals to us.
  win::StopSignals_t signals([&] {
    stopped = true;
    hosts.StopAll();
    wake.Set();
  });
  if (wait) {
    const Outcome_t end = Wait(job, readers, count, hosts, fatal, stopped, wake);
    ShareWaiting(job.json, end.exit, [&] {
      if (job.json) JsonLine(JsonOf("end", {}, end));
    });
    return end.exit;
  }
  const std::vector<Outcome_t> outcomes = ProgramAll(job, cards, hosts, fatal);
  Outcome_t end;
  end.exit = Success;
  for (const auto& outcome : outcomes) {
    if (outcome.exit != Success) end.exit = Failure;
    Gather(end, outcome);
  }
  // A stop that came when every card was done already stopped nothing: the
  // cards hold the update, as the lines printed say.
  if (signals.Received() && end.exit != Success) end.exit = Stopped;
  if (!job.several) end.message = outcomes[0].message;
  // The records go to the shared history once the outcome is shown.
  ShareWaiting(job.json, end.exit, [&] {
    if (job.json) JsonLine(JsonOf("end", job.several ? std::u16string() : cards[0].name, end));
  });
  return end.exit;
}

}  // namespace cli
