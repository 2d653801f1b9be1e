/*
 * Runs the preparation script of a configuration card, then programs the card. ScriptLines_t cuts
 * the script's raw output into lines, passes each to an observer, and keeps a bounded tail of each
 * stream. RunBatchScript waits on the stop event, the process and its output together. When the
 * script ends, it drains the output and reports the exit status. On a stop or a failed wait, it
 * kills the process tree and throws. Run calls CheckConfiguration, then the script, then
 * ProgramConfiguration, in that order.
 */
#include "ConfigXferThread.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "AVN_Exceptions.h"
#include "GLO_Text.h"
#include "WIN_DebugServer.h"
#include "WIN_Error.h"
#include "WIN_Locale.h"
#include "WIN_ResourceModule.h"
#include "WIN_ScriptProcess.h"

namespace vm {
namespace {

// What is read of a script's streams after it ended: what it wrote before
// its end waits there still, but a process that left its group may write
// on for ever.
constexpr std::size_t DrainLimit = 1 << 20;

std::string Decimal(std::uint32_t number)
{
  return std::to_string(number);
}

std::string SystemText(int code)
{
  return glo::GLO_ToNarrow(win::WIN_GetSystemMessage(static_cast<std::uint32_t>(code), 0), win::WIN_GetAsciiCodePage());
}

std::u16string ProgramFolder()
{
  const std::u16string& program = win::WIN_GetModulePath(win::WIN_GetMainModule());
  // Example: "/opt/app/prog" gives "/opt/app/". With no slash, npos + 1 wraps to 0, and the result
  // is empty.
  return program.substr(0, program.find_last_of(u'/') + 1);
}

}  // namespace

ScriptLines_t::ScriptLines_t(ScriptLineObserver_t observer) : observer_(std::move(observer)) {}

void ScriptLines_t::Take(win::ScriptStream_t stream, std::string_view bytes)
{
  // The stream's value is used as the index into the two entries of streams_.
  std::string& partial = streams_[static_cast<std::size_t>(stream)].partial;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    // partial never grows past LongestLine, so this subtraction cannot wrap.
    const std::size_t room = LongestLine - partial.size();
    // When no newline fits, as much as fits is taken. Example: with 4000 bytes pending and 200 new
    // bytes that hold no newline, 96 are taken and the 4096-byte piece is passed on; the other 104
    // bytes go round the loop again.
    if (end == std::string_view::npos || end > room) {
      const std::size_t taken = std::min(bytes.size(), room);
      partial.append(bytes.substr(0, taken));
      bytes.remove_prefix(taken);
      if (partial.size() == LongestLine) Line(stream, std::exchange(partial, {}));
      continue;
    }
    // The newline itself is dropped. A lone "\n" passes on an empty line.
    partial.append(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
    if (!partial.empty() && partial.back() == '\r') partial.pop_back();
    Line(stream, std::exchange(partial, {}));
  }
}

void ScriptLines_t::Finish()
{
  // Bytes still pending after the script ended are passed on as each stream's last line.
  for (const auto stream : {win::ScriptStream_t::Output, win::ScriptStream_t::Error}) {
    std::string& partial = streams_[static_cast<std::size_t>(stream)].partial;
    if (!partial.empty()) Line(stream, std::exchange(partial, {}));
  }
}

std::vector<std::string> ScriptLines_t::Last(win::ScriptStream_t stream) const
{
  const auto& kept = streams_[static_cast<std::size_t>(stream)].kept;
  return {kept.begin(), kept.end()};
}

void ScriptLines_t::Line(win::ScriptStream_t stream, std::string line)
{
  // The observer sees each line before it is kept.
  if (observer_) observer_(stream, line);
  Stream_t& kept = streams_[static_cast<std::size_t>(stream)];
  kept.keptBytes += line.size();
  kept.kept.push_back(std::move(line));
  // The oldest lines go first. A line is never longer than LongestLine, which equals KeptBytes, so
  // the newest line is always kept.
  while (kept.kept.size() > KeptLines || kept.keptBytes > KeptBytes) {
    kept.keptBytes -= kept.kept.front().size();
    kept.kept.pop_front();
  }
}

ConfigXferThread_t::ConfigXferThread_t(dio::AccessPointIntf_t& accessPoint, const ConfigXferParameter_t& parameter,
                                       tui::ProgressDlgIntf_t& progressDialog, tui::MessageBoxIntf_t& messageBox)
    : XferThread_t(accessPoint, parameter, progressDialog, messageBox),
      runMode_(parameter.runMode),
      batchScript_(parameter.batchScript),
      configurationFile_(parameter.configurationFile),
      lines_(parameter.scriptLines)
{
}

void ConfigXferThread_t::Run(win::Event_t& stop, avn::HalcyonDcp_t& programmer, avn::TransferProgress_t& progress,
                             tui::ProgressDlgIntf_t&)
{
  // The card is held, and what can be refused is, before the script changes it.
  programmer.CheckConfiguration(runMode_, configurationFile_);
  // When no script was given, or it could not be started, exitStatus_ stays empty in the failure.
  if (!RunBatchScript(stop, progress))
    throw avn::BatchFileFailure_t(GLO_HERE, exitStatus_, lines_.Last(win::ScriptStream_t::Output),
                                  lines_.Last(win::ScriptStream_t::Error));
  programmer.ProgramConfiguration(stop, progress, runMode_, configurationFile_);
}

std::u16string ConfigXferThread_t::ResolveScriptPath(const std::u16string& path, const std::u16string& programFolder)
{
  // Example: "scripts/prep.sh" with "/opt/app/" gives "/opt/app/scripts/prep.sh". An empty path
  // gives just the folder.
  if (!path.empty() && path.front() == u'/') return path;
  return programFolder + path;
}

bool ConfigXferThread_t::RunBatchScript(win::Event_t& stop, avn::TransferProgress_t& progress)
{
  progress.SetPhase(ioa::PhaseInitial, 0);
  // This is cleared first, so a script that never ran leaves the status empty.
  exitStatus_.clear();
  if (!batchScript_) return false;
  std::unique_ptr<win::ScriptProcess_t> script;
  try {
    // The resolved script runs with Root() as its argument. If it cannot start, the result is
    // false, not an exception.
    script = std::make_unique<win::ScriptProcess_t>(ResolveScriptPath(batchScript_.Get(), ProgramFolder()), Root());
  } catch (const win::Error_t&) {
    return false;
  }
  const auto take = [this](win::ScriptStream_t stream, std::string_view bytes) { lines_.Take(stream, bytes); };
  // No time limit: the script takes as long as it takes, and a stop request
  // is noticed at once. Its lines are passed on as they come. A wait that
  // fails ends the script as a stop does.
  bool ended = false;
  try {
    for (;;) {
      // The wait's indices are 0 for a stop, 1 for the script's end and 2 for readable output. An
      // empty result after the hour only means the wait starts again.
      const auto first =
          win::WIN_WaitForAny({&stop.Handle(), &script->Handle(), &script->Output()}, std::chrono::hours(1));
      // Output is read and the wait goes on. Any other result ends the loop, and only the script's
      // own end counts as ended.
      if (first && *first == 2) {
        script->ReadOutput(take);
      } else if (first) {
        ended = *first == 1;
        break;
      }
    }
  } catch (const win::Error_t&) {
  }
  if (ended) {
    // What the script left running would go on changing the card after it
    // was reported complete.
    script->EndGroup();
    // Reading stops at the first empty read or after DrainLimit bytes, whichever comes first.
    for (std::size_t drained = 0; drained < DrainLimit;) {
      const std::size_t read = script->ReadOutput(take);
      if (read == 0) break;
      drained += read;
    }
    // Finish comes after the drain, so the final partial lines include everything that was read.
    lines_.Finish();
    const auto exitCode = script->ExitCode();
    // With no exit code, the process was ended by a signal, and that signal's name is kept.
    exitStatus_ = exitCode ? std::to_string(exitCode.Get()) : script->SignalName();
    return exitCode && exitCode.Get() == 0;
  }
  // The descendants are ended while the main process still lives. Once it is gone, its children
  // would be given a new parent, and a search by parent id would miss them.
  const std::uint32_t id = script->Id();
  TerminateProcessTree(id);
  auto& trace = win::WIN_GetDebugServer();
  const bool terminated = script->Terminate();
  // errno is saved right away, before the trace writes can change it.
  const int error = errno;
  if (terminated)
    trace.Write("\n").Write("Terminated main \"CreateProcess\" process: ").Write(Decimal(id)).Write("\n");
  else
    trace.Write("\n")
        .Write("Failed to terminate main \"CreateProcess\" process: ")
        .Write(Decimal(id))
        .Write("\tError Msg: ")
        .Write(SystemText(error))
        .Write("\n");
  // Both outcomes end in a throw, so a stop never falls back into the transfer.
  throw glo::Terminate_t(GLO_HERE);
}

void TerminateProcessTree(std::uint32_t processId)
{
  auto& trace = win::WIN_GetDebugServer();
  trace.Write("Terminate Process Tree: Search Process Id: ").Write(Decimal(processId)).Write("\n");
  std::vector<win::ProcessEntry_t> snapshot;
  try {
    // If no snapshot can be taken, nothing is ended.
    snapshot = win::WIN_ProcessSnapshot();
  } catch (const win::Error_t&) {
    return;
  }
  for (const auto& process : snapshot) {
    trace.Write(" Found Process Id: ")
        .Write(Decimal(process.id))
        .Write("\t Name: ")
        .Write(glo::GLO_ToNarrow(process.name, win::WIN_GetAsciiCodePage()))
        .Write("\t Parent Process Id: ")
        .Write(Decimal(process.parentId))
        .Write("\n");
    if (process.parentId != processId) continue;
    // A child's own children are ended first, each through a fresh snapshot.
    TerminateProcessTree(process.id);
    const bool terminated = win::WIN_TerminateProcess(process.id);
    // errno is read before the trace writes below can change it.
    const int error = errno;
    if (terminated) {
      trace.Write("\n").Write(" Terminated Process: ").Write(Decimal(process.id)).Write("\n\n");
    } else if (error != ESRCH) {
      // A process that is gone already cannot be reached: it is skipped.
      trace.Write("\n")
          .Write("Failed to terminate process: ")
          .Write(Decimal(process.id))
          .Write("\tError Msg: ")
          .Write(SystemText(error))
          .Write("\n");
    }
  }
}

}  // namespace vm
