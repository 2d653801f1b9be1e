#include "TransferPage.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStyleHints>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>

#include "AFX_DlgItem.h"
#include "AFX_MessagePump.h"
#include "AVN_CardStage.h"
#include "FaultCard.h"
#include "GLO_Text.h"
#include "HIS_Store.h"
#include "RDR_CardReaders.h"
#include "SelectDrivePage.h"
#include "SmallVolume.h"
#include "TUI_IndefiniteProgressCtrl.h"
#include "TempFolder.h"
#include "Unavailable.h"
#include "UpdateFileBuilder.h"
#include "WIN_Utilities.h"
#include "WizardFrame.h"
#include "WizardSheet.h"
#include "WizardTestSupport.h"

namespace {

namespace fs = std::filesystem;
using vtest::Bytes;

using vtest::PumpUntil;

std::string Text(const Bytes& bytes)
{
  return std::string(bytes.begin(), bytes.end());
}

// The files named rgn* in the program's temporary folder: the extracted
// blocks of running transfers.
std::size_t TemporaryCopies()
{
  std::size_t count = 0;
  const fs::path folder = fs::path(glo::GLO_FileNameToNarrow(win::WIN_GetAppTempFolder()));
  for (const auto& entry : fs::directory_iterator(folder))
    count += entry.path().filename().string().rfind("rgn", 0) == 0;
  return count;
}

// The wizard on its transfer page, over a machine with card readers.
class Transfer : public ::testing::Test {
 protected:
  void SetUp() override
  {
    VTEST_REQUIRE_MOUNTED(tree_);
    context_.dismountSources.drives = tree_.Sources();
    // Cards are unmounted by the test itself, as root.
    context_.dismountSources.udisks = false;
  }

  // An update whose one database (kind 1, ldr_sys/avtn_db.bin) is the data.
  void UseUpdate(const Bytes& data)
  {
    database_ = data;
    vtest::UpdateFile file;
    file.region = vtest::RegionBlock().Database(1, data).Build();
    vtest::WriteFile(folder_ / "nav.vlm", Text(file.Build()));
    update_.Load(folder_.Wide("nav.vlm"));
    context_.runMode = vm::RunModeUpdateFile;
    context_.updateFile = &update_;
    context_.filePath = folder_.Wide("nav.vlm");
  }

  // Shows the wizard and goes to its transfer page with the card of the
  // root selected.
  vm::TransferPage_t& Open(const fs::path& card)
  {
    return Open([&] { Select(card); });
  }

  // The same with the reader of the disk selected, whatever it holds.
  vm::TransferPage_t& OpenReader(const std::string& disk)
  {
    return Open([&] {
      auto* combo = qobject_cast<QComboBox*>(afx::AFX_GetDlgItem(&frame_->Sheet().SelectDrive(), 4102));
      combo->setCurrentIndex(combo->findData(QString::fromStdU16String(tree_.ReaderId(disk))));
      ASSERT_EQ(wtest::Selected(frame_->Sheet().SelectDrive()), tree_.ReaderId(disk));
    });
  }

  vm::TransferPage_t& Open(const std::function<void()>& select)
  {
    frame_ = std::make_unique<vm::WizardFrame_t>(context_);
    frame_->show();
    frame_->Sheet().next();
    select();
    frame_->Sheet().next();
    QApplication::processEvents();
    return frame_->Sheet().Transfer();
  }

  // Selects the card on the drive page, which must be the current one.
  void Select(const fs::path& card)
  {
    auto* combo = qobject_cast<QComboBox*>(afx::AFX_GetDlgItem(&frame_->Sheet().SelectDrive(), 4102));
    const QString wanted = QString::fromStdString(card.string());
    for (int i = 0; i < combo->count(); ++i)
      if (combo->itemText(i).contains("(" + wanted + ")")) combo->setCurrentIndex(i);
    ASSERT_TRUE(combo->currentText().contains("(" + wanted + ")")) << combo->currentText().toStdString();
  }

  // Whether the card added on the mount point holds the update's database
  // (compared here: a failure would print megabytes).
  bool Holds(const fs::path& card)
  {
    return vtest::ReadFile(tree_.Content(card) / "ldr_sys/avtn_db.bin") == Text(vtest::WithTrailer(database_));
  }

  QAbstractButton& Button(int id) { return wtest::Button(*frame_, id); }

