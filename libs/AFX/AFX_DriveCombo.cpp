#include "AFX_DriveCombo.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>

#include "AFX_Text.h"
#include "GLO_Exception.h"
#include "GLO_Text.h"

namespace afx {

DriveCombo_t::DriveCombo_t(QWidget* parent) : QComboBox(parent) {}

void DriveCombo_t::Fill(const win::DriveItems_t& drives)
{
  const QFontMetrics metrics(font());
  int widest = 0;
  for (const auto& [root, text] : drives) {
    const int before = count();
    // A label's tab or line end would split or clip its line: shown as the
    // command line shows it.
    const QString shown = AFX_ToQString(glo::GLO_EscapeControls(text));
    addItem(shown, AFX_ToQString(root));
    glo::GLO_Assert(count() == before + 1, GLO_HERE);
    widest = std::max(widest, metrics.horizontalAdvance(shown) + metrics.averageCharWidth());
  }
  // A list as wide as its longest text, its frame and a scroll bar, so that
  // no display text is cut off when the list drops down.
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  view()->setMinimumWidth(widest + 2 * frame + scrollBar);
  setEnabled(count() > 0);
}

void DriveCombo_t::Refresh(const win::DriveItems_t& drives)
{
  const QVariant selected = currentIndex() >= 0 ? currentData() : QVariant();
  {
    // Refilling would tell of a new selection at every step.
    const QSignalBlocker quiet(this);
    clear();
    Fill(drives);
  }
  const int kept = selected.isValid() ? findData(selected) : -1;
  setCurrentIndex(kept >= 0 ? kept : (count() > 0 ? 0 : -1));
}

std::u16string DriveCombo_t::SelectedDrive() const
{
  if (currentIndex() < 0) return {};
  return AFX_ToWide(currentData().toString());
}

}  // namespace afx
