// The drive monitor: every source is a descriptor in one epoll set, which
// is the descriptor callers wait on. The set is level-triggered, so a
// source stays readable until Changed() has taken what it reported.
//
// - The system's mount table is watched by libmount's monitor (the kernel
//   wakes readers of mountinfo on every mount and unmount); a mount table
//   file, as tests and diagnosis give one, by inotify on its folder, which
//   sees the file written in place as well as renamed into place.
// - The kernel's block device events (netlink, through libudev) tell at
//   once of readers and cards coming and going, where the devices are the
//   system's own. They need no udev daemon; where they cannot be had (a
//   container without netlink), the reading below still tells.
// - A timer reads <sysfs>/class/block once a second: the disks there and
//   the size of each. A reader without a card has size 0, so a card
//   inserted or taken out changes the size, and a reader plugged in or out
//   the set. Partitions are left out: they come and go with their disk's
//   size. The reading costs a few system calls per disk.
// - UDisks2's signals, once a thread of its own has connected to the
//   daemon: starting the daemon may take 25 s, which no caller waits for.

#include "RDR_DriveMonitor.h"

#include <dirent.h>
#include <fcntl.h>
#include <libmount/libmount.h>
#include <libudev.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "GLO_Exception.h"
#include "RDR_UDisks2.h"
#include "RDR_Unmount.h"
#include "WIN_Error.h"
#include "WIN_Event.h"
#include "WIN_Handle.h"
#include "WIN_Retry.h"
#include "WIN_Utilities.h"

namespace rdr {
namespace {

struct MountMonitorFree_t {
  void operator()(libmnt_monitor* monitor) const noexcept { mnt_unref_monitor(monitor); }
};
struct UdevFree_t {
  void operator()(udev* context) const noexcept { udev_unref(context); }
};
struct UdevMonitorFree_t {
  void operator()(udev_monitor* monitor) const noexcept { udev_monitor_unref(monitor); }
};
struct UdevDeviceFree_t {
  void operator()(udev_device* device) const noexcept { udev_device_unref(device); }
};
struct FolderClose_t {
  void operator()(DIR* folder) const noexcept { ::closedir(folder); }
};

// The disks of class/block by name, each with the text of its size file
// (empty where it cannot be read), ordered by name.
using Disks_t = std::vector<std::pair<std::string, std::string>>;

std::string ReadSize(int folder, const std::string& disk)
{
  const win::Handle_t file(::openat(folder, (disk + "/size").c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsValid()) return {};
  char text[32];
  const ssize_t length = win::WIN_Retry([&] { return ::read(file.Get(), text, sizeof text); });
  return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// A folder that cannot be read has no disks: a fixture tree before its
// first disk has no class/block yet.
Disks_t ReadDisks(const std::string& blockFolder)
{
  Disks_t disks;
  win::Handle_t handle(::open(blockFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!handle.IsValid()) return disks;
  const std::unique_ptr<DIR, FolderClose_t> folder(::fdopendir(handle.Get()));
  if (folder == nullptr) return disks;
  // The folder stream owns the descriptor now.
  const int fd = handle.Release();
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || ::faccessat(fd, (name + "/partition").c_str(), F_OK, 0) == 0) continue;
    disks.emplace_back(name, ReadSize(fd, name));
  }
  std::sort(disks.begin(), disks.end());
  return disks;
}

// A connection to UDisks2 being made on a thread of its own, which owns
// this as much as the monitor does: either may go first.
struct Connecting_t {
  std::mutex lock;
  std::unique_ptr<UDisks2_t> client;
  win::Event_t made{true, false};
};

}  // namespace

struct DriveMonitor_t::Sources_t {
  // What an epoll event's key names; watched descriptors follow the last.
  enum Key_t : std::uint64_t { MountMonitor, MountTableFolder, DeviceEvents, Timer, UDisks2Made, FirstWatched };

  win::Handle_t epoll;
  std::unique_ptr<libmnt_monitor, MountMonitorFree_t> mountMonitor;
  win::Handle_t mountTableFolder;
  std::string mountTableName;
  std::unique_ptr<udev, UdevFree_t> udevContext;
  std::unique_ptr<udev_monitor, UdevMonitorFree_t> deviceEvents;
  win::Handle_t timer;
  std::string blockFolder;
  Disks_t disks;
  std::vector<std::function<bool()>> watched;
  // The UDisks2 client whose signals are watched, where one runs, and the
  // connection to it while it is being made.
  std::unique_ptr<UDisks2_t> udisks;
  std::shared_ptr<Connecting_t> connecting;

