#pragma once
// Tells the drive page when to read the drives again, without the user
// asking: one descriptor that a poll() loop or a QSocketNotifier waits on.
//
// What is watched: the mount table (volumes mounted and unmounted), the
// kernel's block device events where the system's own devices are read, and
// once a second the disks of <sysfs>/class/block with their sizes (a reader
// without a card has size 0), which also serves fixture trees and machines
// without device events. One change may be told more than once (a device
// event, then a reading that raced with it); a caller reads the drives
// again either way.

#include <chrono>
#include <functional>
#include <memory>

#include "RDR_DismountVolume.h"
#include "WIN_Drives.h"

namespace rdr {

// Tells when the drives may have changed: a volume mounted or unmounted, a
// card inserted into or taken out of a reader, a reader plugged in or out.
// One descriptor to wait on, for a poll() loop or a QSocketNotifier.
class DriveMonitor_t {
 public:
  // Watches the sources' mount table and readers. Raises win::Error_t when no
  // descriptor can be made at all: the one to wait on, its once-a-second
  // timer, or the watch of the mount table (win::FileError_t for a mount table
  // file whose folder cannot be watched). The kernel's device events are
  // used where they can be had.
  explicit DriveMonitor_t(const win::DriveSources_t& sources);
  DriveMonitor_t(const DriveMonitor_t&) = delete;
  DriveMonitor_t& operator=(const DriveMonitor_t&) = delete;
  ~DriveMonitor_t();
  // Readable when Changed() may answer true.
  int Fd() const noexcept;
  // Takes what the sources reported, without blocking; true when something
  // changed since the last call. Raises win::Error_t when a source fails.
  bool Changed();
  // Watches another descriptor too: when it is readable, Changed() calls
  // drain, and its answer counts. (The UDisks2 client's signals come this way.)
  // The descriptor stays the caller's and must stay open while it is
  // watched; drain must take what made it readable. Raises win::Error_t when the
  // descriptor cannot be watched (EBADF, EEXIST when watched already).
  void Watch(int fd, std::function<bool()> drain);
  // Watches UDisks2's signals too, where it runs as the sources say: it
  // knows of cards that are in but not mounted. The connection is made on
  // a thread of its own, so that this never waits for the daemon; once
  // made, it counts as a change. Once is enough.
  void WatchUDisks2(const ReaderSources_t& sources);
  // Waits until Fd() is readable or the time has run out; true when it is
  // readable. Raises win::Error_t when the wait fails.
  bool Wait(std::chrono::milliseconds timeout);

 private:
  struct Sources_t;
  std::unique_ptr<Sources_t> sources_;
};

}  // namespace rdr
