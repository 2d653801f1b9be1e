#include "RDR_UDisks2.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/sysmacros.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "GLO_Exception.h"
#include "WIN_Retry.h"

namespace rdr {
namespace {

using namespace std::chrono_literals;

// sd-bus counts in microseconds.
constexpr std::uint64_t LookupTimeout = 5'000'000;
constexpr std::uint64_t ActionTimeout = 25'000'000;

constexpr char Service[] = "org.freedesktop.UDisks2";
constexpr char ManagerPath[] = "/org/freedesktop/UDisks2";
constexpr char BlockInterface[] = "org.freedesktop.UDisks2.Block";
constexpr char FilesystemInterface[] = "org.freedesktop.UDisks2.Filesystem";
constexpr char AlreadyMounted[] = "org.freedesktop.UDisks2.Error.AlreadyMounted";
constexpr char NotMounted[] = "org.freedesktop.UDisks2.Error.NotMounted";

// What each answer instead of a reply means.
struct Kind_t {
  std::string_view name;
  std::uint32_t code;
};
constexpr Kind_t Kinds[] = {
    {"org.freedesktop.UDisks2.Error.NotAuthorized", EACCES},
    {"org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", EACCES},
    {"org.freedesktop.UDisks2.Error.NotAuthorizedDismissed", EACCES},
    {"org.freedesktop.DBus.Error.AccessDenied", EACCES},
    {"org.freedesktop.UDisks2.Error.DeviceBusy", EBUSY},
    // The device went away between the lookup and the call.
    {"org.freedesktop.DBus.Error.UnknownObject", ENODEV},
    {"org.freedesktop.DBus.Error.UnknownInterface", ENODEV},
    {"org.freedesktop.DBus.Error.UnknownMethod", ENODEV},
    {"org.freedesktop.UDisks2.Error.Timedout", ETIMEDOUT},
    {"org.freedesktop.DBus.Error.Timeout", ETIMEDOUT},
    {"org.freedesktop.DBus.Error.TimedOut", ETIMEDOUT},
    // The bus answers so for a daemon that left without replying (the bus's
    // own reply timeout is off by default) or that is no longer there.
    {"org.freedesktop.DBus.Error.NoReply", ECONNRESET},
    {"org.freedesktop.DBus.Error.ServiceUnknown", ECONNRESET},
    {"org.freedesktop.DBus.Error.NameHasNoOwner", ECONNRESET},
    {"org.freedesktop.DBus.Error.Disconnected", ECONNRESET},
};

// The kind of a failed call, by the error's name, else by what sd-bus
// itself returned.
std::uint32_t KindOf(std::string_view name, int failure)
{
  for (const Kind_t& kind : Kinds)
    if (kind.name == name) return kind.code;
  switch (failure) {
    case ETIMEDOUT:
      return ETIMEDOUT;
    case ECONNRESET:
    case ENOTCONN:
    case EPIPE:
    case ESHUTDOWN:
    case ECONNREFUSED:
      return ECONNRESET;
    default:
      return EIO;
  }
}

// An sd_bus_error that frees itself.
class BusError_t {
 public:
  BusError_t() = default;
  BusError_t(const BusError_t&) = delete;
  BusError_t& operator=(const BusError_t&) = delete;
  ~BusError_t() { sd_bus_error_free(&error_); }

