/*
 * Tests of the fatal-error dialog and its reporter rules, driven through a dialog that records
 * what it would show instead of showing it. Each test starts with an empty registry and no log
 * file. It then checks the texts shown, the log file's contents and any reported save failures. A
 * reporter is made available by writing its folder into the test registry; without one, the dialog
 * shows its own text.
 */
#include "ERR_FatalDialog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ERR_ErrorReporter.h"
#include "ERR_LogFile.h"
#include "GLO_Text.h"
#include "ReporterFixture.h"
#include "TempFolder.h"
#include "WIN_RegException.h"
#include "WIN_ResourceString.h"
#include "WIN_VersionInfo.h"

namespace {

// Each call is appended in call order, so a test can check both the content and the sequence of
// what the dialog showed.
class RecordingErrorDialog : public err::ErrorDialogIntf_t {
 public:
  struct Shown {
    std::u16string text;  // of the dialog, or of a message
    std::string log;
    bool message = false;
  };
  void ShowErrorDialog(const std::u16string& errorText, const std::string& logText) override
  {
    shown.push_back({errorText, logText, false});
  }
  void ShowMessage(const std::u16string& text) override { shown.push_back({text, {}, true}); }
  // Kept apart from shown, so a reported save failure never counts as a shown text.
  void ShowLogNotSaved(const std::u16string& where, std::uint32_t code) override { notSaved.push_back({where, code}); }
  std::vector<Shown> shown;
  std::vector<std::pair<std::u16string, std::uint32_t>> notSaved;
};

std::filesystem::path LogPath()
{
  return glo::GLO_ToNarrow(err::ERR_LogFilePath(), glo::CodePageUtf8);
}

// The machine's registry lives in a folder of this test process, named
// before anything reads it; each test writes what it needs.
class FatalDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vtest::MachineRegistry::Get(); }

  void SetUp() override
  {
    // The resource module, registry and log are reset so that each test starts with no reporter
    // and no earlier log entry.
    win::WIN_SetResourceModule(nullptr);
    vtest::MachineRegistry::Get().Clear();
    std::filesystem::remove(LogPath());
  }

  // The machine's registry names the folder of the reporter.
  void InstallDir(const std::filesystem::path& folder) { vtest::MachineRegistry::Get().SetReporterFolder(folder); }

  vtest::TempFolder folder_;
  RecordingErrorDialog dialog_;
};

TEST_F(FatalDialog, WithoutReporterTheErrorIsLoggedAndShown)
{
  // No reporter folder is registered after SetUp, so the dialog must show its own text together
  // with the log's contents.
  EXPECT_FALSE(err::ERR_ErrorReporterSupported());
  err::FatalDialog_t fatal(dialog_);
  fatal.Show("/src/Transfer.src", 120, u"Card gone", "2", {}, {});
  ASSERT_EQ(dialog_.shown.size(), 1u);
  const auto& shown = dialog_.shown[0];
  EXPECT_FALSE(shown.message);
  EXPECT_EQ(shown.text.substr(0, 18), u"\nApp: Velmora\nAt: ");
  // The file name is upper-cased and followed by its line and the version: TRANSFER.SRC, 120,
  // 1.0.0.1.
  EXPECT_NE(shown.text.find(u"\nTRANSFER.SRC-120-1.0.0.1\nCard gone"), std::u16string::npos);
  // The log shown is exactly what was written to the log file.
  EXPECT_EQ(shown.log, vtest::ReadFile(LogPath()));
  EXPECT_NE(shown.log.find("<SubId>2</SubId>"), std::string::npos);
  EXPECT_TRUE(dialog_.notSaved.empty());
}

