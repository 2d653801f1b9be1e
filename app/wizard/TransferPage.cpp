#include "TransferPage.h"

#include <QApplication>
#include <QEvent>
#include <QInputEvent>
#include <QLabel>
#include <QMessageBox>
#include <QStyleHints>
#include <algorithm>

#include "AFX_Text.h"
#include "GLO_Exception.h"
#include "RDR_CardReaders.h"
#include "SelectDrivePage.h"
#include "WIN_ResourceString.h"
#include "WizardSheet.h"
#include "ui_TransferPage.h"

namespace vm {
namespace {

QString Message(std::uint32_t id)
{
  return afx::AFX_ToQString(win::ResourceString_t(id, GLO_HERE).Text());
}

}  // namespace

TransferPage_t::TransferPage_t(const WizardContext_t& context)
    : PropertyPage_t(105), ui_(std::make_unique<Ui::TransferPage>()), context_(context)
{
  ui_->setupUi(&Body());
}

TransferPage_t::~TransferPage_t() = default;

void TransferPage_t::OnInitDialog()
{
  afx::AFX_InitControlMember(this, 1010, transferButton_);
  afx::AFX_InitControlMember(&Sheet(), IdFinishButton, finishButton_);
  afx::AFX_InitControlMember(&Sheet(), IdBackButton, backButton_);
  afx::AFX_InitControlMember(&Sheet(), IdCancelButton, cancelButton_);
  // The button says "Program Device" in every run mode, as every run mode's
  // instructions say.
  transferButton_->setText(Message(2022));
  auto* instructions = qobject_cast<QLabel*>(afx::AFX_GetDlgItem(this, 1008));
  glo::GLO_Assert(instructions != nullptr, GLO_HERE);
  instructions->setText(Message(context_.runMode == RunModeUpdateFile ? 2001 : 2030));
  afx::AFX_InitControlMember(this, 1011, eachCard_);
  afx::AFX_InitControlMember(this, 1012, waitStatus_);
  eachCard_->setText(Message(2050));
  dialog_.Attach(this, Handle());
  dialog_.Place(1009);
  connect(transferButton_.Get(), &QPushButton::clicked, this, &TransferPage_t::OnTransfer);
  // A record the history could not keep is said once, in the status line,
  // and changes nothing else.
  connect(&dialog_, &XferDialog_t::RecordNotKept, this, [this](const QString& text) {
    waitStatus_->setText(text);
    waitStatus_->show();
    Reveal(waitStatus_.Get());
  });
  transferButton_->installEventFilter(this);
  // A box over the wizard blocks its window: what is behind the box and
  // cannot act meanwhile is disabled, also for the accessibility bus, which
  // Qt's modality does not hold back.
  Sheet().window()->installEventFilter(this);
  if (afx::DriveWatch_t* drives = Sheet().Drives())
    connect(drives, &afx::DriveWatch_t::Changed, this, &TransferPage_t::OnDrivesChanged);
}

bool TransferPage_t::OnSetActive()
{
  reader_ = Sheet().SelectDrive().SelectedReader();
  dialog_.SetParameters(context_.runMode, reader_, context_.updateFile, context_.batchScriptPath, context_.filePath,
                        context_.dismountSources);
  dialog_.Reset();
  waitStatus_->hide();
  transferButton_->setEnabled(reader_.has_value());
  SetWizardButtons(WizardBack | (Sheet().Done() ? WizardFinish : WizardDisabledFinish));
  return true;
}

void TransferPage_t::OnCancel()
{
  if (AnswerBoxFirst([this] { OnCancel(); })) return;
  Stop();
  PropertyPage_t::OnCancel();
}

bool TransferPage_t::eventFilter(QObject* watched, QEvent* event)
{
  const QEvent::Type type = event->type();
  if (watched == transferButton_.Get() && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
    // Mouse presses are timed as the user made them: while a stop waits
    // for its worker, the second press of a double click waits in the
    // queue, and would come far later than the first by the clock.
    const quint64 time = static_cast<QInputEvent*>(event)->timestamp();
    const bool again =
        time != 0 && lastMousePress_ != 0 &&
        time - lastMousePress_ < static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    lastMousePress_ = time;
    // Unpressed, the button has nothing to release into a click.
    if (again) return true;
  }
  if (type == QEvent::WindowBlocked)
    Block(true);
  else if (type == QEvent::WindowUnblocked)
    Block(false);
  return PropertyPage_t::eventFilter(watched, event);
}

void TransferPage_t::Block(bool blocked)
{
  if (blocked == !blockedControls_.empty()) return;
  if (!blocked) {
    for (const auto& control : blockedControls_)
      if (control) control->setEnabled(true);
    blockedControls_.clear();
    return;
  }
  for (QWidget* control : {static_cast<QWidget*>(transferButton_.Get()), static_cast<QWidget*>(backButton_.Get()),
                           static_cast<QWidget*>(finishButton_.Get()), static_cast<QWidget*>(eachCard_.Get())})
    if (control->isEnabled()) {
      control->setEnabled(false);
      blockedControls_.emplace_back(control);
    }
}

bool TransferPage_t::AnswerBoxFirst(const std::function<void()>& then)
{
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || !running_) return false;
  // The worker waits for the box's answer inside the box's own loop, below
  // this call: it is answered as Escape would (No to a question, which
  // changes nothing), and the page acts once that loop has returned.
  QAbstractButton* answer = box->escapeButton();
  if (answer == nullptr) answer = box->button(QMessageBox::No);
  if (answer == nullptr) answer = box->defaultButton();
  if (answer == nullptr) return false;
  answer->click();
  QMetaObject::invokeMethod(this, then, Qt::QueuedConnection);
  return true;
}

