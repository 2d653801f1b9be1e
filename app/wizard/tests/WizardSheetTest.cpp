/*
 * Google Test cases that drive a WizardFrame_t through its Welcome, SelectDrive and Transfer pages
 * by clicks, key presses and direct next and back calls, then check which buttons are visible or
 * enabled, their texts, focus order, scrolling and sizes. Each test gets a fixture whose SetUp
 * writes an update file into a temporary folder, loads it, adds one card to a drive tree and fills
 * the wizard context from both. Show builds and shows a frame from that context, and Button and
 * Current read from whichever frame is held. Tests call Settle after each navigation step before
 * checking button state.
 */
#include "WizardSheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QtTest/QTest>

#include "AFX_DlgItem.h"
#include "AFX_Text.h"
#include "SelectDrivePage.h"
#include "TempFolder.h"
#include "TransferPage.h"
#include "Unavailable.h"
#include "WIN_ResourceString.h"
#include "WelcomePage.h"
#include "WizardFrame.h"
#include "WizardTestSupport.h"

namespace {

// A wizard shown over an update file and a machine with one card.
class Wizard : public ::testing::Test {
 protected:
  // The context keeps pointers into update_ and tree_; members are destroyed in reverse order, so
  // frame_ goes first and never outlives what its context points at.
  void SetUp() override
  {
    VTEST_REQUIRE_MOUNTED(tree_);
    wtest::WriteUpdateFile(folder_ / "nav.vlm");
    update_.Load(folder_.Wide("nav.vlm"));
    tree_.AddCard("sdb", "8:16", "CARD");
    context_.updateFile = &update_;
    context_.dismountSources.drives = tree_.Sources();
    context_.dismountSources.udisks = false;
  }

  // Replaces any earlier frame, so a loop that calls Show once per case gets a new frame built
  // from that case's context.
  vm::WizardFrame_t& Show()
  {
    frame_ = std::make_unique<vm::WizardFrame_t>(context_);
    frame_->show();
    Settle();
    return *frame_;
  }

  // Lets the queued button changes arrive.
  static void Settle() { QApplication::processEvents(); }

  // Valid only once frame_ holds a frame, through Show or by direct assignment.
  QAbstractButton& Button(int id) { return wtest::Button(*frame_, id); }
  QWizardPage* Current() { return frame_->Sheet().currentPage(); }

