/*
 * Builds the wizard's three pages from the context, gives the sheet's buttons their control ids,
 * and runs each page's OnInitDialog once, before any page is shown. Each page change calls
 * OnKillActive on the old page and then OnSetActive on the new one. Pages set the buttons through
 * ApplyWizardButtons, Cancel and Finish are handed to the current page, and an application-wide
 * event filter turns Enter pressed inside the sheet into a button click.
 */
#include "WizardSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "AFX_DlgItem.h"
#include "AFX_Text.h"
#include "GLO_Exception.h"
#include "SelectDrivePage.h"
#include "TransferPage.h"
#include "WIN_ResourceString.h"
#include "WIN_VersionInfo.h"
#include "WelcomePage.h"

namespace vm {
namespace {

// A button keeps its full width where there is room, and on a screen too
// narrow for the row gives up the style's minimum width down to its text.
void LetShrink(QAbstractButton* button)
{
  const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
  // The & is removed because it only marks the mnemonic and takes no width on the button.
  const int text = button->fontMetrics().horizontalAdvance(QString(button->text()).remove(u'&'));
  // The smaller of the two wins: text 40 px with a margin of 6 px gives 52, so a button whose size
  // hint is 75 px can shrink to 52, while one whose hint is 48 keeps 48.
  button->setMinimumWidth(std::min(text + 2 * margin, button->sizeHint().width()));
}

}  // namespace

namespace {

std::unique_ptr<afx::DriveWatch_t> WatchOf(const rdr::ReaderSources_t& sources)
{
  // When no watch can be built, drives_ stays null, and Drives() hands that null on to the pages.
  try {
    return std::make_unique<afx::DriveWatch_t>(sources);
  } catch (const glo::Exception_t&) {
    // Nothing to watch with: the lists change when the user asks.
    return nullptr;
  }
}

}  // namespace

WizardSheet_t::WizardSheet_t(const WizardContext_t& context, QWidget* parent)
    : QWizard(parent),
      drives_(WatchOf(context.dismountSources)),
      welcome_(new WelcomePage_t(context.runMode, context.updateFile)),
      selectDrive_(new SelectDrivePage_t(context.dismountSources)),
      transfer_(new TransferPage_t(context))
{
  setWizardStyle(QWizard::ClassicStyle);
  setWindowTitle(afx::AFX_ToQString(win::VersionInfo_t::Get().ProductName()));
  // The start option hides Back on the welcome page; CustomButton1 becomes the about button.
  setOptions(QWizard::NoBackButtonOnStartPage | QWizard::HaveCustomButton1);
  setButtonText(QWizard::CustomButton1,
                afx::AFX_ToQString(
                    win::ResourceString_t(9309, GLO_HERE).Format(win::VersionInfo_t::Get().ProductName(), GLO_HERE)));
  setButtonLayout({QWizard::CustomButton1, QWizard::Stretch, QWizard::BackButton, QWizard::NextButton,
                   QWizard::FinishButton, QWizard::CancelButton});
  // With these ids, pages and PreTranslateEnter find the buttons through AFX_FindDlgItem like any
  // other control.
  afx::AFX_SetCtrlId(button(QWizard::BackButton), IdBackButton);
  afx::AFX_SetCtrlId(button(QWizard::NextButton), IdNextButton);
  afx::AFX_SetCtrlId(button(QWizard::FinishButton), IdFinishButton);
  afx::AFX_SetCtrlId(button(QWizard::CancelButton), IdCancelButton);
  afx::AFX_SetCtrlId(button(QWizard::CustomButton1), IdAboutButton);
  // CustomButton1 is the only custom button here, so every custom click means the about box.
  connect(this, &QWizard::customButtonClicked, this, [this] { emit AboutRequested(); });
  LetButtonsShrink();

  addPage(welcome_);
  addPage(selectDrive_);
  addPage(transfer_);
  for (PropertyPage_t* page : {static_cast<PropertyPage_t*>(welcome_), static_cast<PropertyPage_t*>(selectDrive_),
                               static_cast<PropertyPage_t*>(transfer_)})
    page->OnInitDialog();
  connect(this, &QWizard::currentIdChanged, this, &WizardSheet_t::OnPageChanged);
  // Installed on the application, the filter sees key presses for every widget; eventFilter keeps
  // only those inside the sheet.
  qApp->installEventFilter(this);
}

void WizardSheet_t::LetButtonsShrink()
{
  for (auto which :
       {QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton, QWizard::CustomButton1})
    LetShrink(button(which));
}

void WizardSheet_t::changeEvent(QEvent* event)
{
  QWizard::changeEvent(event);
  // The buttons have their new font, style or texts by now.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
      event->type() == QEvent::LanguageChange)
    LetButtonsShrink();
}

