/*
 * A socket notifier on the reader watch's descriptor calls OnReadable whenever that descriptor is
 * readable. Changed() is emitted only when the watch confirms a change.
 */
#include "AFX_DriveWatch.h"

namespace afx {

DriveWatch_t::DriveWatch_t(const rdr::ReaderSources_t& sources, QObject* parent)
    : QObject(parent), watch_(sources), notifier_(watch_.Fd(), QSocketNotifier::Read)
{
  connect(&notifier_, &QSocketNotifier::activated, this, &DriveWatch_t::OnReadable);
}

DriveWatch_t::~DriveWatch_t() = default;

void DriveWatch_t::OnReadable()
{
  if (watch_.Changed()) emit Changed();
}

}  // namespace afx