  vtest::TempFolder folder_;
  avn::VlmsDatabase_t update_;
  // Built from folder_'s path, which works because folder_ is declared, and so constructed,
  // earlier.
  wtest::DriveTree tree_{folder_.Path()};
  vm::WizardContext_t context_;
  std::unique_ptr<vm::WizardFrame_t> frame_;
};

// Back is hidden on Welcome, shown and enabled on SelectDrive, and hidden again after going back.
TEST_F(Wizard, BackIsHiddenOnlyOnTheFirstPage)
{
  auto& frame = Show();
  EXPECT_EQ(Current(), &frame.Sheet().Welcome());
  EXPECT_FALSE(Button(vm::IdBackButton).isVisible());
  EXPECT_TRUE(Button(vm::IdNextButton).isEnabled());
  Button(vm::IdNextButton).click();
  Settle();
  EXPECT_EQ(Current(), &frame.Sheet().SelectDrive());
  EXPECT_TRUE(Button(vm::IdBackButton).isVisible());
  EXPECT_TRUE(Button(vm::IdBackButton).isEnabled());
  Button(vm::IdBackButton).click();
  Settle();
  EXPECT_EQ(Current(), &frame.Sheet().Welcome());
  EXPECT_FALSE(Button(vm::IdBackButton).isVisible());
}

TEST_F(Wizard, TheTransferPageShowsItsInstructionsAndFinishOnlyAfterASuccess)
{
  struct Case {
    vm::RunMode_t runMode;
    std::uint32_t instructions;
  };
  // Each case pairs a run mode with the resource id of the instructions expected in control 1008;
  // both configuration modes expect 2030, and only update-file mode keeps an update file in the
  // context.
  for (const Case& c : {Case{vm::RunModeUpdateFile, 2001}, Case{vm::RunModeConfiguration, 2030},
                        Case{vm::RunModeConfigurationQza, 2030}}) {
    context_.runMode = c.runMode;
    context_.updateFile = c.runMode == vm::RunModeUpdateFile ? &update_ : nullptr;
    auto& frame = Show();
    // Two steps lead from Welcome through SelectDrive to Transfer.
    frame.Sheet().next();
    frame.Sheet().next();
    Settle();
    EXPECT_EQ(Current(), &frame.Sheet().Transfer());
    EXPECT_EQ(wtest::Text(frame, 1008), afx::AFX_ToQString(win::ResourceString_t(c.instructions, GLO_HERE).Text()));
    EXPECT_EQ(Button(1010).text(), "&Program Device");
    EXPECT_FALSE(Button(vm::IdNextButton).isVisible());
    EXPECT_TRUE(Button(vm::IdFinishButton).isVisible());
    EXPECT_FALSE(Button(vm::IdFinishButton).isEnabled());
    EXPECT_TRUE(Button(vm::IdBackButton).isEnabled());

    // SetDone is followed by leaving and re-entering the page, and only then is Finish expected to
    // be enabled and to accept the dialog.
    frame.Sheet().SetDone();
    frame.Sheet().back();
    frame.Sheet().next();
    Settle();
    EXPECT_TRUE(Button(vm::IdFinishButton).isEnabled());
    Button(vm::IdFinishButton).click();
    EXPECT_EQ(frame.result(), QDialog::Accepted);
  }
}

TEST_F(Wizard, TheWelcomePageOfAConfigurationCardGreetsOnly)
{
  context_.runMode = vm::RunModeConfiguration;
  context_.updateFile = nullptr;
  auto& frame = Show();
  EXPECT_EQ(wtest::Text(frame, 1011),
            afx::AFX_ToQString(win::ResourceString_t(2027, GLO_HERE).Format(u"Velmora", GLO_HERE)));
  // In configuration mode each of these controls must be empty; streaming the id names the failing
  // control.
  for (int id : {1035, 1036, 1037, 1003, 1005, 1007}) EXPECT_EQ(wtest::Text(frame, id), "") << id;
}

TEST_F(Wizard, EnterPressesTheFocusedButtonElseTheDefaultOne)
{
  auto& frame = Show();
  frame.Sheet().next();
  Settle();
  auto& page = frame.Sheet().SelectDrive();
  // Control 4102 is the drive list; the later cast to QComboBox relies on that.
  QWidget* combo = afx::AFX_GetDlgItem(&page, 4102);

  // Shift held: nothing special.
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Return, Qt::ShiftModifier);
  Settle();
  EXPECT_EQ(Current(), &page);

  // A button with the focus is pressed: Find Drive lists the new card.
  tree_.AddCard("sdc", "8:32", "AAA");
  QWidget* find = afx::AFX_GetDlgItem(&page, 1006);
  find->setFocus();
  QTest::keyClick(find, Qt::Key_Return);
  Settle();
  EXPECT_EQ(Current(), &page);
  EXPECT_EQ(qobject_cast<QComboBox*>(combo)->count(), 2);

  // The drive list is no button: Enter presses the default button, Next.
  combo->setFocus();
  // Key_Enter is used here and Key_Return elsewhere, so both keys are exercised.
  QTest::keyClick(combo, Qt::Key_Enter);
  Settle();
  EXPECT_EQ(Current(), &frame.Sheet().Transfer());

  // Finish is the default there, but disabled: Enter does nothing.
  frame.Sheet().Transfer().setFocus();
  // Focus sits on the page, not on a button, so the default button decides; the frame must stay
  // open on Transfer.
  QTest::keyClick(&frame.Sheet().Transfer(), Qt::Key_Return);
  Settle();
  EXPECT_EQ(Current(), &frame.Sheet().Transfer());
  EXPECT_TRUE(frame.isVisible());
}

