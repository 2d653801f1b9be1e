/*
 * Drives the wizard's start-up end to end. Each test builds an Application_t from a made-up
 * argument list, arms wtest::WhenModal to read and dismiss whatever modal window appears, then
 * calls InitInstance and ExitInstance in that order and checks the exit code. Message boxes are
 * compared with resource strings through Message, so the expected texts follow the resources. The
 * reporter tests set the vtest machine registry and clear it again, so the tests that follow start
 * without a reporter folder.
 */
#include "Application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "AFX_DlgItem.h"
#include "AFX_Text.h"
#include "ERR_LogFile.h"
#include "ERR_OldErrDlg.h"
#include "GLO_Text.h"
#include "ReporterFixture.h"
#include "TempFolder.h"
#include "TransferPage.h"
#include "WIN_ResourceString.h"
#include "WIN_Utilities.h"
#include "WelcomePage.h"
#include "WizardFrame.h"
#include "WizardTestSupport.h"

namespace {

// What one start-up leaves behind: the exit code (-1 until ExitInstance returns), the text and
// icon of the message box seen, and whether some other modal window, taken to be the wizard, was
// shown.
struct Outcome {
  int exitCode = -1;
  QString boxText;
  QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
  bool wizardShown = false;
};

// Runs start-up with the arguments; a message box is read and closed with
// OK, a wizard is closed with its Cancel button.
Outcome Start(std::vector<std::string> arguments)
{
  // argv[0] is the program name, so the cases list only what a user would type.
  arguments.insert(arguments.begin(), "velmora");
  std::vector<char*> argv;
  // The pointers point into arguments, which outlives application, so they stay valid for the
  // whole start-up; a null entry follows the last one as in a real argv, and argc does not count
  // it.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(arguments.size());
  vm::Application_t application(argc, argv.data());
  Outcome outcome;
  // Armed before InitInstance so the first modal window it opens is caught; any modal that is not
  // a QMessageBox counts as the wizard.
  wtest::WhenModal([&](QWidget& modal) {
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
      outcome.boxText = box->text();
      outcome.boxIcon = box->icon();
      wtest::Button(*box, 1).click();
    } else {
      outcome.wizardShown = true;
      wtest::Button(modal, 2).click();
    }
  });
  application.InitInstance();
  outcome.exitCode = application.ExitInstance();
  return outcome;
}

// The text of resource string id as a QString, to compare with a box's text.
QString Message(std::uint32_t id)
{
  return afx::AFX_ToQString(win::ResourceString_t(id, GLO_HERE).Text());
}

TEST(Application, StartUpRefusesWhatItCannotWorkOn)
{
  vtest::TempFolder folder;
  wtest::WriteUpdateFile(folder / "damaged.vlm");
  {
    // A valid update file with one byte at offset 40 overwritten: the file exists, yet it is
    // expected to get a message of its own, different from the missing file's.
    std::fstream damaged(folder / "damaged.vlm", std::ios::in | std::ios::out | std::ios::binary);
    damaged.seekp(40);
    damaged.put('\x5A');
  }
  struct Case {
    std::vector<std::string> arguments;
    std::uint32_t message;
    QMessageBox::Icon icon;
  };
  // Every case must end before the wizard with exit code 1. No file and a bare extension share one
  // message, a wrong or absent extension shares another, an unknown switch before or after the
  // file gets message 2000 with no icon, and a missing and a damaged file each get their own.
  const Case cases[] = {
      {{}, 2015, QMessageBox::Critical},
      {{".vlm"}, 2015, QMessageBox::Critical},
      {{"update.vlmx"}, 2016, QMessageBox::Critical},
      {{"update"}, 2016, QMessageBox::Critical},
      {{"/X", "update.vlm"}, 2000, QMessageBox::NoIcon},
      {{"update.vlm", "-q"}, 2000, QMessageBox::NoIcon},
      {{(folder / "missing.vlm").string()}, 11800, QMessageBox::Critical},
      {{(folder / "damaged.vlm").string()}, 11801, QMessageBox::Critical},
  };
  for (const auto& c : cases) {
    const std::string name = c.arguments.empty() ? "(none)" : c.arguments.front();
    const Outcome outcome = Start(c.arguments);
    EXPECT_EQ(outcome.boxText, Message(c.message)) << name;
    EXPECT_EQ(outcome.boxIcon, c.icon) << name;
    EXPECT_FALSE(outcome.wizardShown) << name;
    EXPECT_EQ(outcome.exitCode, 1) << name;
  }
}

