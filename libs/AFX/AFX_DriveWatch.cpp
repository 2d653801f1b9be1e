#include "AFX_DriveWatch.h"

#include "GLO_Exception.h"

namespace afx {

DriveWatch_t::DriveWatch_t(const win::DismountSources_t& sources, QObject* parent) : QObject(parent), sources_(sources)
{
  retry_.setInterval(1000);
  connect(&retry_, &QTimer::timeout, this, &DriveWatch_t::OnRetry);
  Watch();
}

DriveWatch_t::~DriveWatch_t() = default;

void DriveWatch_t::Watch()
{
  auto monitor = std::make_unique<win::DriveMonitor_t>(sources_.drives);
  monitor->WatchUDisks2(sources_);
  notifier_ = std::make_unique<QSocketNotifier>(monitor->Fd(), QSocketNotifier::Read);
  monitor_ = std::move(monitor);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &DriveWatch_t::OnReadable);
}

void DriveWatch_t::OnReadable()
{
  try {
    if (monitor_->Changed()) emit Changed();
  } catch (const glo::Exception_t&) {
    // A source that fails would wake the loop for ever. A page waiting
    // for cards has no "Find Drive" to fall back on: the drives are read
    // once a second until a watch can be made anew.
    notifier_->setEnabled(false);
    // The notifier is in the middle of its signal: it goes once that has
    // returned.
    notifier_.release()->deleteLater();
    monitor_.reset();
    retry_.start();
    emit Changed();
  }
}

void DriveWatch_t::OnRetry()
{
  try {
    Watch();
    retry_.stop();
  } catch (const glo::Exception_t&) {
    // Tried again at the next second.
  }
  emit Changed();
}

}  // namespace afx