  // The next message box, a warning, is closed with OK once its text is
  // kept in shown.
  static void TakeWarning(QString& shown)
  {
    vtest::WhenModal([&shown](QWidget& modal) {
      auto* box = qobject_cast<QMessageBox*>(&modal);
      ASSERT_NE(box, nullptr);
      shown = box->text();
      EXPECT_EQ(box->icon(), QMessageBox::Warning);
      vtest::Button(modal, 1).click();
    });
  }
  QString Line(int id) { return wtest::Text(frame_->Sheet().Transfer(), id); }

  // The page's own clock starts a moment after the test's, and both count
  // whole milliseconds: a little more than the double-click interval is
  // surely past it.
  static void PassStopGuard(const QElapsedTimer& since)
  {
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    ASSERT_TRUE(PumpUntil([&] { return since.hasExpired(interval + 20); }));
  }

  // The status line a stop leaves, as a screen reader reads it.
  QString Status(vm::TransferPage_t& page)
  {
    QWidget* status = afx::AFX_GetDlgItem(&page, 1012);
    if (!status->isVisible()) return {};
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(status);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
  }

  // Presses the transfer button once the press before it is past the
  // double-click interval: a press of its own.
  void PressTransfer()
  {
    if (lastPress_.isValid()) PassStopGuard(lastPress_);
    lastPress_.start();
    Button(1010).click();
  }

  // Presses "Program Device" and waits until the page is idle again.
  void Program(vm::TransferPage_t& page)
  {
    PressTransfer();
    EXPECT_EQ(Button(1010).text(), "&Stop Transfer");
    EXPECT_FALSE(Button(vm::IdBackButton).isEnabled());
    EXPECT_FALSE(Button(vm::IdFinishButton).isEnabled());
    EXPECT_TRUE(Button(vm::IdCancelButton).isEnabled());
    EXPECT_TRUE(PumpUntil([&] { return !page.Running(); }));
  }

  void ExpectIdle(bool done)
  {
    EXPECT_EQ(Button(1010).text(), "&Program Device");
    EXPECT_TRUE(Button(vm::IdBackButton).isEnabled());
    EXPECT_EQ(Button(vm::IdFinishButton).isEnabled(), done);
    EXPECT_EQ(frame_->Sheet().Done(), done);
  }

  QElapsedTimer lastPress_;
  // The worker's calls come through Qt's loop, as in the program.
  afx::MessagePump_t pump_;
  vtest::TempFolder folder_;
  wtest::DriveTree tree_{folder_.Path()};
  vm::WizardContext_t context_;
  avn::VlmsDatabase_t update_;
  Bytes database_;
  std::unique_ptr<vm::WizardFrame_t> frame_;
};

TEST_F(Transfer, CardAfterCardAndOnTheDriveChosenLast)
{
  UseUpdate(Bytes(3 << 20, 'n'));
  const fs::path first = tree_.AddCard("sdb", "8:16", "FIRST");
  const fs::path second = tree_.AddCard("sdc", "8:32", "SECOND");
  auto& page = Open(first);
  ExpectIdle(false);
  EXPECT_TRUE(page.Dialog().isHidden());

  Program(page);
  ExpectIdle(true);
  EXPECT_TRUE(page.Dialog().isVisible()) << "the completion texts stay";
  EXPECT_EQ(Line(5881), "Update Complete");
  EXPECT_EQ(Line(5882), "The update was successful.");
  EXPECT_TRUE(Holds(first));

  // The same card again, taken out and put back: a new worker, and the
  // first line starts over.
  tree_.MountAgain(first);
  PressTransfer();
  EXPECT_EQ(Line(5881), "Transferring Data");
  EXPECT_TRUE(PumpUntil([&] { return !page.Running(); }));
  ExpectIdle(true);

  // Back to the drive page for another card.
  Button(vm::IdBackButton).click();
  QApplication::processEvents();
  Select(second);
  Button(vm::IdNextButton).click();
  QApplication::processEvents();
  EXPECT_TRUE(page.Dialog().isHidden()) << "a page shown anew starts clean";
  Program(page);
  EXPECT_TRUE(Holds(second));

  Button(vm::IdFinishButton).click();
  EXPECT_EQ(frame_->result(), QDialog::Accepted);
}

// Each transfer the page runs leaves its record in the card history; a
// history that cannot be kept is said in the status line, and the card is
// programmed all the same.
TEST_F(Transfer, EveryTransferLeavesItsRecord)
{
  UseUpdate(Bytes(1 << 20, 'n'));
  const fs::path card = tree_.AddCard("sdb", "8:16", "FIRST");
  auto& page = Open(card);
  Program(page);
  EXPECT_TRUE(Holds(card));
  his::Store_t store(his::Store_t::DefaultPath());
  const auto records = store.List({});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].outcome, his::Outcome_t::Complete);
  EXPECT_TRUE(records[0].verified);
  EXPECT_EQ(records[0].card.label, "FIRST");
  EXPECT_EQ(records[0].card.device, "/dev/sdb1");
  EXPECT_TRUE(records[0].card.reader.ends_with(" (sdb)")) << records[0].card.reader;
  EXPECT_EQ(Status(page), "");

  const std::string kept = std::getenv("XDG_DATA_HOME");
  vtest::WriteFile(folder_ / "not-a-folder", "x");
  ::setenv("XDG_DATA_HOME", (folder_ / "not-a-folder").c_str(), 1);
  tree_.MountAgain(card);
  Program(page);
  ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
  EXPECT_TRUE(Holds(card));
  EXPECT_TRUE(Status(page).startsWith("The record of this card could not be kept: ")) << Status(page).toStdString();
  EXPECT_EQ(store.List({}).size(), 1u);
}