TEST(Application, TheRunModeFollowsTheExtensionInAnyCase)
{
  struct Case {
    std::vector<std::string> arguments;
    vm::RunMode_t runMode;
    std::optional<std::u16string> batchScript;
  };
  // The extension decides the mode whatever its case; /B, /b or -B takes the next argument as the
  // batch script wherever it stands, and with two files the mode is the second file's.
  const Case cases[] = {
      {{"card.INI"}, 1, std::nullopt},
      {{"card.qza"}, 2, std::nullopt},
      {{"/B", "init.cmd", "card.ini"}, 1, u"init.cmd"},
      {{"card.ini", "/b", "init.cmd"}, 1, u"init.cmd"},
      {{"-B", "init.cmd", "card.ini"}, 1, u"init.cmd"},
      {{"a.ini", "b.qza"}, 2, std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), "velmora");
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    int argc = static_cast<int>(arguments.size());
    vm::Application_t application(argc, argv.data());
    // Cancelling the wizard ends with exit code 1; RunMode and BatchScriptPath are read after
    // InitInstance returns.
    wtest::WhenModal([](QWidget& wizard) { wtest::Button(wizard, 2).click(); });
    application.InitInstance();
    EXPECT_EQ(application.RunMode(), c.runMode) << c.arguments.front();
    EXPECT_EQ(application.BatchScriptPath().HasValue(), c.batchScript.has_value()) << c.arguments.front();
    if (c.batchScript) {
      EXPECT_EQ(application.BatchScriptPath().Get(), *c.batchScript);
    }
    EXPECT_EQ(application.UpdateFile(), nullptr);
    EXPECT_EQ(application.ExitInstance(), 1);
  }
}

TEST(Application, TheWizardShowsTheUpdateAndEndsWithItsResult)
{
  vtest::TempFolder folder;
  wtest::WriteUpdateFile(folder / "nav.vlm");
  // Loaded separately so the cycle text the wizard shows can be compared with the file's own.
  avn::VlmsDatabase_t expected;
  expected.Load(folder.Wide("nav.vlm"));

  std::vector<std::string> arguments = {"velmora", (folder / "nav.vlm").string()};
  std::vector<char*> argv = {arguments[0].data(), arguments[1].data()};
  int argc = 2;
  vm::Application_t application(argc, argv.data());
  QString title, device, database, cycle, greeting;
  wtest::WhenModal([&](QWidget& modal) {
    auto& frame = dynamic_cast<vm::WizardFrame_t&>(modal);
    // While the wizard is open it is the application's main window; after it closes, MainWindow is
    // null again.
    EXPECT_EQ(application.MainWindow(), &frame);
    title = frame.windowTitle();
    device = wtest::Text(frame, 1003);
    database = wtest::Text(frame, 1005);
    cycle = wtest::Text(frame, 1007);
    greeting = wtest::Text(frame, 1011);
    EXPECT_FALSE(frame.windowIcon().isNull());
    // A successful transfer makes every way out a success.
    frame.Sheet().SetDone();
    frame.close();
  });
  application.InitInstance();
  EXPECT_EQ(title, "Velmora");
  EXPECT_EQ(device, "Skyline 400");
  EXPECT_EQ(database, "North Atlantic");
  EXPECT_EQ(cycle, afx::AFX_ToQString(expected.CycleText()));
  // The greeting is resource string 2024 formatted with the product name.
  EXPECT_EQ(greeting, afx::AFX_ToQString(win::ResourceString_t(2024, GLO_HERE).Format(u"Velmora", GLO_HERE)));
  // InitInstance keeps the loaded update after the wizard closes, with the device name from the
  // file.
  ASSERT_NE(application.UpdateFile(), nullptr);
  EXPECT_EQ(application.UpdateFile()->DeviceName(), u"Skyline 400");
  EXPECT_EQ(application.MainWindow(), nullptr);
  EXPECT_EQ(application.ExitInstance(), 0);
}

