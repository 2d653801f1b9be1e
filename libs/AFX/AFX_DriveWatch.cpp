#include "AFX_DriveWatch.h"

#include "GLO_Exception.h"

namespace afx {

DriveWatch_t::DriveWatch_t(const win::DismountSources_t& sources, QObject* parent)
    : QObject(parent), monitor_(sources.drives), notifier_(monitor_.Fd(), QSocketNotifier::Read)
{
  monitor_.WatchUDisks2(sources);
  connect(&notifier_, &QSocketNotifier::activated, this, &DriveWatch_t::OnReadable);
}

DriveWatch_t::~DriveWatch_t() = default;

void DriveWatch_t::OnReadable()
{
  try {
    if (monitor_.Changed()) emit Changed();
  } catch (const glo::Exception_t&) {
    // A source that fails would wake the loop for ever: the list is read
    // once more, and from then on only when the user asks ("Find Drive").
    notifier_.setEnabled(false);
    emit Changed();
  }
}

}  // namespace afx
