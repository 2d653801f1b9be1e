/*
 * Checks how a script's output becomes lines. The first test feeds bytes to ScriptLines_t alone,
 * per stream with Take, then calls Finish and reads the kept output lines with Last. The second
 * runs a real shell script in a configuration transfer through XferHost_t, and its lines reach the
 * parameter's scriptLines callback. KeepsFailure_t stands in the worker's place and copies the
 * script's BatchFileFailure_t into the test's optional before letting it go on. The test then
 * compares that failure's exit status and last lines with the message box text.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AVN_Exceptions.h"
#include "ConfigXferThread.h"
#include "RecordingDialogs.h"
#include "RecordingFatalDialog.h"
#include "TempFolder.h"
#include "WIN_ResourceString.h"
#include "XferHost.h"

namespace {

using win::ScriptStream_t;

// A line as a test compares it: "out TEXT" or "err TEXT", a long one by its
// size and first byte.
std::string Shown(ScriptStream_t stream, const std::string& line)
{
  // A line over 40 bytes is shown as its size and first byte, so 4096 'a's read "4096 x a" and the
  // expectations stay short.
  const std::string text = line.size() > 40 ? std::to_string(line.size()) + " x " + line.substr(0, 1) : line;
  return (stream == ScriptStream_t::Output ? "out " : "err ") + text;
}

std::vector<std::string> ShownAll(ScriptStream_t stream, const std::vector<std::string>& lines)
{
  std::vector<std::string> shown;
  for (const auto& line : lines) shown.push_back(Shown(stream, line));
  return shown;
}

// Numbered lines of the given size, each with its line end.
std::string Numbered(int count, std::size_t size = 0)
{
  std::string text;
  for (int i = 1; i <= count; ++i) {
    const std::string number = std::to_string(i);
    // The pad is size minus the digits, with none when the number is as long or longer.
    // Numbered(2, 4) gives "1...\n2...\n", and Numbered(10, 1000) ends with "10" and 998 dots.
    text += number + std::string(size > number.size() ? size - number.size() : 0, '.') + "\n";
  }
  return text;
}

TEST(ScriptLines, EachLineIsPassedOnWholeAndTheLastOnesAreKept)
{
  const ScriptStream_t out = ScriptStream_t::Output, err = ScriptStream_t::Error;
  // The cases' texts take this as 4096.
  const std::size_t longest = vm::ScriptLines_t::LongestLine;
  struct Case {
    const char* name;
    std::vector<std::pair<ScriptStream_t, std::string>> written;
    std::vector<std::string> passed;
    std::vector<std::string> keptOutput;
  };
  const Case cases[] = {
      {"a line across reads, the last without its end",
       {{out, "ab"}, {out, "c\nd"}},
       {"out abc", "out d"},
       {"out abc", "out d"}},
      {"the streams apart", {{out, "1"}, {err, "2\n"}, {out, "3\n"}}, {"err 2", "out 13"}, {"out 13"}},
      {"a carriage return before the end, an empty line", {{out, "x\r\n\n"}}, {"out x", "out "}, {"out x", "out "}},
      {"a line without ends, in pieces",
       {{out, std::string(2 * longest + 10, 'a')}},
       {"out 4096 x a", "out 4096 x a", "out aaaaaaaaaa"},
       {"out aaaaaaaaaa"}},
      {"a line just the longest", {{out, std::string(longest, 'b') + "\nc\n"}}, {"out 4096 x b", "out c"}, {"out c"}},
      {"the last lines only", {{out, Numbered(25)}}, {}, ShownAll(out, {"6",  "7",  "8",  "9",  "10", "11", "12",
                                                                        "13", "14", "15", "16", "17", "18", "19",
                                                                        "20", "21", "22", "23", "24", "25"})},
      // Four lines of 1 000 bytes fit in 4 KiB; five do not.
      {"the last bytes only",
       {{out, Numbered(10, 1000)}},
       {},
       {"out 1000 x 7", "out 1000 x 8", "out 1000 x 9", "out 1000 x 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> passed;
    vm::ScriptLines_t lines(
        [&passed](ScriptStream_t stream, const std::string& line) { passed.push_back(Shown(stream, line)); });
    for (const auto& [stream, bytes] : c.written) lines.Take(stream, bytes);
    // Without Finish, a last line with no end, such as "d" in the first case, would never be
    // passed or kept.
    lines.Finish();
    // An empty expectation leaves what was passed unchecked; only the kept lines are compared.
    if (!c.passed.empty()) {
      EXPECT_EQ(passed, c.passed);
    }
    EXPECT_EQ(ShownAll(out, lines.Last(out)), c.keptOutput);
  }
}

// A transfer whose failure of the script is kept for the test.
struct KeepingParameter_t : vm::ConfigXferParameter_t {
  // Set by the test to its own optional; KeepsFailure_t writes through it.
  std::optional<avn::BatchFileFailure_t>* failure = nullptr;
};

class KeepsFailure_t : public vm::ConfigXferThread_t {
 public:
  KeepsFailure_t(dio::AccessPointIntf_t& accessPoint, const KeepingParameter_t& parameter,
                 tui::ProgressDlgIntf_t& progressDialog, tui::MessageBoxIntf_t& messageBox)
      : ConfigXferThread_t(accessPoint, parameter, progressDialog, messageBox), failure_(parameter.failure)
  {
  }

 protected:
  void Run(win::Event_t& stop, avn::HalcyonDcp_t& programmer, avn::TransferProgress_t& progress,
           tui::ProgressDlgIntf_t& progressDialog) override
  {
    try {
      // The failure is copied, then rethrown unchanged, so the base transfer's own handling still
      // shows the user its message.
      ConfigXferThread_t::Run(stop, programmer, progress, progressDialog);
    } catch (const avn::BatchFileFailure_t& failure) {
      failure_->emplace(failure);
      throw;
    }
  }

 private:
  std::optional<avn::BatchFileFailure_t>* failure_;
};

// Both streams of a script reach the observer line by line, as they come,
// also more than a pipe holds; a failed script's failure keeps the last
// lines of each and how it ended, and the user is told the script-failed
// message with the exit status and the last error lines.
TEST(ScriptLines, AScriptsLinesArePassedOnAndAFailureKeepsTheLast)
{
  win::WIN_SetResourceModule(nullptr);
  vtest::TempFolder updates;
  vtest::WriteFile(updates / "unit7.ini", "[unit]\n");
  std::vector<std::string> numbers;
  // The lines "seq 30000" prints, expected one by one on the output side.
  for (int i = 1; i <= 30000; ++i) numbers.push_back(std::to_string(i));
  struct Case {
    const char* name;
    std::string script;
    bool fails;
    std::vector<std::string> output, errors;
    std::string status;
  };
  // A script ended by a signal reports the signal's name as its status; "printf three" has no line
  // end and still arrives as a line once the script ends.
  const Case cases[] = {
      {"exit code", "echo one\necho two >&2\nprintf three\nexit 3\n", true, {"one", "three"}, {"two"}, "3"},
      {"signal", "echo one\necho two >&2\nprintf three\nkill -KILL $$\n", true, {"one", "three"}, {"two"}, "SIGKILL"},
      // Were it not read while it runs, the script would wait for ever.
      {"more than a pipe holds", "seq 30000\necho done >&2\n", false, numbers, {"done"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vtest::TempFolder card;
    vtest::WriteFile(updates / "talks.sh", c.script);
    vtest::RecordingProgressDlg progress;
    vtest::RecordingMessageBox messages;
    vtest::RecordingFatalDialog fatal;
    vm::XferHost_t host(progress, messages, fatal);
    // The vectors are filled under a lock, as the callback may be called off the test's thread.
    std::mutex lock;
    std::vector<std::string> output, errors;
    std::optional<avn::BatchFileFailure_t> failure;
    auto parameter = std::make_unique<KeepingParameter_t>();
    parameter->root = card.Wide();
    parameter->workerFatalDialog = &fatal;
    parameter->batchScript.Set(updates.Wide("talks.sh"));
    parameter->configurationFile = updates.Wide("unit7.ini");
    parameter->scriptLines = [&](ScriptStream_t stream, const std::string& line) {
      std::lock_guard guard(lock);
      (stream == ScriptStream_t::Output ? output : errors).push_back(line);
    };
    parameter->failure = &failure;
    // A failed script is not a stop, so Run still reports the transfer as unstopped.
    ASSERT_TRUE(host.Run(vm::XferWorkerEntry<KeepsFailure_t, KeepingParameter_t>, std::move(parameter)));
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(failure.has_value(), c.fails);
    if (c.fails) {
      // Only "two" went to the error stream, so it alone follows the exit status.
      EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Velmora encountered a problem with the batch script "
                                                           "provided to initialize the card.\n\nExit status of the "
                                                           "script: " +
                                                           c.status + ".  The last lines of its error output:\ntwo"});
      EXPECT_EQ(failure->ExitStatus(), c.status);
      EXPECT_EQ(failure->LastOutput(), c.output);
      EXPECT_EQ(failure->LastErrors(), c.errors);
    } else {
      EXPECT_TRUE(messages.shown.empty());
    }
    // The script's failure reaches the user as a message, never as a fatal report.
    EXPECT_TRUE(fatal.Reports().empty());
  }
}

}  // namespace
