/*
 * Tests AFX_MessageBox through Qt's event loop. A zero-delay timer is queued before the modal call
 * and fires inside the box's own loop; it reads the open box, then closes it with a button found
 * by its control id or with Escape. The call's return is then checked against that id. With the
 * process-wide gone flag set, no box may appear and the call answers at once; the flag is cleared
 * before that test ends so that later boxes show again.
 */
#include "AFX_MessageBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <vector>

#include "AFX_DlgItem.h"
#include "qt/QtTestApplication.h"

namespace {

// What the box showed, read by the test while it is open.
struct Seen {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::vector<int> buttons;
  int defaultButton = 0;
};

// Shows the box and, once it is open, reads it and lets act close it.
int ShowAndClose(std::uint32_t type, Seen& seen, const std::function<void(QMessageBox&)>& act)
{
  // The references stay valid because AFX_MessageBox does not return until act has closed the box.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* button : box->buttons()) seen.buttons.push_back(afx::AFX_GetCtrlId(button));
    // Sorted so the check does not rest on the order in which the box lists its buttons; each
    // table entry lists its ids in ascending order.
    std::sort(seen.buttons.begin(), seen.buttons.end());
    if (box->defaultButton() != nullptr) seen.defaultButton = afx::AFX_GetCtrlId(box->defaultButton());
    act(*box);
  });
  return afx::AFX_MessageBox(nullptr, u"Card full.", type, u"Velmora");
}

void Click(QMessageBox& box, int id)
{
  auto* button = qobject_cast<QAbstractButton*>(afx::AFX_GetDlgItem(&box, id));
  ASSERT_NE(button, nullptr);
  button->click();
}

TEST(MessageBox, TypeFlagsChooseButtonsIconAndDefault)
{
  struct Case {
    std::uint32_t type;
    std::vector<int> buttons;
    QMessageBox::Icon icon;
    int defaultButton;
  };
  // 0x223 reads as Yes No Cancel (3), the question icon (0x20) and the third button as default
  // (0x200). Of Yes, No and Cancel that makes Cancel the default, and the ids sort to 2, 6, 7.
  const Case cases[] = {
      {0x00, {afx::IdOk}, QMessageBox::NoIcon, afx::IdOk},
      {0x10, {afx::IdOk}, QMessageBox::Critical, afx::IdOk},
      {0x31, {afx::IdOk, afx::IdCancel}, QMessageBox::Warning, afx::IdOk},
      {0x102, {afx::IdAbort, afx::IdRetry, afx::IdIgnore}, QMessageBox::NoIcon, afx::IdRetry},
      {0x223, {afx::IdCancel, afx::IdYes, afx::IdNo}, QMessageBox::Question, afx::IdCancel},
      {0x144, {afx::IdYes, afx::IdNo}, QMessageBox::Information, afx::IdNo},
      {0x05, {afx::IdCancel, afx::IdRetry}, QMessageBox::NoIcon, afx::IdRetry},
      {0x06, {afx::IdCancel, afx::IdTryAgain, afx::IdContinue}, QMessageBox::NoIcon, afx::IdCancel},
      // A default beyond the buttons there are falls back to the first.
      {0x300, {afx::IdOk}, QMessageBox::NoIcon, afx::IdOk},
  };
  for (const auto& c : cases) {
    Seen seen;
    // Clicking the expected default both closes the box and shows that the call returns the id of
    // the button clicked.
    const int result = ShowAndClose(c.type, seen, [&](QMessageBox& box) { Click(box, c.defaultButton); });
    EXPECT_EQ(result, c.defaultButton) << c.type;
    EXPECT_EQ(seen.buttons, c.buttons) << c.type;
    EXPECT_EQ(seen.icon, c.icon) << c.type;
    EXPECT_EQ(seen.defaultButton, c.defaultButton) << c.type;
    EXPECT_EQ(seen.caption, "Velmora");
    EXPECT_EQ(seen.text, "Card full.");
  }
}

TEST(MessageBox, ReturnsTheIdOfTheButtonPressed)
{
  Seen seen;
  EXPECT_EQ(ShowAndClose(0x04, seen, [](QMessageBox& box) { Click(box, afx::IdNo); }), afx::IdNo);
  EXPECT_EQ(ShowAndClose(0x02, seen, [](QMessageBox& box) { Click(box, afx::IdIgnore); }), afx::IdIgnore);
}

TEST(MessageBox, EscapeAnswersCancelOrTheOnlyButton)
{
  const auto escape = [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); };
  Seen seen;
  EXPECT_EQ(ShowAndClose(0x01, seen, escape), afx::IdCancel);
  EXPECT_EQ(ShowAndClose(0x00, seen, escape), afx::IdOk);
}

// With the display gone no box shows (a box shown would never be closed):
// each is answered as its close button answers it, its text on stderr.
TEST(MessageBox, WithTheWindowsGoneEachIsAnsweredAsClosingIt)
{
  const struct {
    std::uint32_t type;
    int answer;
  } cases[] = {{0x00, afx::IdOk}, {0x31, afx::IdCancel}, {0x04, afx::IdCancel}, {0x06, afx::IdCancel}};
  afx::AFX_SetWindowsGone(true);
  for (const auto& [type, answer] : cases) {
    SCOPED_TRACE(type);
    bool shown = false;
    QTimer::singleShot(0, [&] { shown = QApplication::activeModalWidget() != nullptr; });
    testing::internal::CaptureStderr();
    // The timer queued above runs only at processEvents below, after this call has returned, so it
    // sees a modal widget only if the call left one open.
    EXPECT_EQ(afx::AFX_MessageBox(nullptr, u"Card full.\nTake another.", type, u"Velmora"), answer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Velmora: Card full.\nTake another.\n");
    QApplication::processEvents();
    EXPECT_FALSE(shown);
  }
  afx::AFX_SetWindowsGone(false);
  Seen seen;
  EXPECT_EQ(ShowAndClose(0x00, seen, [](QMessageBox& box) { Click(box, afx::IdOk); }), afx::IdOk);
}

}  // namespace