  bool TryAdd(int fd, std::uint64_t key) noexcept
  {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = key;
    return ::epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, fd, &event) == 0;
  }

  void Add(int fd, std::uint64_t key)
  {
    if (!TryAdd(fd, key)) throw win::Error_t(GLO_HERE);
  }

  void WatchSystemMountTable()
  {
    mountMonitor.reset(mnt_new_monitor());
    if (mountMonitor == nullptr) throw win::Error_t(GLO_HERE, ENOMEM);
    if (const int failed = mnt_monitor_enable_kernel(mountMonitor.get(), 1); failed < 0)
      throw win::Error_t(GLO_HERE, static_cast<std::uint32_t>(-failed));
    const int fd = mnt_monitor_get_fd(mountMonitor.get());
    if (fd < 0) throw win::Error_t(GLO_HERE, static_cast<std::uint32_t>(-fd));
    Add(fd, MountMonitor);
  }

  void WatchMountTableFile(const std::u16string& path)
  {
    const std::filesystem::path file = win::WIN_SystemPath(path);
    mountTableName = file.filename().string();
    const std::filesystem::path parent = file.parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    mountTableFolder.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!mountTableFolder.IsValid()) throw win::Error_t(GLO_HERE);
    if (::inotify_add_watch(mountTableFolder.Get(), folder.c_str(),
                            IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR) < 0)
      throw win::FileError_t(GLO_HERE, path);
    Add(mountTableFolder.Get(), MountTableFolder);
  }

  // Without device events the timer's reading still tells, a little later.
  void WatchDeviceEvents() noexcept
  {
    udevContext.reset(udev_new());
    if (udevContext == nullptr) return;
    deviceEvents.reset(udev_monitor_new_from_netlink(udevContext.get(), "kernel"));
    if (deviceEvents == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(deviceEvents.get(), "block", nullptr) < 0 ||
        udev_monitor_enable_receiving(deviceEvents.get()) < 0 ||
        !TryAdd(udev_monitor_get_fd(deviceEvents.get()), DeviceEvents)) {
      deviceEvents.reset();
      udevContext.reset();
    }
  }

  void StartTimer()
  {
    timer.Reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!timer.IsValid()) throw win::Error_t(GLO_HERE);
    const itimerspec everySecond{{1, 0}, {1, 0}};
    if (::timerfd_settime(timer.Get(), 0, &everySecond, nullptr) != 0) throw win::Error_t(GLO_HERE);
    Add(timer.Get(), Timer);
  }

  bool TakeMountChanges()
  {
    bool changed = false;
    for (;;) {
      const char* file = nullptr;
      int type = 0;
      const int result = mnt_monitor_next_change(mountMonitor.get(), &file, &type);
      if (result < 0) throw win::Error_t(GLO_HERE, static_cast<std::uint32_t>(-result));
      if (result > 0) return changed;
      changed = true;
    }
  }

  // Only the mount table's own name counts; a lost event (queue overflow)
  // or a folder that went away may have hidden it.
  bool TakeMountTableEvents()
  {
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t length = win::WIN_Retry([&] { return ::read(mountTableFolder.Get(), buffer, sizeof buffer); });
      if (length < 0) {
        if (errno == EAGAIN) return changed;
        throw win::Error_t(GLO_HERE);
      }
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        if ((event->mask & (IN_Q_OVERFLOW | IN_IGNORED)) != 0 || (event->len > 0 && mountTableName == event->name))
          changed = true;
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  // The reading is taken anew, so that the next tick does not tell the
  // same change again.
  bool TakeDeviceEvents()
  {
    bool changed = false;
    while (const std::unique_ptr<udev_device, UdevDeviceFree_t> device{udev_monitor_receive_device(deviceEvents.get())})
      changed = true;
    if (changed) disks = ReadDisks(blockFolder);
    return changed;
  }

  bool TakeTick()
  {
    std::uint64_t ticks = 0;
    if (win::WIN_Retry([&] { return ::read(timer.Get(), &ticks, sizeof ticks); }) < 0 && errno != EAGAIN)
      throw win::Error_t(GLO_HERE);
    Disks_t now = ReadDisks(blockFolder);
    if (now == disks) return false;
    disks = std::move(now);
    return true;
  }

  // The client the connecting thread made, where the daemon runs: its
  // signals are watched from now on, and the readers are worth reading
  // again.
  bool TakeUDisks2()
  {
    std::unique_ptr<UDisks2_t> client;
    {
      const std::lock_guard guard(connecting->lock);
      client = std::move(connecting->client);
    }
    ::epoll_ctl(epoll.Get(), EPOLL_CTL_DEL, connecting->made.Handle().Get(), nullptr);
    if (client == nullptr) return false;
    UDisks2_t* signals = client.get();
    watched.reserve(watched.size() + 1);
    Add(signals->Fd(), FirstWatched + watched.size());
    watched.emplace_back([signals] { return signals->Changed(); });
    udisks = std::move(client);
    return true;
  }

  bool Take(std::uint64_t key)
  {
    switch (key) {
      case UDisks2Made:
        return TakeUDisks2();
      case MountMonitor:
        return TakeMountChanges();
      case MountTableFolder:
        return TakeMountTableEvents();
      case DeviceEvents:
        return TakeDeviceEvents();
      case Timer:
        return TakeTick();
      default:
        return watched.at(key - FirstWatched)();
    }
  }
};

