#pragma once
// The UDisks2 daemon, reached over the system bus with sd-bus: it mounts a
// card as a desktop would (/media/USER/LABEL), for users polkit lets do so,
// and unmounts it again.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "WIN_Error.h"
#include "WIN_Event.h"
#include "WIN_Handle.h"

struct sd_bus;
struct sd_bus_message;

namespace rdr {

// A client of the UDisks2 daemon on a system bus. Not thread-safe: one
// client per thread.
//
// A block device is found by its device number in the daemon's whole object
// tree (ObjectManager.GetManagedObjects, Block.DeviceNumber): one call that
// also tells whether it holds a file system and where that is mounted.
// Lookups wait 5 s for the daemon's answer, Mount and Unmount 25 s; the
// client never powers off or ejects anything (a powered-off reader stays
// off until it is plugged in again).
class UDisks2_t {
 public:
  // The address of the system bus as D-Bus clients take it:
  // $DBUS_SYSTEM_BUS_ADDRESS when set, else "unix:path=/run/dbus/system_bus_socket".
  static std::string SystemBusAddress();
  // Connects to the bus at the address. nullptr when there is no bus there,
  // or no UDisks2 daemon on it (name org.freedesktop.UDisks2 has no owner and
  // cannot be activated); never raises for those. A daemon that is
  // activatable is started, and waited for up to 25 s. win::Error_t only when
  // this process cannot make a connection at all (ENOMEM).
  static std::unique_ptr<UDisks2_t> Connect(const std::string& address);
  UDisks2_t(const UDisks2_t&) = delete;
  UDisks2_t& operator=(const UDisks2_t&) = delete;
  ~UDisks2_t();
  // What Mount did: the folder where the file system is mounted, and
  // whether this call mounted it there (not so when it was mounted
  // already, by anyone).
  struct Mounted_t {
    std::string folder;
    bool made = false;
  };
  // Mounts the file system on the block device with that device number
  // (major/minor as in stat's st_dev/st_rdev), with no user interaction
  // (option "auth.no_user_interaction"). A file system that is already
  // mounted: its first mount point. UDisks2Error_t when the daemon does not
  // mount it.
  Mounted_t Mount(dev_t device);
  // What Unmount did.
  enum class Unmount_t {
    Unmounted,  // the daemon unmounted it from the folder
    NotListed,  // the daemon lists no mount of it on the folder: nothing was done
    Shared,     // mounted elsewhere as well: nothing was done, as the daemon
                // unmounts by device and might take another mount
  };
  // Unmounts the file system on the device from the folder, with no user
  // interaction, and only while the daemon lists the folder as its one
  // mount point. Never powers anything off. UDisks2Error_t when the daemon
  // does not unmount it (EBUSY while files on it are open).
  Unmount_t Unmount(dev_t device, const std::string& folder);
  // From now on every call also waits on the stop event, where one is given
  // (nullptr: none), and a stop ends the wait at once with glo::Terminate_t.
  // A mount that the daemon completes after the stop is unmounted again as
  // soon as its reply arrives, by a thread of its own that takes the bus
  // along: the client is of no further use then.
  void StopOn(win::Event_t* stop) noexcept { stop_ = stop; }
  // A descriptor that becomes readable when the daemon signals a change
  // (ObjectManager InterfacesAdded/InterfacesRemoved, PropertiesChanged of
  // Block/Filesystem objects, the daemon leaving or coming to the bus). It
  // stays readable until Changed(), also for changes that arrived while a
  // call of this client waited for its answer.
  int Fd() const;
  // Takes every message waiting without blocking; true when one of them was
  // such a change. UDisks2Error_t ECONNRESET once the bus has gone.
  bool Changed();

 private:
  struct BusClose_t {
    void operator()(sd_bus* bus) const noexcept;
  };
  using Bus_t = std::unique_ptr<sd_bus, BusClose_t>;
  struct MessageUnref_t {
    void operator()(sd_bus_message* message) const noexcept;
  };
  using Message_t = std::unique_ptr<sd_bus_message, MessageUnref_t>;
  struct Volume_t;
  struct Pending_t;
  // What is done with a reply that arrives after a stop, on the thread
  // that waits for it.
  using LateReply_t = std::function<void(sd_bus*, sd_bus_message*)>;

  explicit UDisks2_t(Bus_t bus);
  // Subscribes to the daemon's changes; false when the bus refuses.
  bool Subscribe();
  // A call of a method of the daemon's object at the path.
  Message_t NewCall(const char* path, const char* interface, const char* member);
  // The daemon's reply to the call; nullptr when it answered with the error
  // named `accepted`; UDisks2Error_t for any other error.
  Message_t Call(sd_bus_message* call, std::uint64_t timeout, const char* accepted = nullptr,
                 const LateReply_t& late = {});
  // The reply, or the error in its place, while the stop event is waited on
  // too; on a stop, late takes over the call.
  Message_t Await(sd_bus_message* call, std::uint64_t timeout, const LateReply_t& late);
  // The file system on the device as the daemon lists it; UDisks2Error_t
  // ENODEV when it lists none.
  Volume_t FileSystemOn(dev_t device);
  // Dispatches what the bus has delivered; false when the bus has gone.
  bool Dispatch();

  Bus_t bus_;
  win::Event_t pending_{true, false};  // set while dispatched changes wait for Changed()
  win::Handle_t ready_;                // an epoll set of the bus and pending_: Fd()
  // Set by the bus's matches for the daemon's signals; shared with a thread
  // that takes the bus along after a stop, whose dispatch may still set it.
  std::shared_ptr<bool> changed_ = std::make_shared<bool>(false);
  win::Event_t* stop_ = nullptr;
};

// What the daemon answered instead of doing what it was asked; win::Error_t's
// errno says the kind: EACCES for a polkit refusal (NotAuthorized*),
// EBUSY for a busy device, ENODEV for a device the daemon does not know or
// that holds no file system, ETIMEDOUT when no answer came in time,
// ECONNRESET when the daemon or bus went away mid-call, EIO otherwise.
class UDisks2Error_t : public win::Error_t {
 public:
  UDisks2Error_t(const char* file, unsigned line, std::uint32_t code, std::string name, std::string text);
  // The D-Bus error name and the daemon's own text, for messages and traces.
  // Where no error came from the daemon, the name is the one sd-bus gives a
  // failure of its own (org.freedesktop.DBus.Error.Timeout), or empty when
  // the answer was the daemon's object tree (a device it does not list, or
  // one without a file system) or a bus that has gone; the text says which.
  const std::string& Name() const noexcept { return name_; }
  const std::string& Text() const noexcept { return text_; }

 private:
  std::string name_;
  std::string text_;
};

}  // namespace rdr