TEST_F(Wizard, CancelAndClosingEndWithCancelUntilATransferSucceeded)
{
  struct Case {
    bool done;
    bool close;
    int result;
  };
  // Every combination of done and close is tried; both done cases expect 1, the value of
  // QDialog::Accepted, and both others expect 2.
  for (const Case& c : {Case{false, false, 2}, Case{false, true, 2}, Case{true, false, 1}, Case{true, true, 1}}) {
    // Not shown first, because exec shows it; the WhenModal callback then cancels or closes the
    // dialog while exec is running.
    frame_ = std::make_unique<vm::WizardFrame_t>(context_);
    auto& frame = *frame_;
    if (c.done) frame.Sheet().SetDone();
    wtest::WhenModal([&](QWidget&) {
      if (c.close)
        frame.close();
      else
        Button(vm::IdCancelButton).click();
    });
    EXPECT_EQ(frame.exec(), c.result) << c.done << c.close;
  }
}

TEST_F(Wizard, TheAboutBoxOpensFromItsButtonAndF1)
{
  auto& frame = Show();
  EXPECT_EQ(Button(vm::IdAboutButton).text(), "&About Velmora...");
  // The click path runs first, then F1; each pass must open a modal box titled About Velmora,
  // which the callback closes with its button 1.
  for (bool key : {false, true}) {
    QString caption;
    wtest::WhenModal([&](QWidget& about) {
      caption = about.windowTitle();
      wtest::Button(about, 1).click();
    });
    if (key) {
      // Shortcuts go to the active window.
      frame.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
      // Falls back to the frame itself when no child has focus.
      QTest::keyClick(frame.focusWidget() != nullptr ? frame.focusWidget() : &frame, Qt::Key_F1);
    } else {
      Button(vm::IdAboutButton).click();
    }
    EXPECT_EQ(caption, "About Velmora") << key;
  }
}

TEST_F(Wizard, EveryControlHasAName)
{
  auto& frame = Show();
  // Only buttons visible on the current page need a text; the id is streamed to name the failing
  // one.
  for (int page = 0; page < 3; ++page) {
    for (QAbstractButton* button : frame.findChildren<QAbstractButton*>())
      if (button->isVisible()) {
        EXPECT_FALSE(button->text().isEmpty()) << afx::AFX_GetCtrlId(button);
      }
    frame.Sheet().next();
    Settle();
  }
  auto* combo = afx::AFX_GetDlgItem(&frame.Sheet().SelectDrive(), 4102);
  // The label 4145 has the drive list as its buddy, so the label's mnemonic moves focus to the
  // list.
  EXPECT_EQ(qobject_cast<QLabel*>(afx::AFX_GetDlgItem(&frame.Sheet().SelectDrive(), 4145))->buddy(), combo);
}

TEST_F(Wizard, TabGoesThroughTheDrivePageInTheTemplatesOrder)
{
  auto& frame = Show();
  frame.Sheet().next();
  Settle();
  auto& page = frame.Sheet().SelectDrive();
  QWidget* combo = afx::AFX_GetDlgItem(&page, 4102);
  QWidget* find = afx::AFX_GetDlgItem(&page, 1006);
  // The chain order is checked directly first, then a real Tab, which needs the window to be
  // active.
  EXPECT_EQ(combo->nextInFocusChain(), find);
  combo->setFocus();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  QTest::keyClick(combo, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), find);
}

TEST_F(Wizard, TabStopsOnlyOnControls)
{
  auto& frame = Show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  for (int page = 0; page < 3; ++page) {
    Settle();
    std::vector<QWidget*> stops;
    // Twelve Tab presses per page collect the focus stops; every stop must be a button or a combo
    // box, so no other widget kind takes focus.
    for (int key = 0; key < 12; ++key) {
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr) << "page " << page;
      stops.push_back(focus);
      QTest::keyClick(focus, Qt::Key_Tab);
    }
    for (QWidget* stop : stops)
      EXPECT_TRUE(qobject_cast<QAbstractButton*>(stop) != nullptr || qobject_cast<QComboBox*>(stop) != nullptr)
          << "page " << page << ": " << stop->metaObject()->className();
    // No Settle here; the next pass settles first.
    frame.Sheet().next();
  }
}

