// velmora-cli check --card DIR FILE [--json]: does the card hold what the
// transfer of FILE writes? Every file the transfer leaves on the card is
// read back from the card (never from the cache, avn::CardReadBack_t, as
// the transfer reads its card back) and compared with the update: a
// database by its length, its checksum trailer and the checksum of its
// bytes; a chart, raster or configuration file byte for byte with the file
// beside the update. Files of the card that the update does not write are
// no concern, except those that a transfer cut off left behind under its
// temporary names. The card is opened for reading only, below its root and
// without following links.

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <map>
#include <utility>
#include <vector>

#include "AVN_CardLayout.h"
#include "AVN_CardReadBack.h"
#include "AVN_CardStage.h"
#include "AVN_Exceptions.h"
#include "AVN_HalcyonDcp.h"
#include "AVN_RegionBlock.h"
#include "AVN_UpdateRegionFile.h"
#include "BIN_FileStream.h"
#include "BIN_SubStream.h"
#include "Cli.h"
#include "CommandLine.h"
#include "Console.h"
#include "FIL_File.h"
#include "GLO_Exception.h"
#include "GLO_Text.h"
#include "JsonLines.h"
#include "ProgressAdapter.h"
#include "RunMode.h"
#include "WIN_ConfinedFolder.h"
#include "WIN_Error.h"
#include "WIN_ResourceString.h"
#include "WIN_StopSignals.h"
#include "WIN_Terminal.h"