DriveMonitor_t::DriveMonitor_t(const win::DriveSources_t& sources) : sources_(std::make_unique<Sources_t>())
{
  Sources_t& s = *sources_;
  s.epoll.Reset(::epoll_create1(EPOLL_CLOEXEC));
  if (!s.epoll.IsValid()) throw win::Error_t(GLO_HERE);
  if (sources.SystemMountTable())
    s.WatchSystemMountTable();
  else
    s.WatchMountTableFile(sources.mountTable);
  if (sources.SystemDevices()) s.WatchDeviceEvents();
  s.blockFolder = win::WIN_SystemPath(sources.sysfs) + "/class/block";
  s.disks = ReadDisks(s.blockFolder);
  s.StartTimer();
}

DriveMonitor_t::~DriveMonitor_t() = default;

int DriveMonitor_t::Fd() const noexcept
{
  return sources_->epoll.Get();
}

bool DriveMonitor_t::Changed()
{
  Sources_t& s = *sources_;
  std::vector<epoll_event> events(Sources_t::FirstWatched + s.watched.size());
  const int count =
      win::WIN_Retry([&] { return ::epoll_wait(s.epoll.Get(), events.data(), static_cast<int>(events.size()), 0); });
  if (count < 0) throw win::Error_t(GLO_HERE);
  bool changed = false;
  for (int i = 0; i < count; ++i)
    if (s.Take(events[static_cast<std::size_t>(i)].data.u64)) changed = true;
  return changed;
}

void DriveMonitor_t::Watch(int fd, std::function<bool()> drain)
{
  if (!drain) throw win::Error_t(GLO_HERE, EINVAL);
  Sources_t& s = *sources_;
  // Room first, so that a descriptor in the set always has its drain.
  s.watched.reserve(s.watched.size() + 1);
  s.Add(fd, Sources_t::FirstWatched + s.watched.size());
  s.watched.push_back(std::move(drain));
}

bool DriveMonitor_t::Wait(std::chrono::milliseconds timeout)
{
  return win::WIN_WaitForAny({&sources_->epoll}, timeout).has_value();
}

void DriveMonitor_t::WatchUDisks2(const ReaderSources_t& sources)
{
  Sources_t& s = *sources_;
  if (s.udisks != nullptr || s.connecting != nullptr || !sources.udisks) return;
  auto connecting = std::make_shared<Connecting_t>();
  s.Add(connecting->made.Handle().Get(), Sources_t::UDisks2Made);
  s.connecting = connecting;
  try {
    std::thread([connecting, sources] {
      std::unique_ptr<UDisks2_t> client;
      try {
        client = RDR_UDisks2For(sources);
      } catch (...) {
        // No connection: there are no signals to watch.
      }
      const std::lock_guard guard(connecting->lock);
      connecting->client = std::move(client);
      try {
        connecting->made.Set();
      } catch (...) {
        // The monitor never hears of it, and watches what it has.
      }
    }).detach();
  } catch (const std::system_error&) {
    throw win::Error_t(GLO_HERE, EAGAIN);
  }
}

}  // namespace rdr
