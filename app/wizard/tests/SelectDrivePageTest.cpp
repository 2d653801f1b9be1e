/*
 * Checks the wizard's drive page against a fake machine tree. The DrivePage fixture shows the
 * wizard in configuration mode, takes the disks it lists from a wtest::DriveTree, and moves one
 * page on to the drive page. Tests add readers and cards to the tree, read the combo box 4102
 * through Listed, and compare its entries with ones built by Display, checking which reader is
 * selected and when Next is enabled. Some changes are picked up by the Find Drive button and
 * others by the page's live list, which the tests wait for with PumpUntil.
 */
#include "SelectDrivePage.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <filesystem>
#include <functional>

#include "AFX_DlgItem.h"
#include "AFX_Text.h"
#include "GLO_Text.h"
#include "TempFolder.h"
#include "Unavailable.h"
#include "WIN_ResourceString.h"
#include "WizardFrame.h"
#include "WizardTestSupport.h"

namespace {

class DrivePage : public ::testing::Test {
 protected:
  vm::SelectDrivePage_t& Show()
  {
    // Configuration mode needs no update file; the drives come from the fake tree, and udisks is
    // not used to dismount.
    context_.runMode = vm::RunModeConfiguration;
    context_.dismountSources.drives = tree_.Sources();
    context_.dismountSources.udisks = false;
    // frame_ owns the wizard, so the returned page lives until the fixture ends; next() leaves the
    // first page, and processEvents lets the drive page fill its list before it is read.
    frame_ = std::make_unique<vm::WizardFrame_t>(context_);
    frame_->show();
    frame_->Sheet().next();
    QApplication::processEvents();
    return frame_->Sheet().SelectDrive();
  }

  QStringList Listed(const vm::SelectDrivePage_t& page)
  {
    auto* combo = qobject_cast<QComboBox*>(afx::AFX_GetDlgItem(&page, 4102));
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
  }

  // The entry of a mounted card: its label, then its mount point in brackets.
  QString Display(const std::string& label, const std::filesystem::path& root)
  {
    return QString::fromStdString(label + " (" + root.string() + ")");
  }

