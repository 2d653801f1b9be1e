#include "PropertyPage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "AFX_DlgItem.h"
#include "GLO_Exception.h"
#include "PagePicture.h"
#include "WizardSheet.h"

namespace vm {
namespace {

// A scroll area that asks for all its body wants: the window then opens as
// large as the page, and only a screen too small for it makes it scroll,
// up and down only: it is never narrower than the body with a scroll bar.
class BodyArea_t : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

  QSize sizeHint() const override
  {
    const int frame = 2 * frameWidth();
    return widget()->sizeHint() + QSize(frame, frame);
  }

  QSize minimumSizeHint() const override
  {
    const int frame = 2 * frameWidth();
    return {widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() + frame,
            QScrollArea::minimumSizeHint().height()};
  }
};

}  // namespace

PropertyPage_t::PropertyPage_t(int templateId)
    : templateId_(templateId), window_([this](const win::Message_t& message) { return OnMessage(message); })
{
  picture_ = new PagePicture_t(WizardPictureId, this);
  area_ = new BodyArea_t(this);
  area_->setFrameShape(QFrame::NoFrame);
  area_->setWidgetResizable(true);
  // The keys are the page's controls': the area itself takes no focus.
  area_->setFocusPolicy(Qt::NoFocus);
  body_ = new QWidget(area_);
  area_->setWidget(body_);
  // Tab scrolls to the control it reaches; Shift+Tab from the sheet's
  // buttons and a control's mnemonic must too.
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now != nullptr && body_->isAncestorOf(now)) area_->ensureWidgetVisible(now);
  });
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(picture_);
  layout->addWidget(area_, 1);
}

// The body goes with the widgets the base deletes; what the focus does
// meanwhile is no longer the page's business.
PropertyPage_t::~PropertyPage_t()
{
  disconnect(focusWatch_);
}

void PropertyPage_t::Reveal(QWidget* widget)
{
  QMetaObject::invokeMethod(
      area_,
      [area = area_, shown = QPointer<QWidget>(widget)] {
        // Where the widget is once the texts that changed with it are laid out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (shown != nullptr) area->ensureWidgetVisible(shown, 0, 0);
      },
      Qt::QueuedConnection);
}

WizardSheet_t& PropertyPage_t::Sheet() const
{
  auto* sheet = qobject_cast<WizardSheet_t*>(wizard());
  glo::GLO_Assert(sheet != nullptr, GLO_HERE);
  return *sheet;
}

void PropertyPage_t::SetWizardButtons(std::uint32_t flags)
{
  WizardSheet_t* sheet = &Sheet();
  QMetaObject::invokeMethod(
      sheet, [sheet, flags] { sheet->ApplyWizardButtons(flags); }, Qt::QueuedConnection);
}

bool PropertyPage_t::isComplete() const
{
  return complete_;
}

void PropertyPage_t::SetComplete(bool complete)
{
  complete_ = complete;
  emit completeChanged();
}

void PropertyPage_t::OnCancel()
{
  Sheet().RequestEnd(Sheet().Done() ? QDialog::Accepted : WizardSheet_t::Cancelled);
}

void PropertyPage_t::OnWizardFinish()
{
  Sheet().RequestEnd(QDialog::Accepted);
}

std::optional<int> PropertyPage_t::DefaultId() const
{
  for (QPushButton* button : findChildren<QPushButton*>())
    if (button->isDefault() && afx::AFX_GetCtrlId(button) != 0) return afx::AFX_GetCtrlId(button);
  return Sheet().DefaultButtonId();
}

std::intptr_t PropertyPage_t::OnMessage(const win::Message_t&)
{
  return 0;
}

}  // namespace vm
