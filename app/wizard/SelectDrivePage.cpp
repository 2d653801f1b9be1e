/*
 * Lists the card readers of the given sources into the drive dialog, which sits in the page's
 * layout just after control 1004, and keeps that list current. "Find Drive" and each change
 * reported by the sheet's drive watch list the readers again and refresh the dialog. Each then
 * shows or hides the no-reader label and, on the current page, asks again for the buttons.
 * SelectedReader maps the dialog's selected drive id back to the readers last listed, so readers_
 * and the dialog's items are always refreshed together.
 */
#include "SelectDrivePage.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "AFX_DlgItem.h"
#include "AFX_Text.h"
#include "GLO_Exception.h"
#include "RDR_CardReaders.h"
#include "WIN_ResourceString.h"
#include "WizardSheet.h"
#include "ui_SelectDrivePage.h"

namespace vm {
namespace {

// "Connect a card reader and insert a storage card."
constexpr std::uint32_t NoReaderMessage = 2060;
constexpr int IdNoReader = 4106;

}  // namespace

// readers_ is built from sources_, and driveDialog_ from readers_; this depends on the members
// being declared in that order.
SelectDrivePage_t::SelectDrivePage_t(rdr::ReaderSources_t sources)
    : PropertyPage_t(106),
      ui_(std::make_unique<Ui::SelectDrivePage>()),
      sources_(std::move(sources)),
      readers_(rdr::RDR_ListReaders(sources_.drives)),
      driveDialog_(rdr::RDR_ReaderItems(readers_))
{
  ui_->setupUi(&Body());
}

SelectDrivePage_t::~SelectDrivePage_t() = default;

void SelectDrivePage_t::OnInitDialog()
{
  QWidget* place = afx::AFX_GetDlgItem(this, 1004);
  driveDialog_.Create(this);
  afx::AFX_SetCtrlId(&driveDialog_, 4104);
  auto* layout = qobject_cast<QBoxLayout*>(place->parentWidget()->layout());
  // A template whose control 1004 is not in a box layout is a program fault, not a list left
  // unplaced.
  glo::GLO_Assert(layout != nullptr && layout->indexOf(place) >= 0, GLO_HERE);
  layout->insertWidget(layout->indexOf(place) + 1, &driveDialog_);
  driveDialog_.show();
  noReader_ = new QLabel(afx::AFX_ToQString(win::ResourceString_t(NoReaderMessage, GLO_HERE).Text()), this);
  afx::AFX_SetCtrlId(noReader_, IdNoReader);
  noReader_->setTextFormat(Qt::PlainText);
  noReader_->setWordWrap(true);
  layout->insertWidget(layout->indexOf(&driveDialog_) + 1, noReader_);
  noReader_->setVisible(driveDialog_.Combo().count() == 0);
  auto* find = qobject_cast<QPushButton*>(afx::AFX_GetDlgItem(this, 1006));
  glo::GLO_Assert(find != nullptr, GLO_HERE);
  // The drive list comes after control 1004 in the template's order, so it
  // takes the focus before Find Drive.
  QWidget::setTabOrder(&driveDialog_.Combo(), find);
  connect(find, &QPushButton::clicked, this, &SelectDrivePage_t::OnFindDrive);
  if (afx::DriveWatch_t* drives = Sheet().Drives())
    connect(drives, &afx::DriveWatch_t::Changed, this, &SelectDrivePage_t::OnDrivesChanged);
}

bool SelectDrivePage_t::OnSetActive()
{
  SetWizardButtons(driveDialog_.Combo().count() > 0 ? WizardBack | WizardNext : WizardBack);
  return true;
}

void SelectDrivePage_t::OnFindDrive()
{
  readers_ = rdr::RDR_ListReaders(sources_.drives);
  driveDialog_.Refresh(rdr::RDR_ReaderItems(readers_));
  ShowReaders();
}

void SelectDrivePage_t::ShowReaders()
{
  noReader_->setVisible(driveDialog_.Combo().count() == 0);
  // The buttons are the current page's: another page keeps its own.
  if (Sheet().ActivePage() == this) OnSetActive();
}

void SelectDrivePage_t::OnDrivesChanged()
{
  // Unlike OnFindDrive, which lets a listing failure propagate, a failed listing here leaves the
  // old list, label and buttons as they were.
  try {
    readers_ = rdr::RDR_ListReaders(sources_.drives);
    driveDialog_.Refresh(rdr::RDR_ReaderItems(readers_));
  } catch (const glo::Exception_t&) {
    // Read again at the next change, or by "Find Drive", which tells why.
    return;
  }
  ShowReaders();
}

std::optional<rdr::Reader_t> SelectDrivePage_t::SelectedReader()
{
  const std::u16string id = driveDialog_.Combo().SelectedDrive();
  // An empty selected id matches no reader, even one whose own id is empty.
  for (const rdr::ReaderState_t& state : readers_)
    if (!id.empty() && state.reader.id == id) return state.reader;
  return std::nullopt;
}

}  // namespace vm
