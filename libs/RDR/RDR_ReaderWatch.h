#pragma once
// Tells when the card readers may have changed, for as long as it lives:
// one descriptor to wait on, for a poll() loop or a QSocketNotifier. It is
// the drive monitor with UDisks2's signals, and it never fails for good: a
// source that fails (the system bus restarted, say) is given up, the watch
// is made anew once a second until it can be, and meanwhile the descriptor
// wakes its caller once a second, so that the readers are read again. No
// call of it waits for the UDisks2 daemon.

#include <chrono>

#include "GLO_NonCopyable.h"
#include "RDR_DismountVolume.h"
#include "RDR_DriveMonitor.h"
#include "WIN_Event.h"
#include "WIN_Handle.h"

namespace rdr {

class ReaderWatch_t : public glo::NonCopyable_t {
 public:
  // Watches the sources' readers, and UDisks2's signals where it runs.
  // Raises win::Error_t only when the descriptor to wait on, or its timer,
  // cannot be made.
  explicit ReaderWatch_t(const ReaderSources_t& sources);
  ~ReaderWatch_t();

  // Readable when Changed() may answer true.
  int Fd() const noexcept { return ready_.Get(); }
  // Takes what the sources reported, without blocking; true when the
  // readers may have changed since the last call. A failing source is
  // never raised: it counts as a change.
  bool Changed();
  // Waits until Fd() is readable or the time has run out; true when it is
  // readable.
  bool Wait(std::chrono::milliseconds timeout);
  // Wakes on the automatic-reset event as well, which stays the caller's
  // and must outlive the watch: set, it counts as a change, and is taken.
  void WakeOn(win::Event_t& event);

 private:
  // Makes the monitor anew; false when it cannot be made yet.
  bool Watch() noexcept;
  void Retry(bool on);

  ReaderSources_t sources_;
  win::Handle_t ready_;  // an epoll set of the monitor, the retry timer and the wake event
  win::Handle_t retry_;  // a timer, once a second while there is no monitor
  std::unique_ptr<DriveMonitor_t> monitor_;
  win::Event_t* wake_ = nullptr;
};

}  // namespace rdr