TEST_F(FatalDialog, AReporterThatDoesNotStartGivesMessage5602AndTheFallback)
{
  // The registered folder holds no reporter program, so the launch fails.
  InstallDir(folder_.Path());
  EXPECT_TRUE(err::ERR_ErrorReporterSupported());
  err::FatalDialog_t fatal(dialog_);
  fatal.Show("a.cpp", 3, u"Broken", "", glo::Optional_t<std::uint32_t>(9), {8});
  ASSERT_EQ(dialog_.shown.size(), 2u);
  EXPECT_TRUE(dialog_.shown[0].message);
  EXPECT_EQ(dialog_.shown[0].text,
            u"Velmora cannot start the error reporting application.  Please reinstall Velmora.");
  // This holds only if the shown text starts with the fallback text's first 18 characters; the
  // rest is checked piece by piece below.
  EXPECT_EQ(dialog_.shown[1].text, err::ERR_FallbackText("a.cpp", 3, u"Broken", "", 9u, {8}).substr(0, 18) +
                                       dialog_.shown[1].text.substr(18));
  EXPECT_NE(dialog_.shown[1].text.find(u"\nExtra: Broken\nProgram Address: 9\nStack Trace: \n8"), std::u16string::npos);
  // The fallback after a failed launch carries no log text.
  EXPECT_EQ(dialog_.shown[1].log, "");
  // The error was logged before the reporter was asked for.
  EXPECT_NE(vtest::ReadFile(LogPath()).find("<SourceFileName>A.CPP</SourceFileName>"), std::string::npos);
}

TEST_F(FatalDialog, TheReporterIsHandedTheLog)
{
  const auto record = folder_ / "arguments.txt";
  // The recording reporter writes its arguments to the record file, separated by bars, so the mode
  // and application name can be checked.
  vtest::WriteRecordingReporter(folder_.Path(), record);
  InstallDir(folder_.Path());
  EXPECT_EQ(err::ERR_ErrorReporterPath(), folder_.Wide("ErrorReporter"));
  err::FatalDialog_t fatal(dialog_);
  fatal.Show("a.cpp", 3, u"Broken", "", {}, {});
  // When the reporter starts, this process shows nothing.
  EXPECT_TRUE(dialog_.shown.empty());
  EXPECT_EQ(vtest::AwaitRecord(record), "/Mode|0|/AppName|Velmora|");
  EXPECT_NE(vtest::ReadFile(LogPath()).find("<SourceFileName>A.CPP</SourceFileName>"), std::string::npos);
  // Once it has ended the reporter is gone, not left a zombie of ours.
  EXPECT_TRUE(vtest::ReporterGone(record));
}

TEST_F(FatalDialog, ALogThatCannotBeOpenedGivesTheFallbackAndSaysSo)
{
  // A folder in the log's place makes saving fail with EISDIR, which must reach ShowLogNotSaved
  // together with the log path.
  std::filesystem::create_directory(LogPath());
  err::FatalDialog_t fatal(dialog_);
  fatal.Show("a.cpp", 3, u"Broken", "", {}, {});
  // Removed right after Show, so the folder does not disturb later tests.
  std::filesystem::remove(LogPath());
  ASSERT_EQ(dialog_.shown.size(), 1u);
  EXPECT_FALSE(dialog_.shown[0].message);
  EXPECT_NE(dialog_.shown[0].text.find(u"\nA.CPP-3-1.0.0.1\nLanguage ID: 1033"), std::u16string::npos);
  EXPECT_EQ(dialog_.shown[0].log, "");
  const std::vector<std::pair<std::u16string, std::uint32_t>> notSaved = {{err::ERR_LogFilePath(), EISDIR}};
  EXPECT_EQ(dialog_.notSaved, notSaved);
}

TEST_F(FatalDialog, FailuresOfTheDialogItselfNeverReachTheCaller)
{
  class Failing : public err::ErrorDialogIntf_t {
   public:
    void ShowErrorDialog(const std::u16string&, const std::string&) override { throw std::runtime_error("gone"); }
    void ShowMessage(const std::u16string&) override { throw std::runtime_error("gone"); }
  } failing;
  InstallDir(folder_.Path());
  // Every dialog call throws, yet Show must still return normally, even on its fallback path.
  EXPECT_NO_THROW(err::FatalDialog_t(failing).Show("a.cpp", 3, u"", "", {}, {}));
}

