/*
 * Tests DebugServer_t. When it is off, it writes and creates nothing. Each run appends a banner
 * line to the trace file, and every line it starts is prefixed with the time. Writes from two
 * threads stay whole. A path that cannot be opened, or that holds anything but a regular file,
 * swallows the text and is left untouched. A last test installs the process-wide trace and checks
 * that exceptions log error lines only when the registry setting enables it. Lines and ExpectLine
 * split the file and match each line against a whole-line pattern.
 */
#include "WIN_DebugServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "Fifo.h"
#include "GLO_Exception.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"

namespace {

// Three two-digit fields, each followed by a colon, e.g. "12:05:59:".
const std::string Time = R"(\d\d:\d\d:\d\d:)";
// 17 asterisks, " New Run ", then 28 asterisks; tests put ".+" between Time and this pattern.
const std::string Banner = R"(\*{17} New Run \*{28})";

std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops each line feed, so a final line feed adds no empty entry.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void ExpectLine(const std::string& line, const std::string& pattern)
{
  // regex_match must cover the whole line, not just a part of it.
  EXPECT_TRUE(std::regex_match(line, std::regex(pattern))) << line << "\n  does not match " << pattern;
}

class DebugServerTest : public testing::Test {
 protected:
  std::string Trace() const { return vtest::ReadFile(folder / "Debug.txt"); }

  vtest::TempFolder folder;
};

TEST_F(DebugServerTest, OffWritesNothingAndMakesNoFile)
{
  win::DebugServer_t server(false, folder.Wide("Debug.txt"));
  server.Write("text\n").Write(u"wide\n").Write(std::uint16_t{7});
  EXPECT_FALSE(std::filesystem::exists(folder / "Debug.txt"));
}

TEST_F(DebugServerTest, ARunStartsWithTheBannerAndEveryLineWithTheTime)
{
  {
    win::DebugServer_t server(true, folder.Wide("Debug.txt"));
    // The wide é must come out as the UTF-8 bytes C3 A9, and the 16-bit 65535 in decimal.
    server.Write("Killing ").Write(u"proc\u00E9ss ").Write(std::uint16_t{65535}).Write("\n");
    server.Write("second\nthird\n");
  }
  {
    win::DebugServer_t nextRun(true, folder.Wide("Debug.txt"));
    nextRun.Write("next run\n");
  }
  const auto lines = Lines(Trace());
  // Both runs append to one file: banner, Killing, second, third, banner, next run.
  ASSERT_EQ(lines.size(), 6u);
  ExpectLine(lines[0], Time + ".+" + Banner);
  ExpectLine(lines[1], Time + "Killing proc\xC3\xA9ss 65535");
  // A text with a line feed ends the line; what follows it in the same text
  // has no prefix of its own.
  ExpectLine(lines[2], Time + "second");
  EXPECT_EQ(lines[3], "third");
  ExpectLine(lines[4], Time + ".+" + Banner);
  ExpectLine(lines[5], Time + "next run");
}

TEST_F(DebugServerTest, WritesFromTwoThreadsStayWhole)
{
  constexpr int PerThread = 300;
  {
    win::DebugServer_t server(true, folder.Wide("Debug.txt"));
    auto writer = [&server](const std::string& name) {
      for (int i = 0; i < PerThread; ++i) server.Write(name + " line " + std::to_string(i) + " of the trace\n");
    };
    std::thread first(writer, "first");
    std::thread second(writer, "second");
    first.join();
    second.join();
  }
  const auto lines = Lines(Trace());
  // One banner plus 300 lines from each thread; two writes mixed into one line would break the
  // count or the pattern.
  ASSERT_EQ(lines.size(), 1u + 2 * PerThread);
  for (std::size_t i = 1; i < lines.size(); ++i) ExpectLine(lines[i], Time + "(first|second) line \\d+ of the trace");
}

TEST_F(DebugServerTest, AFileThatCannotBeOpenedSwallowsEverything)
{
  win::DebugServer_t server(true, folder.Wide("missing/folder/Debug.txt"));
  EXPECT_NO_THROW(server.Write("lost\n"));
  // The missing parent folders are not created either.
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// Every entry below the folder, links not followed: a link as its target,
// a file with its content, anything else by its type.
std::map<std::string, std::string> Entries(const std::filesystem::path& folder)
{
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  // The iterator does not descend through links, so a link to a folder shows up only as its
  // target.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const fs::file_status status = entry.symlink_status();
    std::string& seen = entries[fs::relative(entry.path(), folder).string()];
    if (fs::is_symlink(status))
      seen = "link to " + fs::read_symlink(entry.path()).string();
    else if (fs::is_regular_file(status))
      seen = "file " + vtest::ReadFile(entry.path());
    else
      seen = "type " + std::to_string(static_cast<int>(status.type()));
  }
  return entries;
}

// The trace goes only into a regular file of its own: what else stands
// there is a file that cannot be opened, never followed, written or waited
// on, and left as it was.
TEST_F(DebugServerTest, OnlyARegularFileTakesTheTrace)
{
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<void(const fs::path& trace)> make;
  };
  const Case cases[] = {
      {"a link to a file",
       [](const fs::path& trace) {
         vtest::WriteFile(trace.parent_path() / "kept.txt", "kept");
         // The relative target resolves next to the trace, so a write through the link would
         // change kept.txt.
         fs::create_symlink("kept.txt", trace);
       }},
      {"a link to where nothing is", [](const fs::path& trace) { fs::create_symlink("new.txt", trace); }},
      {"a FIFO nobody reads", [](const fs::path& trace) { vtest::MakeFifo(trace); }},
      {"a folder", [](const fs::path& trace) { fs::create_directory(trace); }},
  };
  for (const auto& c : cases) {
    vtest::TempFolder run;
    c.make(run / "Debug.txt");
    // The snapshot taken before the run also holds kept.txt's content and the absence of new.txt,
    // so the comparison shows nothing was followed or created.
    const auto before = Entries(run.Path());
    {
      win::DebugServer_t server(true, run.Wide("Debug.txt"));
      EXPECT_NO_THROW(server.Write("lost\n")) << c.what;
    }
    EXPECT_EQ(Entries(run.Path()), before) << c.what;
  }
  // A FIFO that a reader has open takes a writer at once; the trace is not
  // written into it either.
  vtest::ListenedFifo fifo(folder / "Debug.txt");
  {
    win::DebugServer_t server(true, folder.Wide("Debug.txt"));
    EXPECT_NO_THROW(server.Write("lost\n"));
  }
  EXPECT_EQ(fifo.Heard(), "");
}