TEST_F(Wizard, TheButtonsShrinkNoFurtherThanTheirTextsInTheFontOfTheMoment)
{
  auto& frame = Show();
  QFont larger = frame.Sheet().font();
  // Doubles the point size; each button's minimum width must then cover its text measured in the
  // new font, with the mnemonic ampersands removed because they are not drawn.
  larger.setPointSizeF(larger.pointSizeF() * 2);
  frame.Sheet().setFont(larger);
  Settle();
  for (int id : {vm::IdAboutButton, vm::IdNextButton, vm::IdCancelButton}) {
    QAbstractButton& button = Button(id);
    EXPECT_GE(button.minimumWidth(), button.fontMetrics().horizontalAdvance(button.text().remove(u'&'))) << id;
  }
}

TEST_F(Wizard, AControlThatTakesTheFocusIsScrolledIntoView)
{
  auto& frame = Show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  frame.Sheet().next();
  frame.Sheet().next();
  Settle();
  // At the smallest size the page must scroll; the assertion guards that premise before focus is
  // moved.
  frame.resize(frame.minimumSize());
  Settle();
  auto& page = frame.Sheet().Transfer();
  auto* area = page.findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  const auto shown = [area](QWidget* control) {
    return area->viewport()->rect().contains(QRect(control->mapTo(area->viewport(), QPoint(0, 0)), control->size()));
  };
  // The last control of the page, as Shift+Tab from the sheet's buttons or
  // its mnemonic would reach it.
  QWidget* eachCard = afx::AFX_GetDlgItem(&page, 1011);
  ASSERT_FALSE(shown(eachCard)) << "the smallest window shows the whole page";
  // The focus reasons stand for Shift+Tab and a mnemonic, and each control taking focus must end
  // up wholly inside the viewport.
  eachCard->setFocus(Qt::BacktabFocusReason);
  Settle();
  EXPECT_TRUE(shown(eachCard));
  QWidget* transfer = afx::AFX_GetDlgItem(&page, 1010);
  transfer->setFocus(Qt::ShortcutFocusReason);
  Settle();
  EXPECT_TRUE(shown(transfer));
}

TEST_F(Wizard, AtItsSmallestTheWindowFitsTheSmallestScreenWithEveryButtonWhole)
{
  // 800 x 600 at twice the scale.
  const QSize smallestScreen(400, 300);
  auto& frame = Show();
  const std::vector<int> buttons{vm::IdAboutButton, vm::IdBackButton, vm::IdNextButton, vm::IdFinishButton,
                                 vm::IdCancelButton};
  for (int page = 0; page < 3; ++page) {
    Settle();
    // The frame cannot go below either size, so the larger of each dimension counts: a minimum of
    // 300 by 200 with a hint of 350 by 180 gives 350 by 200.
    const QSize smallest = frame.minimumSize().expandedTo(frame.minimumSizeHint());
    EXPECT_LE(smallest.width(), smallestScreen.width()) << "page " << page;
    EXPECT_LE(smallest.height(), smallestScreen.height()) << "page " << page;
    frame.resize(smallest);
    Settle();
    for (int id : buttons) {
      QAbstractButton& button = Button(id);
      // Buttons hidden on this page, such as Back on Welcome, are skipped.
      if (!button.isVisible()) continue;
      const QRect place(button.mapTo(&frame, QPoint(0, 0)), button.size());
      EXPECT_TRUE(frame.rect().contains(place)) << "page " << page << ", button " << id;
      EXPECT_GE(button.width(), button.fontMetrics().horizontalAdvance(button.text().remove(u'&')))
          << "page " << page << ", button " << id;
    }
    // Resizes back to the size hint before stepping on, so the next page is measured starting from
    // that size.
    frame.resize(frame.sizeHint());
    frame.Sheet().next();
  }
}

}  // namespace