TEST(Application, StartUpStartsTheErrorReporterOrSaysItCannot)
{
  vtest::TempFolder folder;
  const auto record = folder / "arguments.txt";
  struct Box {
    QString text;
    QMessageBox::Icon icon;
  };
  struct Case {
    bool reporter;
    std::vector<std::pair<std::uint32_t, QMessageBox::Icon>> boxes;
  };
  // Both cases pass a name with a wrong extension, so start-up must refuse it; when no reporter
  // can be started, message 5602 with no icon comes first.
  const Case cases[] = {
      {true, {{2016, QMessageBox::Critical}}},
      {false, {{5602, QMessageBox::NoIcon}, {2016, QMessageBox::Critical}}},
  };
  for (const auto& c : cases) {
    // Removes the reporter of the case before, so the second case finds none.
    std::filesystem::remove(folder / "ErrorReporter");
    if (c.reporter) vtest::WriteRecordingReporter(folder.Path(), record);
    // The registry points start-up at the temporary folder when it looks for the reporter.
    vtest::MachineRegistry::Get().SetReporterFolder(folder.Path());
    std::vector<std::string> arguments = {"velmora", "update.vlmx"};
    std::vector<char*> argv = {arguments[0].data(), arguments[1].data()};
    int argc = 2;
    vm::Application_t application(argc, argv.data());
    // Every box is read and closed with OK, the next one awaited.
    std::vector<Box> boxes;
    std::function<void(QWidget&)> readBox = [&](QWidget& modal) {
      auto* box = qobject_cast<QMessageBox*>(&modal);
      ASSERT_NE(box, nullptr);
      boxes.push_back({box->text(), box->icon()});
      // The handler rearms itself before its click so it is already in place when the next box
      // opens, and stops rearming once as many boxes have been read as the case expects.
      if (boxes.size() < c.boxes.size()) wtest::WhenModal(readBox);
      wtest::Button(*box, 1).click();
    };
    wtest::WhenModal(readBox);
    application.InitInstance();
    ASSERT_EQ(boxes.size(), c.boxes.size()) << c.reporter;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      // Message 5602 is compared with its literal text rather than through Message.
      const QString expected = c.boxes[i].first == 5602
                                   ? "Velmora cannot start the error reporting application.  Please reinstall Velmora."
                                   : Message(c.boxes[i].first);
      EXPECT_EQ(boxes[i].text, expected) << i;
      EXPECT_EQ(boxes[i].icon, c.boxes[i].second) << i;
    }
    EXPECT_EQ(application.ExitInstance(), 1);
    if (c.reporter) {
      // The reporter was started with mode 1 and the application name, each switch followed by its
      // value, every item ending in a bar.
      EXPECT_EQ(vtest::AwaitRecord(record), "/Mode|1|/AppName|Velmora|");
      EXPECT_TRUE(vtest::ReporterGone(record));
    }
  }
  // Leaves no reporter folder in the registry for the tests that follow.
  vtest::MachineRegistry::Get().Clear();
}

TEST(Application, TheProgramStartsTheReporterBesideItself)
{
  // With the registry cleared, the recording reporter is written beside the copied program.
  vtest::MachineRegistry::Get().Clear();
  vtest::TempFolder folder;
  std::filesystem::copy_file(VELMORA_PROGRAM, folder / "velmora");
  const auto record = folder / "arguments.txt";
  // The program would wait in the box of message 2016 next; the reporter
  // ends it once it has recorded how it was started.
  vtest::WriteRecordingReporter(folder.Path(), record, "kill $PPID");
  // Runs the copy from its own folder on Qt's offscreen platform; timeout ends the run after 20
  // seconds if the reporter does not.
  const std::string command =
      "cd '" + folder.Path().string() + "' && QT_QPA_PLATFORM=offscreen timeout 20 ./velmora update.vlmx 2>/dev/null";
  // std::system returns -1 only when it could not run the shell, so the program's exit status is
  // not checked; the record is what counts.
  EXPECT_NE(std::system(command.c_str()), -1);
  EXPECT_EQ(vtest::ReadFile(record), "/Mode|1|/AppName|Velmora|");
}

