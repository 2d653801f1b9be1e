#pragma once
// The last page (template 105): the instructions for the run mode, the
// button that programs a card and, while a transfer runs, stops it, and the
// progress dialog below it. Cards are programmed one after the other; the
// first success sets the sheet's done flag, which enables Finish.
//
// Idle ("Program Device") → running ("Stop Transfer", Finish and Back
// disabled, Cancel enabled) → idle again when the transfer succeeded
// (0x8011: the completion texts stay), ended (0x8013: the dialog is hidden)
// or was stopped (0x8012). From the transfer's commit point (0x8014) until
// it lets go (0x8015), "Stop Transfer" is disabled: the card can no longer
// be kept as it was, and Cancel waits for the card to be complete.
//
// With "Program each card when it is inserted" ticked, "Program Device"
// starts a wait instead: each card inserted (or mounted) into the chosen
// reader from then on is programmed as it comes, one after the other, and
// the page stays running until the user stops it.

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "AFX_DlgItem.h"
#include "PropertyPage.h"
#include "RDR_CardWaiter.h"
#include "WizardContext.h"
#include "XferDialog.h"

namespace Ui {
class TransferPage;
}

namespace vm {

// What the progress dialog tells the page, and what the frame asks of it.
inline constexpr std::uint32_t MessageTransferSucceeded = 0x8011;
inline constexpr std::uint32_t MessageTransferEnded = 0x8013;

class TransferPage_t : public PropertyPage_t {
  Q_OBJECT

 public:
  // The context must outlive the page.
  explicit TransferPage_t(const WizardContext_t& context);
  ~TransferPage_t() override;

  // Binds the transfer button (1010) and the sheet's Finish, Back and
  // Cancel buttons, labels the button (message 2022), shows the
  // instructions (message 2001 in run mode 0, 2030 in run modes 1 and 2) and
  // places the progress dialog where control 1009 is.
  void OnInitDialog() override;
  // Hands the progress dialog the drive chosen on the drive page, resets it,
  // and asks for Back and Finish once a transfer has succeeded, else for Back
  // and a disabled Finish. Without a drive there is nothing to program: the
  // button is disabled until one is chosen.
  bool OnSetActive() override;
  // Stops a running transfer, then ends the wizard.
  void OnCancel() override;

  // The button: starts a transfer (or the wait for cards), or stops the
  // one that runs. A press within the double-click interval of the press
  // before it is the rest of a double click and does nothing, whether or
  // not the run in between has ended; a mouse press counts by the time the
  // user made it, however late it is handled. A stop leaves "Transfer stopped."
  // (message 2061) in the status line (1012).
  void OnTransfer();
  bool Running() const noexcept { return running_; }
  // Whether the page waits for cards to program as they are inserted.
  bool Waiting() const noexcept { return waiter_ != nullptr; }
  // Looks at the chosen reader and starts the transfer of a new card in it.
  void OnDrivesChanged();
  XferDialog_t& Dialog() noexcept { return dialog_; }

 protected:
  std::intptr_t OnMessage(const win::Message_t& message) override;
  // The wizard's window blocked by a box, and free again; the mouse's
  // presses on the button.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Disables the controls behind a box that cannot act while it is open,
  // and gives them back.
  void Block(bool blocked);
  // While a transfer's box is open, the worker waits inside it: the box is
  // answered and then runs later; true when it was so.
  bool AnswerBoxFirst(const std::function<void()>& then);
  void Stop();
  void OnEnded();
  void RestoreButtons();
  // Starts the dialog's transfer and scrolls its progress into view.
  void StartDialog();
  void StartWaiting();
  void ShowWaitStatus();
  // Looks at the chosen reader once the message being handled is done.
  void LookForCardLater();

  std::unique_ptr<Ui::TransferPage> ui_;
  const WizardContext_t& context_;
  XferDialog_t dialog_;
  afx::Ctrl_t<QPushButton> transferButton_;
  afx::Ctrl_t<QAbstractButton> finishButton_;
  afx::Ctrl_t<QAbstractButton> backButton_;
  afx::Ctrl_t<QAbstractButton> cancelButton_;
  afx::Ctrl_t<QCheckBox> eachCard_;
  afx::Ctrl_t<QLabel> waitStatus_;
  bool running_ = false;
  // The last press of the button, and the time of the last mouse press on
  // it (the event's, in ms; 0 when none).
  QElapsedTimer pressed_;
  quint64 lastMousePress_ = 0;
  // What a box over the wizard disabled.
  std::vector<QPointer<QWidget>> blockedControls_;
  // While waiting for cards: the reader's new cards, and how many were
  // programmed. The sheet's reader watch tells when to look.
  std::optional<rdr::Reader_t> reader_;
  std::unique_ptr<rdr::CardWaiter_t> waiter_;
  int programmed_ = 0;
};

}  // namespace vm
