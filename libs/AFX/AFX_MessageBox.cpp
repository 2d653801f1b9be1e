/*
 * Shows a message box described by one type word. Its low four bits choose the buttons, the next
 * four the icon, and bits 8 to 11 the default button; the answer is the id of the chosen button.
 * After AFX_SetWindowsGone(true), no box appears: the text goes to standard error and the answer
 * is the one Escape would give.
 */
#include "AFX_MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>
#include <cstdio>
#include <optional>
#include <vector>

#include "AFX_DlgItem.h"
#include "AFX_Text.h"
#include "WIN_VersionInfo.h"

namespace afx {
namespace {

struct Button_t {
  int id;
  QMessageBox::StandardButton standard;  // QMessageBox::NoButton: a button with its own text
  const char* text;
  const char* textId;  // the text's string id, for the resource translator
  QMessageBox::ButtonRole role;
};

std::vector<Button_t> ButtonsOf(std::uint32_t type)
{
  const Button_t ok{IdOk, QMessageBox::Ok, nullptr, nullptr, QMessageBox::AcceptRole};
  const Button_t cancel{IdCancel, QMessageBox::Cancel, nullptr, nullptr, QMessageBox::RejectRole};
  const Button_t yes{IdYes, QMessageBox::Yes, nullptr, nullptr, QMessageBox::YesRole};
  const Button_t no{IdNo, QMessageBox::No, nullptr, nullptr, QMessageBox::NoRole};
  const Button_t retry{IdRetry, QMessageBox::Retry, nullptr, nullptr, QMessageBox::AcceptRole};
  // Type 4 gives Yes and No. Any value the switch does not list, 0 among them, gives OK alone.
  switch (type & 0xF) {
    case 1:
      return {ok, cancel};
    case 2:
      return {{IdAbort, QMessageBox::Abort, nullptr, nullptr, QMessageBox::RejectRole},
              retry,
              {IdIgnore, QMessageBox::Ignore, nullptr, nullptr, QMessageBox::AcceptRole}};
    case 3:
      return {yes, no, cancel};
    case 4:
      return {yes, no};
    case 5:
      return {retry, cancel};
    case 6:
      return {cancel,
              {IdTryAgain, QMessageBox::NoButton, "&Try Again", "20217", QMessageBox::AcceptRole},
              {IdContinue, QMessageBox::NoButton, "&Continue", "20218", QMessageBox::AcceptRole}};
    default:
      return {ok};
  }
}

QMessageBox::Icon IconOf(std::uint32_t type)
{
  // Only the second nibble counts: 0x34 shows Warning, while its low nibble picks the buttons.
  switch (type & 0xF0) {
    case 0x10:
      return QMessageBox::Critical;
    case 0x20:
      return QMessageBox::Question;
    case 0x30:
      return QMessageBox::Warning;
    case 0x40:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// Which of the buttons Escape and the close button stand for: Cancel where
// there is one, else the only button; none in boxes that must be answered.
std::optional<std::size_t> EscapeOf(const std::vector<Button_t>& buttons)
{
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].id == IdCancel) return i;
  // Yes/No and Abort/Retry/Ignore have no Cancel and more than one button, so Escape has no button
  // there.
  if (buttons.size() == 1) return 0;
  return std::nullopt;
}

// Atomic, so it can be set on one thread while another thread asks for a box.
std::atomic<bool> windowsGone{false};

}  // namespace

void AFX_SetWindowsGone(bool gone)
{
  windowsGone = gone;
}

int AFX_MessageBox(QWidget* parent, const std::u16string& text, std::uint32_t type, const std::u16string& caption)
{
  const auto buttons = ButtonsOf(type);
  const std::optional<std::size_t> escape = EscapeOf(buttons);
  if (windowsGone) {
    // Nobody can read the box: the text is kept where a log of the run
    // shows it, and the box answered as closing it would.
    std::fprintf(stderr, "%s: %s\n", AFX_ToQString(caption).toUtf8().constData(),
                 AFX_ToQString(text).toUtf8().constData());
    // With no escape button, the answer is IdCancel.
    return escape ? buttons[*escape].id : IdCancel;
  }
  QMessageBox box(IconOf(type), AFX_ToQString(caption), AFX_ToQString(text), QMessageBox::NoButton,
                  parent != nullptr ? parent : QApplication::activeWindow());
  // Plain text, so a message holding < or & shows as written and is not read as rich text.
  box.setTextFormat(Qt::PlainText);
  std::vector<QAbstractButton*> made;
  for (const auto& button : buttons) {
    QAbstractButton* control =
        button.standard != QMessageBox::NoButton
            ? static_cast<QAbstractButton*>(box.addButton(button.standard))
            : box.addButton(QCoreApplication::translate("AFX_MessageBox", button.text, button.textId), button.role);
    AFX_SetCtrlId(control, button.id);
    made.push_back(control);
  }
  const std::size_t preferred = (type >> 8) & 0xF;
  // For type 0x123: Yes/No/Cancel, the Question icon, and (0x123 >> 8) & 0xF = 1 makes No the
  // default. An index past the last button falls back to the first.
  box.setDefaultButton(qobject_cast<QPushButton*>(made[preferred < made.size() ? preferred : 0]));
  QAbstractButton* escapeButton = escape ? made[*escape] : nullptr;
  box.setEscapeButton(escapeButton);
  box.exec();
  // A box closed without a click counts as its escape button. If there is none, nothing matches
  // below and the answer is IdCancel.
  QAbstractButton* clicked = box.clickedButton() != nullptr ? box.clickedButton() : escapeButton;
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (clicked == made[i]) return buttons[i].id;
  return IdCancel;
}

int AFX_MessageBox(QWidget* parent, const std::u16string& text, std::uint32_t type)
{
  // The caption is the product's name.
  return AFX_MessageBox(parent, text, type, win::VersionInfo_t::Get().ProductName());
}

}  // namespace afx
