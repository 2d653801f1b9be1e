/*
 * Watches a drive monitor, a one-second retry timer and an optional wake event through one epoll
 * set, whose keys tell them apart. The constructor tries to start the monitor; if that fails, the
 * timer ticks every second until Watch succeeds and then stops. Wait blocks until any source is
 * ready, and Changed then drains the events and says whether something changed. A monitor that
 * throws is dropped and the timer restarted.
 */
#include "RDR_ReaderWatch.h"

#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

#include "GLO_Exception.h"
#include "WIN_Error.h"
#include "WIN_Retry.h"

namespace rdr {
namespace {

// What an epoll event's key names.
enum Key_t : std::uint64_t { Monitor, RetryTimer, Wake };

void Add(const win::Handle_t& set, int fd, Key_t key)
{
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = key;
  if (::epoll_ctl(set.Get(), EPOLL_CTL_ADD, fd, &event) != 0) throw win::Error_t(GLO_HERE);
}

}  // namespace

ReaderWatch_t::ReaderWatch_t(const ReaderSources_t& sources)
    : sources_(sources),
      ready_(::epoll_create1(EPOLL_CLOEXEC)),
      retry_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
{
  if (!ready_.IsValid() || !retry_.IsValid()) throw win::Error_t(GLO_HERE);
  Add(ready_, retry_.Get(), RetryTimer);
  if (!Watch()) Retry(true);
}

ReaderWatch_t::~ReaderWatch_t() = default;

bool ReaderWatch_t::Watch() noexcept
{
  try {
    auto monitor = std::make_unique<DriveMonitor_t>(sources_.drives);
    monitor->WatchUDisks2(sources_);
    // Registered before monitor_ is set, so a failed Add leaves monitor_ null and the timer keeps
    // retrying.
    Add(ready_, monitor->Fd(), Monitor);
    monitor_ = std::move(monitor);
    return true;
  } catch (...) {
    // Tried again at the next second.
    return false;
  }
}

void ReaderWatch_t::Retry(bool on)
{
  // The first expiry comes after one second, then one every second.
  const itimerspec everySecond{{1, 0}, {1, 0}};
  const itimerspec off{};
  if (::timerfd_settime(retry_.Get(), 0, on ? &everySecond : &off, nullptr) != 0) throw win::Error_t(GLO_HERE);
}

bool ReaderWatch_t::Changed()
{
  // There are at most three descriptors, one per key, and the zero timeout never blocks.
  epoll_event events[3];
  const int count = win::WIN_Retry([&] { return ::epoll_wait(ready_.Get(), events, 3, 0); });
  if (count < 0) throw win::Error_t(GLO_HERE);
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    switch (events[i].data.u64) {
      case Monitor:
        try {
          if (monitor_->Changed()) changed = true;
        } catch (const glo::Exception_t&) {
          // A source that fails would wake the loop for ever: given up, and
          // watched anew at the next second.
          ::epoll_ctl(ready_.Get(), EPOLL_CTL_DEL, monitor_->Fd(), nullptr);
          monitor_.reset();
          Retry(true);
          changed = true;
        }
        break;
      case RetryTimer: {
        std::uint64_t ticks = 0;
        // Reading the expiry count clears the timer's readiness; otherwise every wait would see it
        // again.
        win::WIN_Retry([&] { return ::read(retry_.Get(), &ticks, sizeof ticks); });
        if (monitor_ == nullptr && Watch()) Retry(false);
        changed = true;
        break;
      }
      case Wake:
        // A zero timeout checks the event without blocking.
        if (wake_->Wait(std::chrono::milliseconds::zero())) changed = true;
        break;
      default:
        break;
    }
  }
  return changed;
}

bool ReaderWatch_t::Wait(std::chrono::milliseconds timeout)
{
  return win::WIN_WaitForAny({&ready_}, timeout).has_value();
}

void ReaderWatch_t::WakeOn(win::Event_t& event)
{
  Add(ready_, event.Handle().Get(), Wake);
  wake_ = &event;
}

}  // namespace rdr
