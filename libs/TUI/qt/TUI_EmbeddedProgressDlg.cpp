/*
 * Embeds the progress dialog in a parent page and runs its worker. Attach sets the parent, control
 * id and notified window, and each later step asserts it was done. Place puts the dialog after a
 * placeholder in that placeholder's box layout. Start, Abort and End switch serving_, which
 * OnMessage hands to the server with every message so that a stopped worker's calls fail instead
 * of being served.
 */
#include "TUI_EmbeddedProgressDlg.h"

#include <QBoxLayout>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include "AFX_DlgItem.h"
#include "GLO_Exception.h"

namespace tui {
namespace {

// The box layout below the root that holds the control, and its index there.
QBoxLayout* LayoutHolding(QLayout* layout, QWidget* control, int& index)
{
  // Searches depth first: a widget at this level wins, otherwise each nested layout is searched in
  // turn. A match whose layout is not a box layout returns nullptr from that level.
  if (layout == nullptr) return nullptr;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == control) {
      index = i;
      return qobject_cast<QBoxLayout*>(layout);
    }
    if (QBoxLayout* found = LayoutHolding(item->layout(), control, index)) return found;
  }
  return nullptr;
}

}  // namespace

EmbeddedProgressDlg_t::EmbeddedProgressDlg_t(int templateId, BarMode_t mode,
                                             std::unique_ptr<err::FatalDialogIntf_t> fatalDialog)
    : ProgressDlgBase_t(mode, std::move(fatalDialog)),
      templateId_(templateId),
      window_([this](const win::Message_t& message) { return OnMessage(message); })
{
}

EmbeddedProgressDlg_t::~EmbeddedProgressDlg_t() = default;

void EmbeddedProgressDlg_t::Attach(QWidget* parent, win::WindowHandle_t parentWindow)
{
  setParent(parent);
  afx::AFX_SetCtrlId(this, templateId_);
  SetParentWindow(parentWindow);
  attached_ = true;
}

void EmbeddedProgressDlg_t::Place(int placeholderId)
{
  glo::GLO_Assert(attached_, GLO_HERE);
  QWidget* placeholder = afx::AFX_GetDlgItem(parentWidget(), placeholderId);
  int index = 0;
  QBoxLayout* layout = LayoutHolding(placeholder->parentWidget()->layout(), placeholder, index);
  glo::GLO_Assert(layout != nullptr, GLO_HERE);
  // index + 1 places the dialog directly after the placeholder, not in its place.
  layout->insertWidget(index + 1, this);
  QSizePolicy policy = sizePolicy();
  // The space stays reserved while hidden, so showing the dialog later does not reflow the parent.
  policy.setRetainSizeWhenHidden(true);
  setSizePolicy(policy);
  hide();
}

void EmbeddedProgressDlg_t::Start()
{
  glo::GLO_Assert(attached_, GLO_HERE);
  // serving_ stays false while the earlier worker is stopped, so its last calls fail at once; it
  // is set again only just before the new worker starts.
  serving_ = false;
  ClearFinished();
  ClearHold();
  StopWorker();
  serving_ = true;
  StartWorker();
}

void EmbeddedProgressDlg_t::Abort()
{
  glo::GLO_Assert(attached_, GLO_HERE);
  if (Holding() && serving_) {
    // Letting go is the worker's last call, after its Finish; its End, after
    // a failure, stops the serving.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
      if (!Holding() || !serving_) loop.quit();
    });
    poll.start(HoldPoll);
    // User input is held back, but other events, repaints among them, are still processed while
    // the poll waits.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  // A worker that finished while it held the dialog is left to end on its own.
  if (Finished()) return;
  serving_ = false;
  StopWorker();
}

void EmbeddedProgressDlg_t::Reset()
{
  for (int line : {IdTitleLine, IdPhaseLine, IdPercentLine}) SetItemText(line, {});
  HideBar();
  hide();
}

void EmbeddedProgressDlg_t::End()
{
  glo::GLO_Assert(attached_, GLO_HERE);
  // After Finish, serving goes on, so the worker's calls after it, such as releasing its hold, are
  // still served.
  if (!Finished()) serving_ = false;
  ProgressDlgBase_t::End();
}

std::intptr_t EmbeddedProgressDlg_t::OnMessage(const win::Message_t& message)
{
  // The window's answer is always 0; the server decides from serving_ whether each call is served.
  dio::DIO_ServeMessage(Server(), message, serving_);
  return 0;
}

}  // namespace tui