TEST_F(Transfer, AFailureShowsItsBoxThenTheIdlePage)
{
  vtest::SmallVolume small(65536);
  VTEST_REQUIRE_MOUNTED(small);
  tree_.AddCard("sdb", "8:16", "SMALL", small.Path());
  const fs::path card = tree_.AddCard("sdc", "8:32", "CARD");
  Bytes damaged = vtest::WithTrailer(Bytes(3000, 'd'));
  damaged[10] ^= 1;
  struct Case {
    const char* name;
    Bytes region;
    fs::path card;
    QString message;
  };
  const Case cases[] = {
      // 100 000 bytes and the folder ldr_sys/, in blocks of 4 KiB.
      {"card too small", vtest::RegionBlock().Database(1, Bytes(100000, 'a')).Build(), small.Path(),
       "The data card does not have enough free space to complete the transfer successfully.  The data being "
       "transferred is 104 KB, but the card's free space is 64 KB."},
      {"damaged database", vtest::RegionBlock().Database(1, Bytes(10, 'a')).DatabaseAsIs(33, damaged).Build(), card,
       "The aviation database update file you are attempting to write to your storage device appears to be "
       "corrupted.  Please return to Telvan's website"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vtest::UpdateFile file;
    file.region = c.region;
    vtest::WriteFile(folder_ / "nav.vlm", Text(file.Build()));
    update_.Load(folder_.Wide("nav.vlm"));
    context_.updateFile = &update_;
    auto& page = Open(c.card);
    QString shown;
    TakeWarning(shown);
    Program(page);
    EXPECT_TRUE(shown.startsWith(c.message)) << shown.toStdString();
    ExpectIdle(false);
    EXPECT_TRUE(page.Dialog().isHidden());
    EXPECT_FALSE(fs::exists(tree_.Content(c.card) / "ldr_sys"));
  }
}

// A card that takes its time: 4 MB/s with the writeback cache, as a slow
// SD card in a USB reader.
class SlowCard : public Transfer {
 protected:
  void SetUp() override
  {
    Transfer::SetUp();
    if (!slow_.Mounted()) return;
    tree_.AddCard("sdd", "8:48", "SLOW", slow_.Root());
    UseUpdate(Bytes(24 << 20, 's'));
  }

  // Starts the transfer onto the slow card and waits until it writes there,
  // and until a click on the button stops it.
  void StartWriting(vm::TransferPage_t& page)
  {
    QElapsedTimer since;
    since.start();
    PressTransfer();
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(slow_.Backing() / "ldr_sys/avtn_db.bin.velmora-new"); }));
    EXPECT_TRUE(page.Running());
    PassStopGuard(since);
  }

  // What a stopped transfer must leave: the card as it was (empty), no
  // temporary copy, no worker.
  void ExpectNothingLeft(vm::TransferPage_t& page, std::size_t copiesBefore)
  {
    EXPECT_FALSE(page.Dialog().HasWorker()) << "the worker ended before the page went idle";
    EXPECT_EQ(vtest::FilesBelow(slow_.Backing()), std::vector<std::string>{});
    EXPECT_EQ(TemporaryCopies(), copiesBefore);
  }

  vtest::FaultCard slow_{{.rate = 4 << 20}};
};