TEST(Application, AFailureBeyondTheInputReachesTheFatalErrorDialog)
{
  vtest::MachineRegistry::Get().Clear();
  std::vector<std::string> arguments = {"velmora"};
  std::vector<char*> argv = {arguments[0].data()};
  int argc = 1;
  vm::Application_t application(argc, argv.data());
  bool errorDialog = false;
  QString information;
  wtest::WhenModal([&](QWidget& modal) {
    errorDialog = qobject_cast<err::OldErrDlg_t*>(&modal) != nullptr;
    if (auto* edit = qobject_cast<QPlainTextEdit*>(afx::AFX_FindDlgItem(&modal, 5605)))
      information = edit->toPlainText();
    wtest::Button(modal, 1).click();
  });
  // A failure not caused by the input: the fatal error dialog's information box 5605 starts with
  // the application name, names the source file and ends with the exception's what() text.
  application.ReportFailure(std::make_exception_ptr(std::length_error("no room")));
  EXPECT_TRUE(errorDialog);
  EXPECT_TRUE(information.startsWith("Error Information:\n\nApp: Velmora\n")) << information.toStdString();
  EXPECT_TRUE(information.contains("APPLICATION.CPP-")) << information.toStdString();
  EXPECT_TRUE(information.endsWith("\nno room")) << information.toStdString();
  // The same text reaches the error log inside an Extra element.
  const std::string log = vtest::ReadFile(glo::GLO_ToNarrow(err::ERR_LogFilePath(), glo::CodePageUtf8));
  EXPECT_NE(log.find("<Extra>no room</Extra>"), std::string::npos);
  EXPECT_EQ(application.ExitInstance(), 1);
}

// A temporary folder that cannot be used is the user's to put right: a
// message box that names it and why, then the end, with nothing in the error
// log. Only an update's transfer needs the folder; a configuration card
// starts the wizard all the same.
TEST(Application, AnUnusableTemporaryFolderIsToldAndEndsStartUp)
{
  vtest::TempFolder folder;
  wtest::WriteUpdateFile(folder / "nav.vlm");
  vtest::WriteFile(folder / "unit.ini", "[unit]\n");
  // The program's own folder in the process's temporary folder, taken by a
  // file: the process reads TMPDIR once.
  const std::string own = glo::GLO_ToNarrow(win::WIN_GetAppTempFolder(), glo::CodePageUtf8);
  // Replaces the parent of the program's temporary folder with an empty file, so creating that
  // folder fails with Not a directory.
  const std::filesystem::path taken = std::filesystem::path(own).parent_path();
  std::filesystem::remove_all(taken);
  vtest::WriteFile(taken, "");
  const std::filesystem::path log = glo::GLO_ToNarrow(err::ERR_LogFilePath(), glo::CodePageUtf8);
  // Removed first so that the end can check nothing was logged.
  std::filesystem::remove(log);
  struct Case {
    std::string file;
    QString box;  // empty: the wizard is shown
  };
  const Case cases[] = {
      {"nav.vlm", QString::fromStdString("Cannot use the temporary folder " + own + ": Not a directory")},
      {"unit.ini", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"velmora", (folder / c.file).string()};
    std::vector<char*> argv = {arguments[0].data(), arguments[1].data()};
    int argc = 2;
    vm::Application_t application(argc, argv.data());
    QString boxText;
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    bool wizardShown = false;
    wtest::WhenModal([&](QWidget& modal) {
      if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
        boxText = box->text();
        boxIcon = box->icon();
      } else {
        wizardShown = qobject_cast<vm::WizardFrame_t*>(&modal) != nullptr;
      }
      // Rejecting closes either a box or the wizard, so InitInstance returns in each case.
      if (auto* dialog = qobject_cast<QDialog*>(&modal)) dialog->done(QDialog::Rejected);
    });
    application.InitInstance();
    EXPECT_EQ(boxText, c.box) << c.file;
    EXPECT_EQ(boxIcon, c.box.isEmpty() ? QMessageBox::NoIcon : QMessageBox::Critical) << c.file;
    EXPECT_EQ(wizardShown, c.box.isEmpty()) << c.file;
    EXPECT_EQ(application.ExitInstance(), 1) << c.file;
  }
  EXPECT_FALSE(std::filesystem::exists(log));
  // Removing the file lets later tests create the temporary folder again.
  std::filesystem::remove(taken);
}

}  // namespace