TEST_F(FatalDialog, TheThreeImmediateForms)
{
  try {
    // This raises glo::Assert_t, which the first immediate form takes as a glo::Exception_t.
    glo::GLO_Assert(false, "check.cpp", 11);
  } catch (const glo::Assert_t& error) {
    err::FatalDialog_t shown(dialog_, error);
  }
  // The byte \xe9 is converted from code page 1252 and appears in the log as the two UTF-8 bytes
  // checked below.
  err::FatalDialog_t(dialog_, "std.cpp", 12, std::length_error("caf\xe9"));
  win::Fault_t fault;
  fault.code = win::ExceptionIntegerDivideByZero;
  fault.programAddress = 0x4a1f;
  err::FatalDialog_t(dialog_, "fault.cpp", 13, win::StructuredException_t("raised.cpp", 1, fault, {7, 8}));
  ASSERT_EQ(dialog_.shown.size(), 3u);
  const std::string log = vtest::ReadFile(LogPath());
  EXPECT_NE(log.find("<SourceFileName>CHECK.CPP</SourceFileName>"), std::string::npos);
  EXPECT_NE(log.find("<SourceFileName>STD.CPP</SourceFileName>\n        <SourceFileLine>12</SourceFileLine>\n"
                     "      </SourceCodeLocation>\n      <Extra>caf\xc3\xa9</Extra>"),
            std::string::npos)
      << log;
  // The expected SubId equals the program address set above, and ProgramAddress gives that address
  // in decimal: 4×4096 + 10×256 + 16 + 15 = 18975.
  EXPECT_NE(log.find("<SubId>0x4a1f</SubId>\n      <SourceCodeLocation>\n        <SourceFileName>FAULT.CPP</SourceFileName>"
                     "\n        <SourceFileLine>13</SourceFileLine>\n      </SourceCodeLocation>\n"
                     "      <ProgramAddress>18975</ProgramAddress>\n      <StackTrace>\n"
                     "        <ReturnAddress>7</ReturnAddress>\n        <ReturnAddress>8</ReturnAddress>"),
            std::string::npos)
      << log;
}

TEST_F(FatalDialog, ReporterRules)
{
  // Without a registered folder, looking up the reporter's path raises a registry exception.
  EXPECT_THROW(err::ERR_ErrorReporterPath(), win::RegException_t);
  EXPECT_THROW(err::ERR_LaunchErrorReporter(err::ReportLoggedError, u"Velmora"), glo::Assert_t);
  InstallDir(folder_.Path());
  // ReporterOwnMode is refused even when a reporter folder exists.
  EXPECT_THROW(err::ERR_LaunchErrorReporter(err::ReporterOwnMode, u"Velmora"), glo::Assert_t);
  try {
    err::ERR_LaunchErrorReporter(err::ApplicationStarted, u"Velmora");
    ADD_FAILURE() << "started";
  } catch (const err::ErrorReporterLaunchFailureException_t& error) {
    // The folder holds no reporter, so the launch fails with ENOENT.
    EXPECT_EQ(error.Code(), static_cast<std::uint32_t>(ENOENT));
    EXPECT_LE(error.Code(), 32u);
  }
}

TEST(ErrorDialogTexts, ExplanationAndErrorInformation)
{
  win::WIN_SetResourceModule(nullptr);
  // Line breaks become \r\n, and the text follows a heading and a blank line.
  const auto texts = err::ERR_ErrorDialogTexts(u"\nApp: Velmora\nAt: now");
  EXPECT_EQ(texts.caption, u"Velmora");
  EXPECT_EQ(texts.explanation, win::ResourceString_t(5606, GLO_HERE).Text());
  EXPECT_EQ(texts.information, u"Error Information:\r\n\r\nApp: Velmora\r\nAt: now");
}

}  // namespace