TEST_F(SlowCard, StopHidesTheDialogAtOnceAndLeavesNothing)
{
  VTEST_REQUIRE_MOUNTED(slow_);
  auto& page = Open(slow_.Root());
  const std::size_t copies = TemporaryCopies();
  StartWriting(page);
  EXPECT_TRUE(page.Dialog().isVisible());
  PressTransfer();
  EXPECT_FALSE(page.Running());
  EXPECT_TRUE(page.Dialog().isHidden());
  EXPECT_EQ(Status(page), "Transfer stopped.");
  ExpectIdle(false);
  ExpectNothingLeft(page, copies);
}

// A double click is one press: on "Program Device" it starts the transfer
// and keeps it; on "Stop Transfer" it stops it and starts none. A press past
// the double-click interval of the one before it is a press of its own.
TEST_F(SlowCard, ADoubleClickIsOnePress)
{
  VTEST_REQUIRE_MOUNTED(slow_);
  auto& page = Open(slow_.Root());
  const std::size_t copies = TemporaryCopies();
  // Two presses 120 ms apart, once the last one is past the interval.
  const auto doubleClick = [&] {
    PressTransfer();
    ASSERT_TRUE(PumpUntil([&] { return lastPress_.hasExpired(120); }, 1000));
    lastPress_.start();
    Button(1010).click();
  };
  doubleClick();
  EXPECT_TRUE(page.Running());
  EXPECT_EQ(Button(1010).text(), "&Stop Transfer");
  EXPECT_EQ(Status(page), "");
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(slow_.Backing() / "ldr_sys/avtn_db.bin.velmora-new"); }));
  doubleClick();
  EXPECT_FALSE(page.Running());
  EXPECT_EQ(Status(page), "Transfer stopped.");
  ExpectNothingLeft(page, copies);
  PressTransfer();
  EXPECT_TRUE(page.Running());
  EXPECT_EQ(Status(page), "");
  PressTransfer();
  EXPECT_FALSE(page.Running());
}

// Mouse presses count by the time the user made them. While a stop waits
// for its worker, the second press of a double click waits in the queue and
// is handled long after the first: it is still the rest of the double click.
TEST_F(SlowCard, ALateSecondClickIsStillPartOfTheDoubleClick)
{
  VTEST_REQUIRE_MOUNTED(slow_);
  auto& page = Open(slow_.Root());
  const auto interval = static_cast<ulong>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  QAbstractButton& button = Button(1010);
  const auto click = [&](ulong time) {
    const QPointF centre = QRectF(button.rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, centre, button.mapToGlobal(centre), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      event.setTimestamp(type == QEvent::MouseButtonPress ? time : time + 20);
      QApplication::sendEvent(&button, &event);
    }
  };
  const auto later = [&] { ASSERT_FALSE(PumpUntil([] { return false; }, static_cast<int>(interval) + 200)); };
  ulong time = 100000;
  click(time);
  ASSERT_TRUE(page.Running());
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(slow_.Backing() / "ldr_sys/avtn_db.bin.velmora-new"); }));
  later();
  click(time += 120);
  EXPECT_TRUE(page.Running()) << "the rest of the double click that started it";
  later();
  click(time += interval + 50);
  EXPECT_FALSE(page.Running());
  EXPECT_EQ(Status(page), "Transfer stopped.");
  later();
  click(time += 120);
  EXPECT_FALSE(page.Running()) << "the rest of the double click that stopped it";
  click(time += interval + 50);
  EXPECT_TRUE(page.Running());
  later();
  click(time += interval + 50);
  EXPECT_FALSE(page.Running());
}

TEST_F(SlowCard, CancelOrClosingStopsTheTransferAndEndsWithTheResultSoFar)
{
  VTEST_REQUIRE_MOUNTED(slow_);
  const fs::path quick = tree_.AddCard("sdb", "8:16", "QUICK");
  struct Case {
    bool earlierSuccess;
    bool close;
    int result;
  };
  for (const Case& c : {Case{false, false, vm::WizardSheet_t::Cancelled}, Case{true, false, QDialog::Accepted},
                        Case{false, true, vm::WizardSheet_t::Cancelled}}) {
    SCOPED_TRACE(testing::Message() << c.earlierSuccess << c.close);
    auto& page = Open(c.earlierSuccess ? quick : slow_.Root());
    if (c.earlierSuccess) {
      Program(page);
      ASSERT_TRUE(frame_->Sheet().Done());
      Button(vm::IdBackButton).click();
      QApplication::processEvents();
      Select(slow_.Root());
      Button(vm::IdNextButton).click();
      QApplication::processEvents();
    }
    const std::size_t copies = TemporaryCopies();
    StartWriting(page);
    // The frame passes a close to the page as 0x8012, the sheet's Cancel
    // goes to the page itself.
    if (c.close)
      frame_->close();
    else
      Button(vm::IdCancelButton).click();
    EXPECT_FALSE(frame_->isVisible());
    EXPECT_EQ(frame_->result(), c.result);
    ExpectNothingLeft(page, copies);
  }
}

