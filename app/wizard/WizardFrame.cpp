#include "WizardFrame.h"

#include <QLayout>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <algorithm>

#include "AFX_DlgItem.h"
#include "AFX_Text.h"
#include "AboutDialog.h"
#include "GDI_Icon.h"
#include "GLO_Exception.h"
#include "PropertyPage.h"
#include "WIN_VersionInfo.h"
#include "ui_WizardFrame.h"

namespace vm {

// The application icon, icon 100 of the resource module.
inline constexpr std::uint32_t ApplicationIconId = 100;
// How often, and how long apart, the shown window is looked at for the
// window manager's frame.
inline constexpr int MostFrameChecks = 10;
inline constexpr std::chrono::milliseconds FramePause{300};

WizardFrame_t::WizardFrame_t(const WizardContext_t& context) : ui_(std::make_unique<Ui::WizardFrame>()), sheet_(context)
{
  ui_->setupUi(this);
  setWindowTitle(afx::AFX_ToQString(win::VersionInfo_t::Get().ProductName()));
  setWindowIcon(gdi::GDI_LoadIcon(ApplicationIconId));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);

  // The sheet takes the place of control 1000, inside the frame's layout so
  // that it follows the font and the screen.
  QWidget* place = afx::AFX_FindDlgItem(this, 1000);
  glo::GLO_Assert(place != nullptr, GLO_HERE);
  sheet_.setParent(this);
  sheet_.setWindowFlags(Qt::Widget);
  delete layout()->replaceWidget(place, &sheet_);
  sheet_.show();

  connect(&sheet_, &WizardSheet_t::EndRequested, this, &WizardFrame_t::EndModal);
  connect(&sheet_, &WizardSheet_t::AboutRequested, this, &WizardFrame_t::OnAbout);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, &WizardFrame_t::OnAbout);
}

WizardFrame_t::~WizardFrame_t() = default;

void WizardFrame_t::OnAbout()
{
  AboutDialog_t about(this);
  about.exec();
  update();
}

void WizardFrame_t::reject()
{
  if (PropertyPage_t* page = sheet_.ActivePage())
    win::WIN_SendMessage(page->Handle(), win::Message_t{MessageStopTransfer, 0, 0, nullptr});
  EndModal(sheet_.Done() ? QDialog::Accepted : WizardSheet_t::Cancelled);
}

void WizardFrame_t::EndModal(int result)
{
  done(result);
}

void WizardFrame_t::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  if (placed_) return;
  placed_ = true;
  // As large as the pages want (adjustSize would cap the window at two
  // thirds of the screen and cut off long drive names), within the screen.
  QSize size = sizeHint().expandedTo(minimumSizeHint());
  if (QScreen* shown = screen()) {
    const QRect area = shown->availableGeometry();
    resize(size.boundedTo(area.size()));
    move(area.center() - rect().center());
  } else {
    resize(size);
  }
  // The window manager frames the window only once it shows: then the
  // frame, title bar and all, must fit too.
  QTimer::singleShot(FramePause, this, &WizardFrame_t::KeepFrameOnScreen);
}

void WizardFrame_t::KeepFrameOnScreen()
{
  QScreen* shown = screen();
  if (shown == nullptr) return;
  const QRect area = shown->availableGeometry();
  const QRect frame = frameGeometry();
  const QSize decoration = frame.size() - size();
  if (decoration == QSize(0, 0)) {
    // Not framed yet, or never to be: look again, a few times.
    if (++frameChecks_ < MostFrameChecks) QTimer::singleShot(FramePause, this, &WizardFrame_t::KeepFrameOnScreen);
    return;
  }
  // Once framed, the window is the user's to move.
  if (area.contains(frame)) return;
  resize(size().boundedTo(area.size() - decoration));
  const QSize framed = size() + decoration;
  move(area.x() + std::max(0, (area.width() - framed.width()) / 2),
       area.y() + std::max(0, (area.height() - framed.height()) / 2));
}

}  // namespace vm