namespace cli {
namespace {

// '"%1" is not a file that can be copied to the storage device.'
constexpr std::uint32_t NotACopyableFile = 2043;
constexpr std::uint32_t PartialChartKind = 21;

// The files the transfer of the update leaves on the card, as it writes
// them: the first database of each kind, a partial chart update first and
// the others in kind order, each with the files it copies; a folder that a
// database erases takes what was written into it before.
avn::WrittenFiles_t UpdateFiles(const std::u16string& root, const std::u16string& path)
{
  avn::VlmsDatabase_t update;
  update.Load(path);
  bin::fstream file(update.Path(), bin::fstream::in, fil::DenyNone);
  bin::substream block(file, update.RegionOffset(), update.RegionLength());
  const std::u16string folder = update.Path().substr(0, update.Path().find_last_of(u'/') + 1);
  std::map<std::uint32_t, avn::DatabaseRecord_t> databases;
  std::vector<std::uint32_t> kinds;
  for (const auto& record : avn::AVN_SupportedDatabases(block)) {
    databases.emplace(record.kind, record);
    kinds.push_back(record.kind);
  }
  // What the transfer refuses, the check refuses too.
  avn::AVN_CheckCardKinds(kinds);
  std::vector<avn::DatabaseRecord_t> order;
  if (const auto partial = databases.find(PartialChartKind); partial != databases.end())
    order.push_back(partial->second);
  for (const auto& [kind, record] : databases)
    if (kind != PartialChartKind) order.push_back(record);

  avn::WrittenFiles_t files;
  for (const auto& record : order) {
    const auto written =
        avn::AVN_MakeUpdateDb(record.kind, record.start, record.length, folder, update.CycleText(), root);
    for (const auto& erased : written->ErasedFolders(root)) files.Erased(erased);
    files.Database(avn::CardPath(root, record.kind), block, record.start, record.length);
    // In the order of their names, whatever order the folder lists them in.
    auto copied = written->CopiedFiles(root);
    std::sort(copied.begin(), copied.end(), [](const auto& a, const auto& b) { return a.card < b.card; });
    for (const auto& copy : copied) files.Copy(copy.card, copy.source);
  }
  return files;
}

// Refuses, as the transfer does, a configuration file that is a link,
// folder, pipe or device.
void ConfigurationSource(const std::u16string& path)
{
  try {
    win::File_t file;
    file.Open(path, win::FileAccess_t::Read, win::FileCreation_t::OpenExisting);
  } catch (const win::FileError_t& error) {
    const auto code = static_cast<int>(error.Code());
    if (code == ELOOP || code == EISDIR || code == EINVAL)
      throw glo::InvalidInput_t(win::ResourceString_t(NotACopyableFile, GLO_HERE).Format({path}, GLO_HERE), GLO_HERE);
    throw;
  }
}

}  // namespace

int Check(const Arguments& arguments)
{
  const CommandLine_t line("check", arguments, {"--card"}, {"--json"}, "one file only");
  const bool json = line.Has("--json");
  const auto& cards = line.Values("--card");
  if (cards.size() > 1) throw UsageError("check: one card only");
  const std::string card = cards.empty() ? "" : cards.front();
  const std::string& file = line.File();
  if (card.empty()) throw UsageError("check: needs --card DIR");
  if (file.empty()) throw UsageError("check: needs an update or configuration file");
  RequireCardFolder("check", card);

  const std::u16string root = Path(card);
  const std::u16string path = Path(file);
  // The checks of start-up, with its messages.
  if (path.size() < 5) throw glo::InvalidInput_t(win::ResourceString_t(2015, GLO_HERE).Text(), GLO_HERE);
  const vm::RunMode_t mode = vm::RunModeOf(path);

  ConsoleOptions_t options;
  options.terminal = !json && win::WIN_IsTerminal(win::StandardStream_t::Error);
  options.json = json;
  options.card = root;
  ConsoleProgress_t dialog(options);
  ConsoleMessageBox_t messages(dialog);
  win::Event_t stop(true, false);
  win::StopSignals_t signals([&stop] { stop.Set(); });
  // Told as a transfer tells what the system refused: the card that is no
  // folder, or that vanished.
  const auto tell = [&](const std::u16string& text) {
    messages.Show(text, 0, 0);
    if (json) JsonLine(JsonOutcome("end", root, Failure, text));
    return Failure;
  };

  // Each file that is wrong, with what is wrong with it.
  std::vector<std::pair<std::u16string, std::u16string>> problems;
  try {
    const win::ConfinedFolder_t confined(root);
    avn::WrittenFiles_t files;
    if (mode == vm::RunModeUpdateFile) {
      files = UpdateFiles(root, path);
    } else {
      ConfigurationSource(path);
      files.Copy(avn::HalcyonDcp_t(root).ConfigurationTarget(mode, path), path);
    }

    vm::ProgressAdapter_t progress(dialog, vm::ProgressAdapter_t::DefaultUpdateInterval);
    avn::CardReadBack_t readBack(files.Files(), ioa::PhaseReadingBack, progress, stop);
    const auto& checked = readBack.Files();
    for (std::size_t i = 0; i < checked.size(); ++i) {
      dialog.SetItemText(vm::ProgressAdapter_t::TitleLine,
                         u"Checking file " + glo::GLO_Decimal(i + 1) + u" of " + glo::GLO_Decimal(checked.size()));
      if (const auto problem = readBack.Check(i)) problems.emplace_back(checked[i].card, *problem);
    }
    // The next transfer finishes or removes these; until then the card is
    // not as a transfer leaves it.
    for (const auto& name : avn::AVN_LeftoverNames(root))
      problems.emplace_back(avn::CardFolder(root, name), u"left over from a transfer that did not finish");
    dialog.BreakLine();
  } catch (const glo::Terminate_t&) {
    dialog.BreakLine();
    if (json) JsonLine(JsonOutcome("end", root, Stopped, std::nullopt));
    return Stopped;
  } catch (const win::Error_t& error) {
    dialog.BreakLine();
    return tell(error.Message());
  } catch (const avn::UpdateRefused_t& refused) {
    dialog.BreakLine();
    return tell(refused.Message());
  }

  std::u16string message = problems.empty() ? u"The card holds the update." : u"";
  std::string listed;
  for (const auto& [card, problem] : problems) {
    message += (message.empty() ? u"" : u"\n") + card + u": " + problem;
    if (!listed.empty()) listed += ',';
    listed += "{\"path\":" + Json(card) + ",\"problem\":" + Json(problem) + "}";
  }
  const int exit = problems.empty() ? Success : Failure;
  if (json)
    JsonLine(JsonOutcome("end", root, exit, message, ",\"files\":[" + listed + "]"));
  else
    std::cout << Utf8(message) << '\n';
  return exit;
}

}  // namespace cli