// The process-wide trace reads the settings on first use, so each case runs
// in a child process of its own.
TEST_F(DebugServerTest, EveryExceptionWritesItsErrorLineWhenTheSettingSaysSo)
{
  struct Case {
    const char* showDebug;
    bool traced;
  };
  // Only "hex:01" enables the trace; an absent value, "hex:00" and a dword all leave no file.
  const Case cases[] = {{"hex:01", true}, {nullptr, false}, {"hex:00", false}, {"dword:00000001", false}};
  for (const auto& c : cases) {
    vtest::TempFolder run;
    if (c.showDebug != nullptr)
      vtest::WriteFile(run / "Telvan/user.reg",
                       "Windows Registry Editor Version 5.00\n"
                       "[HKEY_CURRENT_USER\\Software\\Telvan\\Velmora\\Settings]\n"
                       "\"ShowDebug\"=" +
                           std::string(c.showDebug) + "\n");
    // The block runs in a child process, so the environment, the current folder and the installed
    // trace stay there; the child must exit with 0.
    EXPECT_EXIT(
        {
          vtest::ScopedEnvironment environment;
          environment.Set("XDG_CONFIG_HOME", run.Path().string());
          vtest::CurrentFolder current(run.Path());
          win::WIN_InstallDebugTrace();
          try {
            // The assertion carries no text, so its error line ends right after "77 ". The second
            // exception is only constructed, not thrown, and must still log a line.
            glo::GLO_Assert(false, "Check.cpp", 77);
          } catch (const glo::Assert_t&) {
          }
          const glo::Exception_t second("Other.cpp", 8, u"Disk \u00E9 full", "");
          std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    // The child's current folder was run, so the trace lands in run's Debug.txt.
    const auto lines = Lines(vtest::ReadFile(run / "Debug.txt"));
    if (!c.traced) {
      EXPECT_TRUE(lines.empty()) << (c.showDebug ? c.showDebug : "absent");
      continue;
    }
    ASSERT_EQ(lines.size(), 3u);
    ExpectLine(lines[0], Time + ".+" + Banner);
    ExpectLine(lines[1], Time + "Error: Check.cpp 77 ");
    ExpectLine(lines[2], Time + "Error: Other.cpp 8 Disk \xC3\xA9 full");
  }
}

}  // namespace