// A card whose renames take their time: the transfer stays a while past its
// commit point, where every new file is ready and the card synced. It holds
// an older update.
class CommittingCard : public Transfer {
 protected:
  void SetUp() override
  {
    Transfer::SetUp();
    UseUpdate(Bytes(4096, 'n'));
  }

  void Insert(vtest::FaultCard& card, const std::string& disk, const std::string& number)
  {
    vtest::WriteFile(card.Root() / "ldr_sys/avtn_db.bin", "older update");
    tree_.AddCard(disk, number, "SLOWDIR", card.Root());
  }

  // Starts the transfer and waits until it is past its commit point.
  void StartCommitting(vm::TransferPage_t& page)
  {
    PressTransfer();
    ASSERT_TRUE(PumpUntil([&] { return !Button(1010).isEnabled(); }));
    EXPECT_TRUE(page.Running());
    EXPECT_EQ(Button(1010).text(), "&Stop Transfer");
  }
};

// Past the commit point nothing can keep the card as it was: "Stop
// Transfer" is disabled until the card is complete, then the page is idle
// and done, the button enabled again.
TEST_F(CommittingCard, StopIsDisabledWhileTheCardTakesTheUpdate)
{
  vtest::FaultCard card({.renameDelay = 600});
  VTEST_REQUIRE_MOUNTED(card);
  Insert(card, "sde", "8:64");
  auto& page = Open(card.Root());
  StartCommitting(page);
  ASSERT_TRUE(PumpUntil([&] { return !page.Running(); }));
  ExpectIdle(true);
  // The worker lets go last, after its completion.
  EXPECT_TRUE(PumpUntil([&] { return Button(1010).isEnabled(); }));
  EXPECT_EQ(Line(5881), "Update Complete");
  EXPECT_EQ(vtest::ReadFile(card.Backing() / "ldr_sys/avtn_db.bin"), Text(vtest::WithTrailer(database_)));
}

// Cancel or a close past the commit point waits for the card to be
// complete, and the wizard ends as after a success.
class CommittingCardCancelled : public CommittingCard, public testing::WithParamInterface<bool> {};

TEST_P(CommittingCardCancelled, WaitsForTheCardToTakeTheUpdate)
{
  const bool close = GetParam();
  vtest::FaultCard card({.renameDelay = 600});
  VTEST_REQUIRE_MOUNTED(card);
  Insert(card, "sde", "8:64");
  Open(card.Root());
  StartCommitting(frame_->Sheet().Transfer());
  if (close)
    frame_->close();
  else
    Button(vm::IdCancelButton).click();
  EXPECT_FALSE(frame_->isVisible());
  EXPECT_EQ(frame_->result(), QDialog::Accepted);
  EXPECT_EQ(vtest::ReadFile(card.Backing() / "ldr_sys/avtn_db.bin"), Text(vtest::WithTrailer(database_)));
  EXPECT_TRUE(avn::AVN_LeftoverNames(glo::GLO_FileNameToWide(card.Backing().string())).empty());
}

INSTANTIATE_TEST_SUITE_P(CancelOrClose, CommittingCardCancelled, testing::Bool());

// Stop while a card of the wait is written: the card is left as it was,
// and the wait is over.
TEST_F(SlowCard, StopEndsTheWaitWhileACardIsWritten)
{
  VTEST_REQUIRE_MOUNTED(slow_);
  auto& page = Open(slow_.Root());
  tree_.TakeOut(slow_.Root());
  const std::size_t copies = TemporaryCopies();
  wtest::Button(page, 1011).click();
  QElapsedTimer since;
  since.start();
  PressTransfer();
  ASSERT_TRUE(page.Waiting());
  tree_.Insert("sdd", "SLOW", slow_.Root());
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(slow_.Backing() / "ldr_sys/avtn_db.bin.velmora-new"); }));
  PassStopGuard(since);
  PressTransfer();
  EXPECT_FALSE(page.Waiting());
  EXPECT_FALSE(page.Running());
  ExpectIdle(false);
  EXPECT_TRUE(page.Dialog().isHidden());
  EXPECT_EQ(Status(page), "Transfer stopped.");
  ExpectNothingLeft(page, copies);
}