  sd_bus_error* Get() noexcept { return &error_; }
  std::string Name() const { return error_.name != nullptr ? error_.name : ""; }
  std::string Text() const { return error_.message != nullptr ? error_.message : ""; }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

void Check(int result)
{
  if (result < 0) throw win::Error_t(GLO_HERE, static_cast<std::uint32_t>(-result));
}

std::string DeviceText(dev_t device)
{
  return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// Reads a reply. A reply of another shape than the daemon's interface
// promises is EIO.
class Reader_t {
 public:
  explicit Reader_t(sd_bus_message* message) noexcept : message_(message) {}

  // False at the end of the array the reader is in.
  bool Enter(char type, const char* contents) { return Read(sd_bus_message_enter_container(message_, type, contents)); }
  void Exit() { Read(sd_bus_message_exit_container(message_)); }
  void Skip(const char* types) { Read(sd_bus_message_skip(message_, types)); }
  std::string Text(char type)
  {
    const char* text = nullptr;
    Read(sd_bus_message_read_basic(message_, type, &text));
    return text;
  }
  std::uint64_t Number()
  {
    std::uint64_t number = 0;
    Read(sd_bus_message_read_basic(message_, 't', &number));
    return number;
  }
  // The next byte string of an array of them, without its closing NULs;
  // nothing at the end of the array.
  std::optional<std::string> Bytes()
  {
    const void* bytes = nullptr;
    std::size_t size = 0;
    if (!Read(sd_bus_message_read_array(message_, 'y', &bytes, &size))) return std::nullopt;
    std::string text(static_cast<const char*>(bytes), size);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }
  // Reads a property list (a{sv}): each name goes to `read`, which reads or
  // skips the value.
  template <class Read_t>
  void Properties(Read_t read)
  {
    Enter('a', "{sv}");
    while (Enter('e', "sv")) {
      read(Text('s'));
      Exit();
    }
    Exit();
  }

 private:
  static bool Read(int result)
  {
    if (result < 0)
      throw UDisks2Error_t(GLO_HERE, EIO, "", std::string("unexpected answer from UDisks2: ") + std::strerror(-result));
    return result > 0;
  }

  sd_bus_message* message_;
};

// A message of the bus's own calls, which the client's types do not reach.
using BusMessage_t = std::unique_ptr<sd_bus_message, decltype(&sd_bus_message_unref)>;

BusMessage_t CallToBus(sd_bus* bus, const char* method)
{
  sd_bus_message* created = nullptr;
  Check(sd_bus_message_new_method_call(bus, &created, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", method));
  return BusMessage_t(created, &sd_bus_message_unref);
}

bool HasOwner(sd_bus* bus)
{
  const BusMessage_t call = CallToBus(bus, "NameHasOwner");
  Check(sd_bus_message_append(call.get(), "s", Service));
  sd_bus_message* answer = nullptr;
  if (sd_bus_call(bus, call.get(), LookupTimeout, nullptr, &answer) < 0) return false;
  const BusMessage_t reply(answer, &sd_bus_message_unref);
  int owned = 0;
  return sd_bus_message_read_basic(reply.get(), 'b', &owned) > 0 && owned != 0;
}

// Starts the daemon where a service file names it, and waits until it is
// on the bus.
bool Activated(sd_bus* bus)
{
  const BusMessage_t call = CallToBus(bus, "StartServiceByName");
  Check(sd_bus_message_append(call.get(), "su", Service, 0u));
  return sd_bus_call(bus, call.get(), ActionTimeout, nullptr, nullptr) >= 0;
}

// Both: no password prompt may appear, and no one would answer it.
void AppendOptions(sd_bus_message* call)
{
  Check(sd_bus_message_append(call, "a{sv}", 1, "auth.no_user_interaction", "b", 1));
}

}  // namespace

// A file system's block object in the daemon's tree.
struct UDisks2_t::Volume_t {
  std::string path;
  bool filesystem = false;
  std::vector<std::string> mountPoints;
};

void UDisks2_t::BusClose_t::operator()(sd_bus* bus) const noexcept
{
  sd_bus_close_unref(bus);
}

void UDisks2_t::MessageUnref_t::operator()(sd_bus_message* message) const noexcept
{
  sd_bus_message_unref(message);
}

std::string UDisks2_t::SystemBusAddress()
{
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  return address != nullptr && *address != '\0' ? address : "unix:path=/run/dbus/system_bus_socket";
}

std::unique_ptr<UDisks2_t> UDisks2_t::Connect(const std::string& address)
{
  sd_bus* opened = nullptr;
  Check(sd_bus_new(&opened));
  Bus_t bus(opened);
  if (sd_bus_set_address(bus.get(), address.c_str()) < 0 || sd_bus_set_bus_client(bus.get(), 1) < 0 ||
      sd_bus_set_method_call_timeout(bus.get(), LookupTimeout) < 0 || sd_bus_start(bus.get()) < 0)
    return nullptr;
  // The bus refuses to start a name that no service file names, even one
  // that has an owner: the owner is asked for first.
  if (!HasOwner(bus.get()) && !Activated(bus.get())) return nullptr;
  std::unique_ptr<UDisks2_t> client(new UDisks2_t(std::move(bus)));
  if (!client->Subscribe()) return nullptr;
  return client;
}

UDisks2_t::UDisks2_t(Bus_t bus) : bus_(std::move(bus)), ready_(::epoll_create1(EPOLL_CLOEXEC))
{
  if (!ready_.IsValid()) throw win::Error_t(GLO_HERE);
  for (const int fd : {sd_bus_get_fd(bus_.get()), pending_.Handle().Get()}) {
    Check(fd);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (::epoll_ctl(ready_.Get(), EPOLL_CTL_ADD, fd, &event) != 0) throw win::Error_t(GLO_HERE);
  }
}

UDisks2_t::~UDisks2_t() = default;

bool UDisks2_t::Subscribe()
{
  static const char* const rules[] = {
      "type='signal',path='/org/freedesktop/UDisks2',interface='org.freedesktop.DBus.ObjectManager'",
      "type='signal',path_namespace='/org/freedesktop/UDisks2',interface='org.freedesktop.DBus.Properties',"
      "member='PropertiesChanged',arg0='org.freedesktop.UDisks2.Block'",
      "type='signal',path_namespace='/org/freedesktop/UDisks2',interface='org.freedesktop.DBus.Properties',"
      "member='PropertiesChanged',arg0='org.freedesktop.UDisks2.Filesystem'",
      // A daemon that stops or restarts takes all its objects with it.
      "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',interface='org.freedesktop.DBus',"
      "member='NameOwnerChanged',arg0='org.freedesktop.UDisks2'",
  };
  const auto changed = [](sd_bus_message*, void* flag, sd_bus_error*) {
    *static_cast<bool*>(flag) = true;
    return 0;
  };
  for (const char* rule : rules)
    if (sd_bus_add_match(bus_.get(), nullptr, rule, changed, changed_.get()) < 0) return false;
  return true;
}

UDisks2_t::Message_t UDisks2_t::NewCall(const char* path, const char* interface, const char* member)
{
  sd_bus_message* created = nullptr;
  Check(sd_bus_message_new_method_call(bus_.get(), &created, Service, path, interface, member));
  return Message_t(created);
}

// A call's reply as it arrives.
struct UDisks2_t::Pending_t {
  Message_t reply;
  struct SlotUnref_t {
    void operator()(sd_bus_slot* slot) const noexcept { sd_bus_slot_unref(slot); }
  };
  std::unique_ptr<sd_bus_slot, SlotUnref_t> slot;

  static int Take(sd_bus_message* reply, void* pending, sd_bus_error*)
  {
    static_cast<Pending_t*>(pending)->reply.reset(sd_bus_message_ref(reply));
    return 0;
  }
};

UDisks2_t::Message_t UDisks2_t::Await(sd_bus_message* call, std::uint64_t timeout, const LateReply_t& late)
{
  auto pending = std::make_unique<Pending_t>();
  sd_bus_slot* slot = nullptr;
  // sd-bus's own time limit comes after ours, which counts as a time-out.
  Check(sd_bus_call_async(bus_.get(), &slot, call, &Pending_t::Take, pending.get(), timeout + 1'000'000));
  pending->slot.reset(slot);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout);
  // The daemon may still do what it was asked after we stop waiting for
  // it: its answer is then waited for, as long again, on a thread that
  // owns the bus from now on.
  const auto handOver = [&] {
    if (!late) return;
    try {
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout);
      // The bus's matches still tell of changes, into the flag it keeps.
      std::thread([bus = std::move(bus_), pending = std::move(pending), changed = changed_, late, until]() mutable {
        while (pending->reply == nullptr && std::chrono::steady_clock::now() < until) {
          if (sd_bus_process(bus.get(), nullptr) > 0) continue;
          sd_bus_wait(bus.get(), 100'000);
        }
        if (pending->reply != nullptr && !sd_bus_message_is_method_error(pending->reply.get(), nullptr))
          late(bus.get(), pending->reply.get());
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the answer is not waited for.
    }
  };
  for (;;) {
    if (!Dispatch() && pending->reply == nullptr)
      throw UDisks2Error_t(GLO_HERE, ECONNRESET, "", "the system bus has gone");
    if (pending->reply != nullptr) return std::move(pending->reply);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      handOver();
      throw UDisks2Error_t(GLO_HERE, ETIMEDOUT, "org.freedesktop.DBus.Error.Timeout", "UDisks2 did not answer in time");
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + 1ms;
    pollfd waited[2] = {{sd_bus_get_fd(bus_.get()), static_cast<short>(sd_bus_get_events(bus_.get())), 0},
                        {stop_->Handle().Get(), POLLIN, 0}};
    if (win::WIN_Retry([&] { return ::poll(waited, 2, static_cast<int>(left.count())); }) < 0)
      throw win::Error_t(GLO_HERE);
    if (waited[1].revents == 0) continue;
    handOver();
    throw glo::Terminate_t(GLO_HERE);
  }
}

UDisks2_t::Message_t UDisks2_t::Call(sd_bus_message* call, std::uint64_t timeout, const char* accepted,
                                     const LateReply_t& late)
{
  BusError_t error;
  int result = 0;
  Message_t reply;
  if (stop_ == nullptr) {
    sd_bus_message* answer = nullptr;
    result = sd_bus_call(bus_.get(), call, timeout, error.Get(), &answer);
    reply.reset(answer);
  } else {
    reply = Await(call, timeout, late);
    if (sd_bus_message_is_method_error(reply.get(), nullptr)) {
      // The copy answers with the error's own errno, not with a failure.
      result = sd_bus_error_copy(error.Get(), sd_bus_message_get_error(reply.get()));
      if (result >= 0) result = -EIO;
      reply.reset();
    }
  }
  // Signals that arrived while the call waited were queued, not left on the
  // socket: Fd() must stay readable for them. sd-bus closes the socket of a
  // bus that has gone, so then Fd() stays readable for Changed() to say so.
  if (!Dispatch() || *changed_) pending_.Set();
  if (result >= 0) return reply;
  if (accepted != nullptr && sd_bus_error_has_name(error.Get(), accepted)) return nullptr;
  throw UDisks2Error_t(GLO_HERE, KindOf(error.Name(), -result), error.Name(), error.Text());
}

UDisks2_t::Volume_t UDisks2_t::FileSystemOn(dev_t device)
{
  const Message_t call = NewCall(ManagerPath, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
  const Message_t reply = Call(call.get(), LookupTimeout);
  Reader_t in(reply.get());
  in.Enter('a', "{oa{sa{sv}}}");
  while (in.Enter('e', "oa{sa{sv}}")) {
    Volume_t volume;
    volume.path = in.Text('o');
    std::optional<std::uint64_t> number;
    in.Enter('a', "{sa{sv}}");
    while (in.Enter('e', "sa{sv}")) {
      const std::string interface = in.Text('s');
      if (interface == BlockInterface) {
        in.Properties([&](const std::string& name) {
          if (name != "DeviceNumber") return in.Skip("v");
          in.Enter('v', "t");
          number = in.Number();
          in.Exit();
        });
      } else if (interface == FilesystemInterface) {
        volume.filesystem = true;
        in.Properties([&](const std::string& name) {
          if (name != "MountPoints") return in.Skip("v");
          in.Enter('v', "aay");
          in.Enter('a', "ay");
          while (const std::optional<std::string> mountPoint = in.Bytes()) volume.mountPoints.push_back(*mountPoint);
          in.Exit();
          in.Exit();
        });
      } else {
        in.Skip("a{sv}");
      }
      in.Exit();
    }
    in.Exit();
    in.Exit();
    if (number != static_cast<std::uint64_t>(device)) continue;
    if (!volume.filesystem)
      throw UDisks2Error_t(GLO_HERE, ENODEV, "", "block device " + DeviceText(device) + " holds no file system");
    return volume;
  }
  throw UDisks2Error_t(GLO_HERE, ENODEV, "", "UDisks2 knows no block device " + DeviceText(device));
}

UDisks2_t::Mounted_t UDisks2_t::Mount(dev_t device)
{
  const Volume_t volume = FileSystemOn(device);
  if (!volume.mountPoints.empty()) return {volume.mountPoints.front(), false};
  const Message_t call = NewCall(volume.path.c_str(), FilesystemInterface, "Mount");
  AppendOptions(call.get());
  // A mount made after a stop is taken back at once.
  const auto unmount = [path = volume.path](sd_bus* bus, sd_bus_message*) {
    try {
      sd_bus_message* created = nullptr;
      Check(sd_bus_message_new_method_call(bus, &created, Service, path.c_str(), FilesystemInterface, "Unmount"));
      const Message_t undo(created);
      AppendOptions(undo.get());
      sd_bus_call(bus, undo.get(), ActionTimeout, nullptr, nullptr);
    } catch (const win::Error_t&) {
      // It stays mounted, as a desktop would have left it.
    }
  };
  const Message_t reply = Call(call.get(), ActionTimeout, AlreadyMounted, unmount);
  if (reply != nullptr) return {Reader_t(reply.get()).Text('s'), true};
  // Someone else mounted it since the lookup.
  const Volume_t now = FileSystemOn(device);
  if (now.mountPoints.empty())
    throw UDisks2Error_t(GLO_HERE, EIO, AlreadyMounted, "mounted and unmounted again by others meanwhile");
  return {now.mountPoints.front(), false};
}

UDisks2_t::Unmount_t UDisks2_t::Unmount(dev_t device, const std::string& folder)
{
  const Volume_t volume = FileSystemOn(device);
  if (std::find(volume.mountPoints.begin(), volume.mountPoints.end(), folder) == volume.mountPoints.end())
    return Unmount_t::NotListed;
  if (volume.mountPoints.size() > 1) return Unmount_t::Shared;
  const Message_t call = NewCall(volume.path.c_str(), FilesystemInterface, "Unmount");
  AppendOptions(call.get());
  // Unmounted by someone else since the lookup: nothing of it is left to do.
  return Call(call.get(), ActionTimeout, NotMounted) != nullptr ? Unmount_t::Unmounted : Unmount_t::NotListed;
}

int UDisks2_t::Fd() const
{
  return ready_.Get();
}

bool UDisks2_t::Dispatch()
{
  for (;;) {
    const int result = sd_bus_process(bus_.get(), nullptr);
    if (result < 0) return false;
    if (result == 0) return sd_bus_is_open(bus_.get()) > 0;
  }
}

bool UDisks2_t::Changed()
{
  pending_.Reset();
  if (!Dispatch()) {
    pending_.Set();
    throw UDisks2Error_t(GLO_HERE, ECONNRESET, "", "the system bus has gone");
  }
  return std::exchange(*changed_, false);
}

UDisks2Error_t::UDisks2Error_t(const char* file, unsigned line, std::uint32_t code, std::string name, std::string text)
    : win::Error_t(file, line, code), name_(std::move(name)), text_(std::move(text))
{
}

}  // namespace rdr