void TransferPage_t::OnTransfer()
{
  // A press within the double-click interval of the press before it is the
  // rest of a double click, whatever the first press did.
  const bool again =
      pressed_.isValid() && !pressed_.hasExpired(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  pressed_.start();
  if (again) return;
  if (running_) {
    Stop();
    return;
  }
  // The word of the last stop is old news once the next transfer starts.
  waitStatus_->hide();
  transferButton_->setText(Message(2023));
  // Completeness rules Finish; Back comes after it, as QWizard resets Back
  // whenever completeness changes.
  SetComplete(false);
  backButton_->setEnabled(false);
  eachCard_->setEnabled(false);
  running_ = true;
  if (eachCard_->isChecked()) {
    StartWaiting();
    return;
  }
  StartDialog();
}

void TransferPage_t::StartDialog()
{
  dialog_.Start();
  Reveal(&dialog_);
}

void TransferPage_t::StartWaiting()
{
  programmed_ = 0;
  try {
    if (Sheet().Drives() != nullptr)
      waiter_ = std::make_unique<rdr::CardWaiter_t>(context_.dismountSources.drives, std::vector{*reader_});
  } catch (const glo::Exception_t&) {
    waiter_.reset();
  }
  if (waiter_ == nullptr) {
    // Without a list or a watch, waiting would never end in a card: the
    // button programs the card in the reader now instead.
    StartDialog();
    return;
  }
  // The texts of a card programmed before the wait would read as the
  // wait's own.
  dialog_.Reset();
  ShowWaitStatus();
}

void TransferPage_t::ShowWaitStatus()
{
  QString text = afx::AFX_ToQString(win::ResourceString_t(2051, GLO_HERE).Format(reader_->Device(), GLO_HERE));
  if (programmed_ > 0) {
    const std::u16string count = QString::number(programmed_).toStdU16String();
    text = afx::AFX_ToQString(win::ResourceString_t(2052, GLO_HERE).Format(count, GLO_HERE)) + u'\n' + text;
  }
  waitStatus_->setText(text);
  waitStatus_->show();
  Reveal(waitStatus_.Get());
}

void TransferPage_t::OnDrivesChanged()
{
  // While a card is programmed its reader is busy, but still seen empty: a
  // card taken out and the next one put in before the transfer has ended
  // (its message still open, say) makes that next card new.
  if (waiter_ == nullptr || waiter_->Take().empty()) return;
  StartDialog();
}

void TransferPage_t::LookForCardLater()
{
  // The dialog tells of the end while it serves the worker's last call: a
  // worker started from here would wait for the one that waits for us.
  QMetaObject::invokeMethod(this, &TransferPage_t::OnDrivesChanged, Qt::QueuedConnection);
}

void TransferPage_t::RestoreButtons()
{
  transferButton_->setText(Message(2022));
  SetComplete(Sheet().Done());
  backButton_->setEnabled(true);
  eachCard_->setEnabled(true);
}

void TransferPage_t::Stop()
{
  if (AnswerBoxFirst([this] { Stop(); })) return;
  // A transfer past its commit point is waited for: it completes the card.
  // One that had completed already (its hold not yet let go) was not
  // stopped by this: the press ends the wait for the next card.
  const bool held = dialog_.Holding() && !dialog_.Finished();
  dialog_.Abort();
  if (held && dialog_.Finished()) {
    // Its completion stays, with the word that the stop came too late.
    waiter_.reset();
    RestoreButtons();
    running_ = false;
    return;
  }
  waiter_.reset();
  OnEnded();
  // The dialog is gone, so the page itself says what happened; the label's
  // new text reaches a screen reader as the change of its name.
  waitStatus_->setText(Message(2061));
  waitStatus_->show();
  Reveal(waitStatus_.Get());
}

void TransferPage_t::OnEnded()
{
  dialog_.Reset();
  RestoreButtons();
  running_ = false;
}

std::intptr_t TransferPage_t::OnMessage(const win::Message_t& message)
{
  switch (message.id) {
    case MessageTransferSucceeded:
      // The card is complete: the hold ends with the work, whenever the
      // worker's last word comes.
      transferButton_->setEnabled(reader_.has_value());
      Sheet().SetDone();
      if (Waiting()) {
        // The completion texts stay under the count until the next card:
        // both are the outcome, shown the completion first, then the count.
        ++programmed_;
        waiter_->Done(*reader_);
        Reveal(&dialog_);
        ShowWaitStatus();
        LookForCardLater();
        break;
      }
      RestoreButtons();
      running_ = false;
      Reveal(&dialog_);
      break;
    case MessageStopTransfer:
      Stop();
      break;
    case tui::MessageHoldRaised:
      // The card is past keeping as it was: there is nothing left to stop.
      transferButton_->setEnabled(false);
      break;
    case tui::MessageHoldReleased:
      transferButton_->setEnabled(reader_.has_value());
      break;
    case MessageTransferEnded:
      transferButton_->setEnabled(reader_.has_value());
      if (Waiting()) {
        // The message told what went wrong with this card; the next one
        // is waited for all the same.
        dialog_.Reset();
        waiter_->Done(*reader_);
        LookForCardLater();
        break;
      }
      OnEnded();
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace vm
