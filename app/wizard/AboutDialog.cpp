#include "AboutDialog.h"

#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <array>

#include "AFX_DlgItem.h"
#include "AFX_Text.h"
#include "GDI_Icon.h"
#include "GLO_Exception.h"
#include "WIN_ResourceString.h"
#include "WIN_VersionInfo.h"
#include "ui_AboutDialog.h"

namespace vm {
namespace {

// Looks up a dialog control by id and asserts that it is a QLabel, so a missing control or one of
// another type fails at once.
QLabel* Label(QWidget* dialog, int id)
{
  auto* label = qobject_cast<QLabel*>(afx::AFX_GetDlgItem(dialog, id));
  glo::GLO_Assert(label != nullptr, GLO_HERE);
  return label;
}

}  // namespace

// Builds the form, fills its texts and icon, then fixes the layout to its size hint; showEvent
// later fits that size to the screen.
SimpleAboutDialog_t::SimpleAboutDialog_t(std::optional<std::uint32_t> iconId, QWidget* parent,
                                         const win::VersionInfo_t* version)
    : QDialog(parent), ui_(std::make_unique<Ui::AboutDialog>()), iconId_(iconId)
{
  ui_->setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  OnInitDialog(version != nullptr ? *version : win::VersionInfo_t::Get());
  // With SetFixedSize the box takes its size hint and cannot be resized; the texts set above
  // decide that hint.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

SimpleAboutDialog_t::~SimpleAboutDialog_t() = default;

void SimpleAboutDialog_t::OnInitDialog(const win::VersionInfo_t& version)
{
  Label(this, 9306)
      ->setText(afx::AFX_ToQString(win::ResourceString_t(9310, GLO_HERE).Format(version.VersionText(), GLO_HERE)));
  setWindowTitle(afx::AFX_ToQString(win::ResourceString_t(9311, GLO_HERE).Format(version.ProductName(), GLO_HERE)));
  Label(this, 9307)->setText(afx::AFX_ToQString(version.LegalNotice()));

  // The build note: the build time and the builder, where the build type
  // has them, one after the other.
  std::u16string note;
  if (auto time = version.BuildTimeText()) note = *time;
  // The builder follows the time after one space; with only a builder the note has no leading
  // space.
  if (auto builder = version.BuilderText()) note += (note.empty() ? u"" : u" ") + *builder;
  QLabel* buildNote = Label(this, 9308);
  buildNote->setText(afx::AFX_ToQString(note));
  // An empty note hides its label so that it leaves no blank line.
  buildNote->setVisible(!note.empty());

  QLabel* icon = Label(this, 9312);
  if (iconId_) {
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(gdi::GDI_LoadIcon(*iconId_).pixmap(QSize(size, size), devicePixelRatio()));
    icon->setAccessibleName(windowTitle());
  } else {
    icon->hide();
  }
}

void SimpleAboutDialog_t::showEvent(QShowEvent* event)
{
  // The box is as large as its texts: lines wider than the screen wrap
  // instead, as narrow as the rest of the box leaves room for.
  if (QScreen* shown = screen()) {
    const int excess = sizeHint().width() - shown->availableGeometry().width();
    if (excess > 0) {
      const std::array<QLabel*, 3> lines{Label(this, 9306), Label(this, 9307), Label(this, 9308)};
      int widest = 0;
      for (QLabel* line : lines) widest = std::max(widest, line->sizeHint().width());
      // For example, a size hint of 1200 on a screen 1000 wide gives an excess of 200; a widest
      // label of 1100 then gets 900, never less than ten average characters.
      const int room = std::max(widest - excess, 10 * fontMetrics().averageCharWidth());
      for (QLabel* line : lines) {
        line->setWordWrap(true);
        line->setFixedWidth(room);
      }
      // Recomputes the fixed size at once so that the box is first shown at the narrower width.
      layout()->activate();
    }
  }
  QDialog::showEvent(event);
}

AboutDialog_t::AboutDialog_t(QWidget* parent, const win::VersionInfo_t* version)
    : SimpleAboutDialog_t(100, parent, version)
{
}

}  // namespace vm