PropertyPage_t* WizardSheet_t::ActivePage() const
{
  return active_;
}

void WizardSheet_t::OnPageChanged(int id)
{
  // On the first change active_ is still null, so the first page is activated without any page
  // being deactivated.
  if (active_ != nullptr) active_->OnKillActive();
  // A page that is not a PropertyPage_t, or none (id -1), leaves active_ null, and no page is
  // activated.
  active_ = qobject_cast<PropertyPage_t*>(page(id));
  if (active_ != nullptr) active_->OnSetActive();
}

void WizardSheet_t::ApplyWizardButtons(std::uint32_t flags)
{
  if (active_ == nullptr) return;
  // Completeness decides Next and Finish; QWizard sets Back on every change
  // of it, so Back comes last.
  active_->SetComplete((flags & (WizardNext | WizardFinish)) != 0);
  // The start page is skipped because it shows no Back button.
  if (currentId() != startId()) button(QWizard::BackButton)->setEnabled((flags & WizardBack) != 0);
}

std::optional<int> WizardSheet_t::DefaultButtonId() const
{
  // Next is checked before Finish, and the first one found to be default is returned.
  for (auto which : {QWizard::NextButton, QWizard::FinishButton})
    if (auto* push = qobject_cast<QPushButton*>(button(which)); push != nullptr && push->isDefault())
      return afx::AFX_GetCtrlId(push);
  return std::nullopt;
}

void WizardSheet_t::RequestEnd(int result)
{
  emit EndRequested(result);
}

void WizardSheet_t::reject()
{
  // The page decides how to cancel; the sheet ends the wizard itself only when no page is active,
  // and then with Accepted once a transfer has succeeded.
  if (active_ != nullptr)
    active_->OnCancel();
  else
    RequestEnd(done_ ? QDialog::Accepted : Cancelled);
}

void WizardSheet_t::accept()
{
  if (active_ != nullptr) active_->OnWizardFinish();
}

bool WizardSheet_t::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::KeyPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // isAncestorOf stays within one window, so keys typed in other windows, such as the about box,
    // keep their usual handling.
    if (widget != nullptr && (widget == this || isAncestorOf(widget)) &&
        PreTranslateEnter(static_cast<const QKeyEvent&>(*event)))
      return true;
  }
  return QWizard::eventFilter(watched, event);
}

bool WizardSheet_t::PreTranslateEnter(const QKeyEvent& key)
{
  if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) return false;
  if ((key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != 0) return false;
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr) return false;
  // A focused push button is clicked directly and takes precedence over the page's default.
  if (auto* push = qobject_cast<QPushButton*>(focus)) {
    push->click();
    return true;
  }
  if (active_ == nullptr) return false;
  const std::optional<int> id = active_->DefaultId();
  if (!id) return false;
  QWidget* control = afx::AFX_FindDlgItem(active_, *id);
  // The default id can name a control on the page or one of the sheet's own buttons, such as
  // IdNextButton, so the page is searched first and the sheet after it.
  if (control == nullptr) control = afx::AFX_FindDlgItem(this, *id);
  auto* defaultButton = qobject_cast<QAbstractButton*>(control);
  glo::GLO_Assert(defaultButton != nullptr, GLO_HERE);
  defaultButton->click();
  return true;
}

}  // namespace vm