TEST_F(Transfer, AConfigurationCardWithItsScript)
{
  const fs::path card = tree_.AddCard("sdb", "8:16", "CFG");
  vtest::WriteFile(folder_ / "card.ini", "[avionics]\nunit=7\n");
  vtest::WriteFile(folder_ / "prepare.sh", "echo prepared > \"$1/prepared.txt\"\n");
  context_.runMode = vm::RunModeConfiguration;
  context_.filePath = folder_.Wide("card.ini");
  context_.batchScriptPath = folder_.Wide("prepare.sh");
  auto& page = Open(card);
  EXPECT_EQ(wtest::Text(page, 1008).left(60), "Ensure that you have the proper SD card inserted into the se");
  Program(page);
  ExpectIdle(true);
  EXPECT_EQ(Line(5881), "Update Complete");
  EXPECT_EQ(vtest::ReadFile(tree_.Content(card) / "prepared.txt"), "prepared\n");
  EXPECT_EQ(vtest::ReadFile(tree_.Content(card) / "cfg/card.ini"), "[avionics]\nunit=7\n");

  // A script that fails: its box, then the idle page; the card keeps what
  // the first run gave it.
  tree_.MountAgain(card);
  vtest::WriteFile(folder_ / "prepare.sh", "exit 3\n");
  QString shown;
  vtest::WhenModal([&](QWidget& modal) {
    shown = qobject_cast<QMessageBox*>(&modal)->text();
    vtest::Button(modal, 1).click();
  });
  Program(page);
  EXPECT_EQ(shown,
            "Velmora encountered a problem with the batch script provided to initialize the card.\n\nExit status of "
            "the script: 3.");
  ExpectIdle(true);
  EXPECT_TRUE(page.Dialog().isHidden());
}

TEST_F(Transfer, CancelWhileTheScriptsChildrenRunEndsTheirWholeTree)
{
  const fs::path card = tree_.AddCard("sdb", "8:16", "CFG");
  vtest::WriteFile(folder_ / "card.ini", "[avionics]\n");
  const fs::path pids = folder_ / "pids";
  vtest::WriteFile(folder_ / "prepare.sh", "sh -c 'sleep 120 & echo $! >> " + pids.string() + "; wait' &\necho $! >> " +
                                               pids.string() + "\necho $$ >> " + pids.string() + "\nwait\n");
  context_.runMode = vm::RunModeConfiguration;
  context_.filePath = folder_.Wide("card.ini");
  context_.batchScriptPath = folder_.Wide("prepare.sh");
  auto& page = Open(card);
  PressTransfer();
  ASSERT_TRUE(PumpUntil([&] {
    const std::string text = vtest::ReadFile(pids);
    return std::count(text.begin(), text.end(), '\n') == 3;
  }));
  EXPECT_EQ(page.Dialog().Indefinite().isVisible(), true) << "a script shows no percentage";
  Button(vm::IdCancelButton).click();
  EXPECT_EQ(frame_->result(), vm::WizardSheet_t::Cancelled);
  std::istringstream lines(vtest::ReadFile(pids));
  for (pid_t pid = 0; lines >> pid;) {
    // Ended, and reaped by whoever was its parent.
    EXPECT_TRUE(PumpUntil([pid] { return kill(pid, 0) != 0; }, 5000)) << pid;
  }
  EXPECT_FALSE(fs::exists(tree_.Content(card) / "cfg"));
}