  vtest::TempFolder folder_;
  // Declared after folder_, so it is built from a folder that already exists.
  wtest::DriveTree tree_{folder_.Path()};
  vm::WizardContext_t context_;
  std::unique_ptr<vm::WizardFrame_t> frame_;
};

TEST_F(DrivePage, ListsTheReadersByTheirPlacesWithTheFirstSelected)
{
  VTEST_REQUIRE_MOUNTED(tree_);
  const auto nav = tree_.AddCard("sdb", "8:16", "NAV");
  const auto card = tree_.AddCard("sdc", "8:32", "CARD");
  tree_.AddFloppy();
  auto& page = Show();
  // Only the two card readers are listed, in disk order; the floppy is left out, and the first
  // entry is selected.
  EXPECT_EQ(Listed(page), (QStringList{Display("NAV", nav), Display("CARD", card)}));
  EXPECT_EQ(wtest::Selected(page), tree_.ReaderId("sdb"));
  EXPECT_EQ(wtest::Text(page, 4145), afx::AFX_ToQString(win::ResourceString_t(11814, GLO_HERE).Text()));
  EXPECT_EQ(qobject_cast<QGroupBox*>(afx::AFX_GetDlgItem(&page, 4144))->title(), "Storage Device");
  // A screen reader announces the list with what it is for.
  EXPECT_EQ(qobject_cast<QLabel*>(afx::AFX_GetDlgItem(&page, 4145))->buddy(), afx::AFX_GetDlgItem(&page, 4102));
  // The combo box sits two levels below the widget with id 4104.
  EXPECT_EQ(afx::AFX_GetCtrlId(afx::AFX_GetDlgItem(&page, 4102)->parentWidget()->parentWidget()), 4104);
}

TEST_F(DrivePage, ReadersWithoutAMountedCardAreListedInTheirPlaces)
{
  VTEST_REQUIRE_MOUNTED(tree_);
  tree_.AddUnmountedCard("sdb", "8:16", "DATA", "8:17");
  tree_.AddReader("sdc", "8:32");
  const auto nav = tree_.AddCard("sdd", "8:48", "NAV");
  // A tab or line end in a label would split or clip its line.
  tree_.AddUnmountedCard("sde", "8:64", "A\tB\nC", "8:65");
  auto& page = Show();
  // An unmounted card is named by its label and partition device, and an empty reader as No Card
  // with the disk's device; a tab or line end in a label is shown escaped as \t or \n.
  EXPECT_EQ(Listed(page),
            (QStringList{"DATA (/dev/sdb1)", "No Card (/dev/sdc)", Display("NAV", nav), "A\\tB\\nC (/dev/sde1)"}));
  EXPECT_EQ(wtest::Selected(page), tree_.ReaderId("sdb"));
  // An empty reader is a drive to choose like any other: its card comes later.
  auto* combo = qobject_cast<QComboBox*>(afx::AFX_GetDlgItem(&page, 4102));
  combo->setCurrentIndex(1);
  EXPECT_EQ(wtest::Selected(page), tree_.ReaderId("sdc"));
  EXPECT_TRUE(combo->isEnabled());
}

// No dead end: without a reader the page says what to do, and Next waits
// until the live list brings a reader, even one with no card in it.
TEST_F(DrivePage, WithoutAReaderThePageSaysSoAndNextWaitsForOne)
{
  auto& page = Show();
  QWidget* combo = afx::AFX_GetDlgItem(&page, 4102);
  QWidget* noReader = afx::AFX_GetDlgItem(&page, 4106);
  const QAbstractButton& next = wtest::Button(*frame_, vm::IdNextButton);
  EXPECT_TRUE(Listed(page).isEmpty());
  EXPECT_FALSE(combo->isEnabled());
  EXPECT_EQ(wtest::Selected(page), u"");
  // Next is given up to 2 s to turn disabled, and the reader added later up to 5 s to reach the
  // list.
  EXPECT_TRUE(vtest::PumpUntil([&] { return !next.isEnabled(); }, 2000));
  EXPECT_TRUE(noReader->isVisible());
  EXPECT_EQ(wtest::Text(page, 4106), afx::AFX_ToQString(win::ResourceString_t(2060, GLO_HERE).Text()));

  tree_.AddReader("sdc", "8:32");
  EXPECT_TRUE(vtest::PumpUntil([&] { return next.isEnabled(); }, 5000));
  EXPECT_EQ(Listed(page), QStringList{"No Card (/dev/sdc)"});
  EXPECT_EQ(wtest::Selected(page), tree_.ReaderId("sdc"));
  EXPECT_FALSE(noReader->isVisible());
}

TEST_F(DrivePage, FindDriveListsACardPluggedInAndKeepsTheSelectedReader)
{
  VTEST_REQUIRE_MOUNTED(tree_);
  const auto nav = tree_.AddCard("sdb", "8:16", "NAV");
  auto& page = Show();
  EXPECT_EQ(Listed(page), QStringList{Display("NAV", nav)});
  const auto card = tree_.AddCard("sdc", "8:32", "CARD");
  // Button 1006 is Find Drive: the list is read again at once, and the selection stays on sdb.
  wtest::Button(page, 1006).click();
  QApplication::processEvents();
  EXPECT_EQ(Listed(page), (QStringList{Display("NAV", nav), Display("CARD", card)}));
  EXPECT_EQ(wtest::Selected(page), tree_.ReaderId("sdb"));
  EXPECT_TRUE(afx::AFX_GetDlgItem(&page, 4102)->isEnabled());
  EXPECT_TRUE(wtest::Button(*frame_, vm::IdNextButton).isEnabled());
}

// Without "Find Drive": the list follows each card into and out of its
// reader, every reader keeps its place, and the reader chosen stays chosen.
TEST_F(DrivePage, TheListFollowsCardsInsertedAndTakenOutKeepingTheReader)
{
  VTEST_REQUIRE_MOUNTED(tree_);
  const auto nav = tree_.AddCard("sdb", "8:16", "NAV");
  tree_.AddReader("sdc", "8:32");
  auto& page = Show();
  auto* combo = qobject_cast<QComboBox*>(afx::AFX_GetDlgItem(&page, 4102));
  ASSERT_EQ(Listed(page), (QStringList{Display("NAV", nav), "No Card (/dev/sdc)"}));
  // Chooses the empty reader sdc, which must stay selected after every step.
  combo->setCurrentIndex(1);

  const auto card = tree_.Root() / "media" / "AAA";
  struct Step {
    const char* what;
    std::function<void()> change;
    QStringList listed;
  };
  const Step steps[] = {
      {"a card into the reader chosen",
       [&] { tree_.Insert("sdc", "AAA"); },
       {Display("NAV", nav), Display("AAA", card)}},
      {"the other reader's card taken out", [&] { tree_.TakeOut(nav); }, {"No Card (/dev/sdb)", Display("AAA", card)}},
      {"the chosen reader's card taken out",
       [&] { tree_.TakeOut(card); },
       {"No Card (/dev/sdb)", "No Card (/dev/sdc)"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // Each change is given up to 5 s to reach the list, and the list is printed if it never
    // matches.
    EXPECT_TRUE(vtest::PumpUntil([&] { return Listed(page) == step.listed; }, 5000))
        << Listed(page).join(", ").toStdString();
    EXPECT_EQ(wtest::Selected(page), tree_.ReaderId("sdc"));
  }
}

}  // namespace
