#pragma once
// The transfer of a configuration card: a script prepares the card, then
// the configuration file is copied onto it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "GLO_Optional.h"
#include "WIN_ScriptProcess.h"
#include "XferThread.h"

namespace vm {

// Told each line a configuration card's script writes, as it comes, on the
// transfer's worker: the stream, and the line's bytes as the script wrote
// them (the user's code set, normally UTF-8), without its line end.
using ScriptLineObserver_t = std::function<void(win::ScriptStream_t, const std::string&)>;

struct ConfigXferParameter_t : XferParameter_t {
  // 1 puts the file into the card's "cfg" folder, 2 into its root.
  std::int32_t runMode = 2;
  // The script that prepares the card; relative paths are taken from the
  // program's folder.
  glo::Optional_t<std::u16string> batchScript;
  // The configuration file the program was started with.
  std::u16string configurationFile;
  // Told the script's lines; none when empty. A worker given up on after
  // a stop may call it after the dialogs are gone, so it holds what it
  // needs by value.
  ScriptLineObserver_t scriptLines;
};

// What a script writes on its two streams, cut into lines: each line is
// passed on once it is whole, and the last ones of each stream are kept for
// the message of a failed script.
class ScriptLines_t {
 public:
  // Kept of each stream: its last lines, this many at most, and of those
  // only as many as fit this many bytes together.
  static constexpr std::size_t KeptLines = 20;
  static constexpr std::size_t KeptBytes = 4096;
  // A line without its end that grows this long is passed on in pieces of
  // this size: a script that writes no line ends takes no more memory.
  static constexpr std::size_t LongestLine = 4096;

  explicit ScriptLines_t(ScriptLineObserver_t observer = {});

  // What the script wrote next on a stream. A line ends at "\n", with a
  // "\r" before it left out.
  void Take(win::ScriptStream_t stream, std::string_view bytes);
  // The script has ended: the last line of each stream is passed on also
  // without its line end.
  void Finish();
  // The last lines of the stream, oldest first.
  std::vector<std::string> Last(win::ScriptStream_t stream) const;

 private:
  struct Stream_t {
    std::string partial;
    std::deque<std::string> kept;
    std::size_t keptBytes = 0;
  };

  void Line(win::ScriptStream_t stream, std::string line);

  ScriptLineObserver_t observer_;
  Stream_t streams_[2];
};

class ConfigXferThread_t : public XferThread_t {
 public:
  ConfigXferThread_t(dio::AccessPointIntf_t& accessPoint, const ConfigXferParameter_t& parameter,
                     tui::ProgressDlgIntf_t& progressDialog, tui::MessageBoxIntf_t& messageBox);

  // Runs "/bin/sh SCRIPT ROOT" under the indefinite bar of phase 0 and
  // waits for it or for the stop event, passing its lines on as they come
  // and keeping the last ones (LastLines). True when it ended with exit
  // code 0; false without a script, when it cannot be started, and for any
  // other end, a signal's included (ExitStatus tells which). A stop kills
  // the script's whole tree of processes and raises glo::Terminate_t.
  bool RunBatchScript(win::Event_t& stop, avn::TransferProgress_t& progress);
  // The lines the script wrote last.
  const ScriptLines_t& LastLines() const noexcept { return lines_; }
  // How the script run last ended: its exit code ("3") or the signal that
  // ended it ("SIGKILL"); empty when it did not run.
  const std::string& ExitStatus() const noexcept { return exitStatus_; }

  // The script path as it is run: an absolute path unchanged, any other
  // path after the program's folder.
  static std::u16string ResolveScriptPath(const std::u16string& path, const std::u16string& programFolder);

 protected:
  // The script, then the configuration file (BatchFileFailure_t, with the
  // script's last lines, when the script fails).
  void Run(win::Event_t& stop, avn::HalcyonDcp_t& programmer, avn::TransferProgress_t& progress,
           tui::ProgressDlgIntf_t& progressDialog) override;

 private:
  std::int32_t runMode_;
  glo::Optional_t<std::u16string> batchScript_;
  std::u16string configurationFile_;
  ScriptLines_t lines_;
  std::string exitStatus_;
};

// Ends every descendant of the process, deepest first, each level from a
// new snapshot of the processes, tracing what it finds and does.
void TerminateProcessTree(std::uint32_t processId);

}  // namespace vm