// The card of a transfer is looked up in its reader when the transfer
// starts: a reader found empty is the reader's message, and nothing is
// written anywhere, not even into the folder a card left behind.
TEST_F(Transfer, AnEmptyReaderIsItsMessageAndNothingIsWritten)
{
  UseUpdate(Bytes(1 << 20, 'e'));
  struct Case {
    const char* what;
    const char* disk;
    const char* deviceNumber;
    bool programmedBefore;
    bool stillListed;
  };
  const Case cases[] = {
      {"never a card", "sdb", "8:16", false, false},
      {"the card programmed taken out", "sdc", "8:32", true, false},
      {"taken out, its folder still in the mount table", "sdd", "8:48", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path card;
    if (c.programmedBefore)
      card = tree_.AddCard(c.disk, c.deviceNumber, std::string("CARD-") + c.disk);
    else
      tree_.AddReader(c.disk, c.deviceNumber);
    auto& page = OpenReader(c.disk);
    if (c.programmedBefore) {
      Program(page);
      ASSERT_TRUE(frame_->Sheet().Done());
      tree_.TakeOut(card, c.stillListed);
    }
    QString shown;
    TakeWarning(shown);
    Program(page);
    EXPECT_EQ(shown, QString("There is no storage card in /dev/") + c.disk +
                         ".  Insert a card and click \"Program Device\" again.");
    ExpectIdle(c.programmedBefore);
    EXPECT_TRUE(page.Dialog().isHidden());
    if (c.programmedBefore) {
      EXPECT_TRUE(fs::is_empty(card)) << "the bare folder stays bare";
    }
  }
}

// While a transfer's box is open, the worker waits inside it: nothing behind
// the box that cannot act does, not even through the accessibility bus, and
// Cancel or a close answers the box first, then ends the wizard.
TEST_F(Transfer, NothingBehindABoxActs)
{
  UseUpdate(Bytes(1 << 20, 'e'));
  enum class Then { Ok, Cancel, Close };
  const struct {
    Then then;
    const char* disk;
    const char* deviceNumber;
  } cases[] = {{Then::Ok, "sdb", "8:16"}, {Then::Cancel, "sdc", "8:32"}, {Then::Close, "sdd", "8:48"}};
  for (const auto& [then, disk, deviceNumber] : cases) {
    SCOPED_TRACE(disk);
    tree_.AddReader(disk, deviceNumber);
    auto& page = OpenReader(disk);
    bool seen = false;
    vtest::WhenModal([&](QWidget& box) {
      seen = true;
      for (const int id : {1010, static_cast<int>(vm::IdBackButton), static_cast<int>(vm::IdFinishButton)}) {
        QAbstractButton& button = id == 1010 ? Button(1010) : Button(id);
        EXPECT_FALSE(button.isEnabled()) << id;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_TRUE(accessible->state().disabled) << id;
        // What a screen reader's press does.
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      }
      EXPECT_TRUE(page.Running());
      EXPECT_TRUE(Button(vm::IdCancelButton).isEnabled());
      if (then == Then::Ok)
        vtest::Button(box, 1).click();
      else if (then == Then::Cancel)
        Button(vm::IdCancelButton).click();
      else
        frame_->close();
    });
    PressTransfer();
    ASSERT_TRUE(PumpUntil([&] { return seen && !page.Running(); }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    if (then == Then::Ok) {
      ExpectIdle(false);
      EXPECT_TRUE(Button(1010).isEnabled());
    } else {
      EXPECT_TRUE(PumpUntil([&] { return !frame_->isVisible(); }));
      EXPECT_EQ(frame_->result(), vm::WizardSheet_t::Cancelled);
    }
  }
}

// Card after card in one reader, as the page tells the user to: the next
// card is found wherever the desktop mounted it, with no step back.
TEST_F(Transfer, TheNextCardInTheSameReaderAtAnotherMountPoint)
{
  UseUpdate(Bytes(1 << 20, 'x'));
  const fs::path first = tree_.AddCard("sdb", "8:16", "FIRST");
  auto& page = Open(first);
  Program(page);
  ExpectIdle(true);
  EXPECT_FALSE(win::WIN_IsMountRoot(first.string())) << "unmounted after its transfer";

  tree_.TakeOut(first);
  const fs::path second = tree_.Insert("sdb", "SECOND");
  Program(page);
  ExpectIdle(true);
  EXPECT_EQ(Line(5881), "Update Complete");
  EXPECT_TRUE(Holds(second));
  EXPECT_FALSE(win::WIN_IsMountRoot(second.string())) << "unmounted after its transfer";
  EXPECT_TRUE(fs::is_empty(first)) << "the first card's folder stays bare";
}

// "Program each card when it is inserted": a wait for cards in the reader
// chosen, each programmed as it comes, until the user stops.
TEST_F(Transfer, EachCardInsertedIsProgrammedUntilStop)
{
  vtest::SmallVolume small(65536);
  VTEST_REQUIRE_MOUNTED(small);
  UseUpdate(Bytes(1 << 20, 'w'));
  const fs::path atPress = tree_.AddCard("sdb", "8:16", "ATPRESS");
  auto& page = Open(atPress);
  QAbstractButton& eachCard = wtest::Button(page, 1011);
  auto* status = qobject_cast<QLabel*>(afx::AFX_GetDlgItem(&page, 1012));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(eachCard.text(), "Program &each card when it is inserted");
  EXPECT_FALSE(status->isVisible());
  const QString waiting = "Waiting for a storage card in /dev/sdb...";
  const auto programmed = [&](int count) {
    return QString::number(count) +
           " card(s) programmed.  Insert the next card, or click \"Stop Transfer\" when you are done.\n" + waiting;
  };

  // A card programmed first as usual, then put back and mounted again.
  Program(page);
  ExpectIdle(true);
  tree_.MountAgain(atPress);

  eachCard.click();
  QElapsedTimer since;
  since.start();
  PressTransfer();
  EXPECT_TRUE(page.Waiting());
  EXPECT_EQ(Button(1010).text(), "&Stop Transfer");
  EXPECT_FALSE(eachCard.isEnabled());
  EXPECT_FALSE(Button(vm::IdBackButton).isEnabled());
  EXPECT_FALSE(Button(vm::IdFinishButton).isEnabled());
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(status->text(), waiting);
  EXPECT_TRUE(page.Dialog().isHidden()) << "no completion texts of the card before the wait";
  // The card in the reader at the press is not one to program: it would be
  // unmounted after.
  page.OnDrivesChanged();
  EXPECT_TRUE(page.Dialog().isHidden());
  EXPECT_TRUE(win::WIN_IsMountRoot(atPress.string()));
  tree_.TakeOut(atPress);
  // Each card out of the reader is seen out, as the watch would see it.
  page.OnDrivesChanged();

  // The count shown once the card is programmed, and still the wait.
  const auto expectProgrammed = [&](int count, const fs::path& card) {
    EXPECT_EQ(status->text(), programmed(count));
    EXPECT_TRUE(Holds(card));
    EXPECT_EQ(Line(5881), "Update Complete");
    EXPECT_TRUE(page.Running());
    EXPECT_EQ(Button(1010).text(), "&Stop Transfer");
    EXPECT_FALSE(Button(vm::IdFinishButton).isEnabled());
    EXPECT_FALSE(Button(vm::IdBackButton).isEnabled());
  };
  const auto counted = [&](int count) { return PumpUntil([&] { return status->text() == programmed(count); }); };

  const fs::path one = tree_.Insert("sdb", "ONE");
  EXPECT_TRUE(counted(1)) << status->text().toStdString();
  expectProgrammed(1, one);
  tree_.TakeOut(one);
  page.OnDrivesChanged();

  // A card too small: its message, and the wait goes on. The user swaps it
  // for the next card before closing the message: that card is new.
  QString shown;
  fs::path two;
  vtest::WhenModal([&](QWidget& modal) {
    shown = qobject_cast<QMessageBox*>(&modal)->text();
    tree_.TakeOut(small.Path());
    page.OnDrivesChanged();
    two = tree_.Insert("sdb", "TWO");
    page.OnDrivesChanged();
    vtest::Button(modal, 1).click();
  });
  tree_.Insert("sdb", "SMALL", small.Path());
  EXPECT_TRUE(PumpUntil([&] { return status->text() == programmed(2); })) << status->text().toStdString();
  EXPECT_TRUE(shown.startsWith("The data card does not have enough free space")) << shown.toStdString();
  expectProgrammed(2, two);
  EXPECT_TRUE(frame_->Sheet().Done());

  PassStopGuard(since);
  PressTransfer();
  EXPECT_FALSE(page.Waiting());
  EXPECT_FALSE(page.Running());
  EXPECT_EQ(Status(page), "Transfer stopped.");
  ExpectIdle(true);
  EXPECT_TRUE(eachCard.isEnabled());
  EXPECT_TRUE(eachCard.isChecked());
  EXPECT_TRUE(page.Dialog().isHidden());
  // The wait is over: a card now is not programmed until the button is pressed.
  const fs::path after = tree_.Insert("sdb", "AFTER");
  page.OnDrivesChanged();
  EXPECT_FALSE(page.Running());
  EXPECT_FALSE(fs::exists(tree_.Content(after) / "ldr_sys"));
}

}  // namespace
