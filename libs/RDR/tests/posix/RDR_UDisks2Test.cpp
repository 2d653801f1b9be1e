// The UDisks2 client against the real udisksd, in the rig of
// tests/support/udisks (ctest udisks_rig_RDR), and against a stand-in daemon
// on a private bus for what the real one cannot show here: a polkit
// refusal, a daemon that vanishes or hangs.

#include "RDR_UDisks2.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>
#include <thread>

#include "DriveFixtures.h"
#include "GLO_Text.h"
#include "LoopCard.h"
#include "PrivateBus.h"
#include "Programs.h"
#include "RDR_ReaderCard.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "Unavailable.h"
#include "WIN_Handle.h"
#include "WIN_MountTable.h"
#include "WIN_ResourceString.h"

namespace {

using namespace std::chrono_literals;
using rdr::UDisks2_t;
using rdr::UDisks2Error_t;

// Waits until the descriptor is readable; false when the time runs out.
bool Readable(int fd, std::chrono::milliseconds timeout)
{
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, static_cast<int>(timeout.count())) > 0;
}

// What a call raised instead of doing its work; code 0 when it raised
// nothing.
struct Refusal_t {
  std::uint32_t code = 0;
  std::string name;
  std::string text;
};

std::ostream& operator<<(std::ostream& out, const Refusal_t& refusal)
{
  return out << refusal.code << " (" << refusal.name << ": " << refusal.text << ")";
}

Refusal_t Refusal(const std::function<void()>& call)
{
  try {
    call();
  } catch (const UDisks2Error_t& error) {
    return {error.Code(), error.Name(), error.Text()};
  }
  return {};
}

// --- Against the real daemon, in the rig -------------------------------------

// Whether the mount table lists the device mounted there.
bool Listed(const std::string& mountPoint, dev_t device)
{
  for (const win::MountEntry_t& entry : win::WIN_ReadMountTable(u"/proc/self/mountinfo"))
    if (entry.mountPoint == mountPoint && entry.device == device) return true;
  return false;
}

class UDisks2Rig : public testing::Test {
 protected:
  void SetUp() override
  {
    const char* rig = std::getenv("VELMORA_UDISKS_RIG");
    if (rig == nullptr || std::string_view(rig) != "1")
      GTEST_SKIP() << "these run against the real udisksd in its rig, through the ctest entry udisks_rig_RDR";
    client_ = UDisks2_t::Connect(UDisks2_t::SystemBusAddress());
    ASSERT_NE(client_, nullptr) << "no UDisks2 daemon on the rig's system bus";
  }

  // A new card reaches the daemon through udev a moment after it is
  // attached: until then it is a device the daemon does not know, or one
  // without a file system.
  std::string MountWhenSeen(dev_t card)
  {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      try {
        const UDisks2_t::Mounted_t mounted = client_->Mount(card);
        EXPECT_TRUE(mounted.made);
        return mounted.folder;
      } catch (const UDisks2Error_t& error) {
        if (error.Code() != ENODEV || std::chrono::steady_clock::now() > deadline) throw;
      }
      Readable(client_->Fd(), 1s);
      client_->Changed();
    }
  }

  std::unique_ptr<UDisks2_t> client_;
};

TEST_F(UDisks2Rig, MountsACardWhereADesktopWouldAndUnmountsIt)
{
  const vtest::LoopCard card("VELRIG", vtest::LoopCard::Unmounted);
  if (!card.Attached()) VTEST_UNAVAILABLE(card.Why());

  const std::string root = MountWhenSeen(card.DeviceNumber());
  EXPECT_EQ(root, "/media/root/VELRIG");
  ASSERT_TRUE(Listed(root, card.DeviceNumber()));
  vtest::WriteFile(root + "/ldr_sys/avtn_db.bin", "terrain");
  EXPECT_EQ(vtest::ReadFile(root + "/ldr_sys/avtn_db.bin"), "terrain");
  // Mounted already: where it is, and not by this call.
  const UDisks2_t::Mounted_t again = client_->Mount(card.DeviceNumber());
  EXPECT_EQ(again.folder, root);
  EXPECT_FALSE(again.made);

  // Not from a folder it is not mounted on.
  EXPECT_EQ(client_->Unmount(card.DeviceNumber(), "/media/root/OTHER"), UDisks2_t::Unmount_t::NotListed);
  EXPECT_TRUE(Listed(root, card.DeviceNumber()));
  EXPECT_EQ(client_->Unmount(card.DeviceNumber(), root), UDisks2_t::Unmount_t::Unmounted);
  EXPECT_FALSE(Listed(root, card.DeviceNumber()));
  // Unmounted already: nothing to do.
  EXPECT_EQ(client_->Unmount(card.DeviceNumber(), root), UDisks2_t::Unmount_t::NotListed);
}

TEST_F(UDisks2Rig, UnmountOfACardWithAnOpenFileIsBusy)
{
  const vtest::LoopCard card("VELBUSY", vtest::LoopCard::Unmounted);
  if (!card.Attached()) VTEST_UNAVAILABLE(card.Why());
  const std::string root = MountWhenSeen(card.DeviceNumber());
  win::Handle_t file(::open((root + "/chart.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(file.IsValid());

  const Refusal_t busy = Refusal([&] { client_->Unmount(card.DeviceNumber(), root); });
  EXPECT_EQ(busy.code, EBUSY) << busy;
  EXPECT_EQ(busy.name, "org.freedesktop.UDisks2.Error.DeviceBusy");
  EXPECT_TRUE(Listed(root, card.DeviceNumber()));

  file.Close();
  client_->Unmount(card.DeviceNumber(), root);
  EXPECT_FALSE(Listed(root, card.DeviceNumber()));
}

// The daemon unmounts by device: the next card in the same reader, the same
// device mounted anew on the same folder, must not go with the card taken.
TEST_F(UDisks2Rig, ADismountLeavesTheNextCardMountedOnTheSameFolder)
{
  const vtest::LoopCard card("VELSWAP", vtest::LoopCard::Unmounted);
  if (!card.Attached()) VTEST_UNAVAILABLE(card.Why());
  // Known to the daemon, and not mounted.
  const std::string seen = MountWhenSeen(card.DeviceNumber());
  ASSERT_EQ(client_->Unmount(card.DeviceNumber(), seen), UDisks2_t::Unmount_t::Unmounted);

  win::WIN_SetResourceModule(nullptr);
  const vtest::TempFolder folder;
  const std::string name = std::filesystem::path(card.Device()).filename().string();
  vtest::SysfsBuilder(folder / "sys")
      .Disk(name, std::to_string(major(card.DeviceNumber())) + ":" + std::to_string(minor(card.DeviceNumber())),
            vtest::Attachment::Usb, true)
      .Size(name, 16384);
  rdr::ReaderSources_t sources;
  sources.drives = {u"/proc/self/mountinfo", folder.Wide("sys"), folder.Wide("by-label")};
  const auto readers = rdr::RDR_FindReaders(glo::GLO_FileNameToWide(name), sources.drives);
  ASSERT_EQ(readers.size(), 1u);

  win::Event_t stop(true, false);
  rdr::ReaderCard_t taken(readers.front().reader, sources, stop);
  const std::string root = glo::GLO_FileNameToNarrow(taken.Root());
  EXPECT_EQ(root, "/media/root/VELSWAP");
  ASSERT_EQ(::umount2(root.c_str(), MNT_DETACH), 0);
  // The daemon, seeing its mount gone, removes the folder it made for it,
  // whenever it gets to it: the next card's mount is made again if so.
  int mounted = -1;
  for (int attempt = 0; attempt < 50 && mounted != 0; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(100ms);
    std::filesystem::create_directories(root);
    mounted = ::mount(card.Device().c_str(), root.c_str(), "ext4", 0, nullptr);
    if (mounted != 0 && errno != ENOENT) break;
  }
  ASSERT_EQ(mounted, 0) << std::strerror(errno);
  EXPECT_NO_THROW(taken.Dismount());
  EXPECT_TRUE(Listed(root, card.DeviceNumber()));
  ::umount2(root.c_str(), 0);
}

TEST_F(UDisks2Rig, ANewCardIsAChange)
{
  // Quiet first, so that what wakes the descriptor is the new card.
  for (int round = 0; round < 20 && Readable(client_->Fd(), 500ms); ++round) client_->Changed();
  ASSERT_FALSE(Readable(client_->Fd(), 0ms));

  const vtest::LoopCard card("VELNEW", vtest::LoopCard::Unmounted);
  if (!card.Attached()) VTEST_UNAVAILABLE(card.Why());
  ASSERT_TRUE(Readable(client_->Fd(), 30s));
  EXPECT_TRUE(client_->Changed());
}

TEST_F(UDisks2Rig, DeviceTheDaemonDoesNotKnowIsNoDevice)
{
  const dev_t unknown = makedev(4095, 1048575);
  EXPECT_EQ(Refusal([&] { client_->Mount(unknown); }).code, ENODEV);
  EXPECT_EQ(Refusal([&] { client_->Unmount(unknown, "/media/root/NONE"); }).code, ENODEV);
}

// --- Against a stand-in daemon on a private bus ------------------------------

using vtest::PrivateBus;

constexpr char CardPath[] = "/org/freedesktop/UDisks2/block_devices/mmcblk0p1";
const dev_t CardNumber = makedev(179, 1);

// What the stand-in does with a call of Filesystem.Mount.
enum class OnMount {
  Reply,   // with "/media/pilot/CARD"
  Refuse,  // with the error of the script
  Leave,   // leaves the bus without an answer, as a daemon that ends
  Ignore,  // never answers
  Late,    // with "/media/pilot/CARD", half a second later
};

struct Script {
  explicit Script(OnMount onMount = OnMount::Reply, std::function<void(sd_bus*)> first = nullptr)
      : onMount(onMount), first(std::move(first))
  {
  }

  OnMount onMount;
  // Runs when Mount is called, before the answer: signals sent then arrive
  // while the client waits for it.
  std::function<void(sd_bus*)> first;
  std::string errorName;
  std::string errorText;
  // False: ObjectManager.GetManagedObjects is never answered.
  bool answersLookups = true;

  static Script Refusing(const char* name, const char* text)
  {
    Script script(OnMount::Refuse);
    script.errorName = name;
    script.errorText = text;
    return script;
  }
};

// A stand-in for udisksd that owns its name and lists one card, a block
// device with a file system that is not mounted; it serves on a thread of
// its own.
class StandIn {
 public:
  StandIn(const std::string& address, Script script) : script_(std::move(script))
  {
    if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
        sd_bus_start(bus_) < 0 || sd_bus_request_name(bus_, "org.freedesktop.UDisks2", 0) < 0 ||
        sd_bus_add_fallback(bus_, nullptr, "/org/freedesktop/UDisks2", &StandIn::Serve, this) < 0)
      return;
    serving_ = true;
    thread_ = std::thread([this] { Run(); });
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;
  ~StandIn()
  {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    sd_bus_close_unref(bus_);
  }

  bool Serving() const noexcept { return serving_; }
  // How many times Filesystem.Unmount was called.
  int Unmounts() const noexcept { return unmounts_; }

 private:
  void Run()
  {
    while (!stop_ && !left_) {
      if (late_ != nullptr && std::chrono::steady_clock::now() >= lateAt_) {
        sd_bus_reply_method_return(late_, "s", "/media/pilot/CARD");
        late_ = sd_bus_message_unref(late_);
      }
      const int result = sd_bus_process(bus_, nullptr);
      if (result < 0) break;
      if (result == 0) sd_bus_wait(bus_, 20'000);
    }
    if (late_ != nullptr) sd_bus_message_unref(late_);
    if (left_) sd_bus_close(bus_);
  }

  // Whether the call's options say "auth.no_user_interaction": true.
  static bool NoUserInteraction(sd_bus_message* call)
  {
    bool found = false;
    if (sd_bus_message_enter_container(call, 'a', "{sv}") <= 0) return false;
    while (sd_bus_message_enter_container(call, 'e', "sv") > 0) {
      const char* name = nullptr;
      int value = 0;
      if (sd_bus_message_read_basic(call, 's', &name) <= 0) return false;
      if (std::string_view(name) != "auth.no_user_interaction")
        sd_bus_message_skip(call, "v");
      else if (sd_bus_message_read(call, "v", "b", &value) > 0)
        found = value != 0;
      sd_bus_message_exit_container(call);
    }
    return found;
  }

  static int Serve(sd_bus_message* call, void* self, sd_bus_error*)
  {
    return static_cast<StandIn*>(self)->Answer(call);
  }

  int Answer(sd_bus_message* call)
  {
    if (sd_bus_message_is_method_call(call, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects")) {
      if (!script_.answersLookups) return 1;
      sd_bus_message* reply = nullptr;
      sd_bus_message_new_method_return(call, &reply);
      sd_bus_message_append(reply, "a{oa{sa{sv}}}", 1, CardPath, 2, "org.freedesktop.UDisks2.Block", 1, "DeviceNumber",
                            "t", static_cast<std::uint64_t>(CardNumber), "org.freedesktop.UDisks2.Filesystem", 1,
                            "MountPoints", "aay", 0);
      sd_bus_send(bus_, reply, nullptr);
      sd_bus_message_unref(reply);
      return 1;
    }
    if (sd_bus_message_is_method_call(call, "org.freedesktop.UDisks2.Filesystem", "Unmount")) {
      ++unmounts_;
      return sd_bus_reply_method_return(call, "");
    }
    if (!sd_bus_message_is_method_call(call, "org.freedesktop.UDisks2.Filesystem", "Mount")) return 0;
    // A client that allows a password prompt would hang where no one
    // answers it.
    if (!NoUserInteraction(call))
      return sd_bus_reply_method_errorf(call, "org.freedesktop.UDisks2.Error.Failed", "a prompt would have been shown");
    if (script_.first) script_.first(bus_);
    switch (script_.onMount) {
      case OnMount::Reply:
        return sd_bus_reply_method_return(call, "s", "/media/pilot/CARD");
      case OnMount::Refuse:
        return sd_bus_reply_method_errorf(call, script_.errorName.c_str(), "%s", script_.errorText.c_str());
      case OnMount::Leave:
        left_ = true;
        return 1;
      case OnMount::Ignore:
        return 1;
      case OnMount::Late:
        late_ = sd_bus_message_ref(call);
        lateAt_ = std::chrono::steady_clock::now() + 500ms;
        return 1;
    }
    return 0;
  }

  Script script_;
  sd_bus* bus_ = nullptr;
  bool serving_ = false;
  std::atomic<bool> stop_{false};
  bool left_ = false;
  sd_bus_message* late_ = nullptr;
  std::chrono::steady_clock::time_point lateAt_;
  std::atomic<int> unmounts_{0};
  std::thread thread_;
};

class UDisks2 : public testing::Test {
 protected:
  // A machine whose SD slot holds a card, not mounted, that the stand-in
  // lists; UDisks2 on the private bus.
  rdr::ReaderSources_t SdSlot() const
  {
    win::WIN_SetResourceModule(nullptr);
    vtest::SysfsBuilder(folder_ / "sys")
        .Disk("mmcblk0", "179:0", vtest::Attachment::Mmc, false)
        .Partition("mmcblk0", "mmcblk0p1", "179:1")
        .Size("mmcblk0", 3842048)
        .Size("mmcblk0p1", 3840000);
    vtest::MountTableBuilder().Mount("/dev/sda1", "/", "ext4", "8:1").Write(folder_ / "mountinfo");
    rdr::ReaderSources_t sources;
    sources.drives = {folder_.Wide("mountinfo"), folder_.Wide("sys"), folder_.Wide("by-label")};
    sources.bus = bus_.Address();
    return sources;
  }

  vtest::TempFolder folder_;
  PrivateBus bus_{folder_};
};

#define REQUIRE_BUS(bus)                                  \
  do {                                                    \
    if (!(bus).Running()) VTEST_UNAVAILABLE((bus).Why()); \
  } while (false)

TEST_F(UDisks2, SystemBusAddressFollowsTheEnvironment)
{
  vtest::ScopedEnvironment environment;
  environment.Set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/run/other/bus");
  EXPECT_EQ(UDisks2_t::SystemBusAddress(), "unix:path=/run/other/bus");
  environment.Clear("DBUS_SYSTEM_BUS_ADDRESS");
  EXPECT_EQ(UDisks2_t::SystemBusAddress(), "unix:path=/run/dbus/system_bus_socket");
}

TEST_F(UDisks2, ConnectFindsNoDaemonWhereThereIsNone)
{
  REQUIRE_BUS(bus_);
  const struct {
    const char* what;
    std::string address;
  } cases[] = {
      {"a bus without the daemon, which cannot be activated there", bus_.Address()},
      {"no socket at the path", "unix:path=" + (folder_ / "none").string()},
      {"no one listening", "unix:abstract=velmora-test-nobody-" + std::to_string(::getpid())},
      {"no address at all", "nonsense"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(UDisks2_t::Connect(test.address), nullptr);
  }
}

TEST_F(UDisks2, RefusalsKeepTheDaemonsWords)
{
  REQUIRE_BUS(bus_);
  const struct {
    const char* name;
    const char* text;
    std::uint32_t code;
  } cases[] = {
      // What polkit's refusal looks like to a caller without a password prompt.
      {"org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", "Not authorized to perform operation", EACCES},
      {"org.freedesktop.UDisks2.Error.NotAuthorizedDismissed", "The authentication dialog was dismissed", EACCES},
      {"org.freedesktop.UDisks2.Error.DeviceBusy", "Error unmounting /dev/mmcblk0p1: target is busy", EBUSY},
      // The card was pulled between the lookup and the call.
      {"org.freedesktop.DBus.Error.UnknownObject", "No such object path", ENODEV},
      {"org.freedesktop.UDisks2.Error.Failed", "Error mounting /dev/mmcblk0p1: wrong fs type", EIO},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const StandIn daemon(bus_.Address(), Script::Refusing(test.name, test.text));
    ASSERT_TRUE(daemon.Serving());
    const auto client = UDisks2_t::Connect(bus_.Address());
    ASSERT_NE(client, nullptr);
    const Refusal_t refusal = Refusal([&] { client->Mount(CardNumber); });
    EXPECT_EQ(refusal.code, test.code) << refusal;
    EXPECT_EQ(refusal.name, test.name);
    EXPECT_EQ(refusal.text, test.text);
  }
}

// The card the stand-in lists sits unmounted in an SD slot; what the daemon
// answers when asked to mount it is what the user is told, never a hang.
TEST_F(UDisks2, ACardTheDaemonDoesNotMountIsTheReadersMessage)
{
  REQUIRE_BUS(bus_);
  const rdr::ReaderSources_t sources = SdSlot();
  const auto readers = rdr::RDR_FindReaders(u"mmcblk0", sources.drives);
  ASSERT_EQ(readers.size(), 1u);
  const rdr::Reader_t* reader = &readers.front().reader;
  const auto message = [](const char* reason) {
    return u"The storage card in /dev/mmcblk0 could not be mounted (" + glo::GLO_FileNameToWide(reason) +
           u").  Mount it with \"udisksctl mount -b /dev/mmcblk0p1\", then click \"Program Device\" again.";
  };
  const struct {
    const char* what;
    Script script;
    std::optional<std::u16string> told;
  } cases[] = {
      {"a polkit refusal",
       Script::Refusing("org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", "Not authorized to perform operation"),
       message("Not authorized to perform operation")},
      // A mount point that is no mount of the card is not taken for one.
      {"a mount the daemon only claims", Script(OnMount::Reply), message("No such file or directory")},
      {"a daemon that ends mid-call", Script(OnMount::Leave), std::nullopt},
  };
  // With a stop that never comes, every call goes the way a transfer's do.
  win::Event_t stop(true, false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StandIn daemon(bus_.Address(), c.script);
    ASSERT_TRUE(daemon.Serving());
    try {
      rdr::ReaderCard_t card(*reader, sources, stop);
      ADD_FAILURE() << "a card that was not mounted was taken";
    } catch (const win::CardNotReady_t& refused) {
      if (c.told) {
        EXPECT_EQ(refused.Message(), *c.told);
      }
    }
  }
}

// A transfer stopped while its card is being mounted ends at once, not
// after the daemon's 25 s.
TEST_F(UDisks2, AStopWhileTheCardIsBeingMountedEndsItsLookup)
{
  REQUIRE_BUS(bus_);
  const rdr::ReaderSources_t sources = SdSlot();
  const auto readers = rdr::RDR_FindReaders(u"mmcblk0", sources.drives);
  ASSERT_EQ(readers.size(), 1u);
  const StandIn daemon(bus_.Address(), Script(OnMount::Ignore));
  ASSERT_TRUE(daemon.Serving());
  win::Event_t stop(true, false);
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(200ms);
    stop.Set();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(rdr::ReaderCard_t(readers.front().reader, sources, stop), glo::Terminate_t);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  stopper.join();
}

TEST_F(UDisks2, DaemonGoneMidCallIsConnectionReset)
{
  REQUIRE_BUS(bus_);
  {
    SCOPED_TRACE("the daemon leaves the bus");
    const StandIn daemon(bus_.Address(), Script(OnMount::Leave));
    ASSERT_TRUE(daemon.Serving());
    const auto client = UDisks2_t::Connect(bus_.Address());
    ASSERT_NE(client, nullptr);
    const Refusal_t refusal = Refusal([&] { client->Mount(CardNumber); });
    EXPECT_EQ(refusal.code, ECONNRESET) << refusal;
    // The daemon leaving is a change too.
    EXPECT_TRUE(Readable(client->Fd(), 5s));
    EXPECT_TRUE(client->Changed());
  }
  {
    SCOPED_TRACE("the bus stops");
    const StandIn daemon(bus_.Address(), Script(OnMount::Ignore, [&](sd_bus*) { bus_.Stop(); }));
    ASSERT_TRUE(daemon.Serving());
    const auto client = UDisks2_t::Connect(bus_.Address());
    ASSERT_NE(client, nullptr);
    const Refusal_t refusal = Refusal([&] { client->Mount(CardNumber); });
    EXPECT_EQ(refusal.code, ECONNRESET) << refusal;
    // The descriptor does not rest until the client is dropped.
    EXPECT_TRUE(Readable(client->Fd(), 5s));
    EXPECT_EQ(Refusal([&] { client->Changed(); }).code, ECONNRESET);
  }
}

// A stop ends every wait for the daemon at once, so that a transfer stopped
// while its card is being mounted ends; a mount the daemon makes after the
// stop is taken back when its reply comes.
TEST_F(UDisks2, AStopEndsAWaitForTheDaemonAndAMountMadeAfterItIsTakenBack)
{
  REQUIRE_BUS(bus_);
  Script hung;
  hung.answersLookups = false;
  const struct {
    const char* what;
    Script script;
    int unmounts;
  } cases[] = {
      {"a lookup never answered", hung, 0},
      {"a mount never answered", Script(OnMount::Ignore), 0},
      {"a mount answered after the stop", Script(OnMount::Late), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StandIn daemon(bus_.Address(), c.script);
    ASSERT_TRUE(daemon.Serving());
    const auto client = UDisks2_t::Connect(bus_.Address());
    ASSERT_NE(client, nullptr);
    win::Event_t stop(true, false);
    client->StopOn(&stop);
    std::thread stopper([&stop] {
      std::this_thread::sleep_for(200ms);
      stop.Set();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(client->Mount(CardNumber), glo::Terminate_t);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    stopper.join();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (daemon.Unmounts() < c.unmounts && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(c.unmounts > 0 ? 100ms : 800ms);
    EXPECT_EQ(daemon.Unmounts(), c.unmounts);
  }
}

TEST_F(UDisks2, HungDaemonIsATimeOut)
{
  REQUIRE_BUS(bus_);
  Script script;
  script.answersLookups = false;
  const StandIn daemon(bus_.Address(), script);
  ASSERT_TRUE(daemon.Serving());
  const auto client = UDisks2_t::Connect(bus_.Address());
  ASSERT_NE(client, nullptr);
  const Refusal_t refusal = Refusal([&] { client->Mount(CardNumber); });
  EXPECT_EQ(refusal.code, ETIMEDOUT) << refusal;
}

// Signals that arrive while a call waits for its answer are read with it;
// the descriptor must still wake a caller for those that are changes.
TEST_F(UDisks2, ChangesThatArriveDuringACallKeepTheFdReadable)
{
  REQUIRE_BUS(bus_);
  constexpr char Properties[] = "org.freedesktop.DBus.Properties";
  const struct {
    const char* what;
    std::function<void(sd_bus*)> send;
    bool change;
  } cases[] = {
      {"InterfacesAdded",
       [](sd_bus* bus) {
         sd_bus_emit_signal(bus, "/org/freedesktop/UDisks2", "org.freedesktop.DBus.ObjectManager", "InterfacesAdded",
                            "oa{sa{sv}}", "/org/freedesktop/UDisks2/block_devices/sdb1", 1,
                            "org.freedesktop.UDisks2.Filesystem", 0);
       },
       true},
      {"InterfacesRemoved",
       [](sd_bus* bus) {
         sd_bus_emit_signal(bus, "/org/freedesktop/UDisks2", "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved",
                            "oas", CardPath, 1, "org.freedesktop.UDisks2.Filesystem");
       },
       true},
      {"PropertiesChanged of a Block",
       [&](sd_bus* bus) {
         sd_bus_emit_signal(bus, CardPath, Properties, "PropertiesChanged", "sa{sv}as", "org.freedesktop.UDisks2.Block",
                            0, 0);
       },
       true},
      {"PropertiesChanged of a Filesystem",
       [&](sd_bus* bus) {
         sd_bus_emit_signal(bus, CardPath, Properties, "PropertiesChanged", "sa{sv}as",
                            "org.freedesktop.UDisks2.Filesystem", 1, "MountPoints", "aay", 0, 0);
       },
       true},
      {"PropertiesChanged of a Drive, which is no change of a volume",
       [&](sd_bus* bus) {
         sd_bus_emit_signal(bus, "/org/freedesktop/UDisks2/drives/Card_Reader", Properties, "PropertiesChanged",
                            "sa{sv}as", "org.freedesktop.UDisks2.Drive", 0, 0);
       },
       false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const StandIn daemon(bus_.Address(), Script(OnMount::Reply, test.send));
    ASSERT_TRUE(daemon.Serving());
    const auto client = UDisks2_t::Connect(bus_.Address());
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->Mount(CardNumber).folder, "/media/pilot/CARD");
    EXPECT_EQ(Readable(client->Fd(), 0ms), test.change);
    EXPECT_EQ(client->Changed(), test.change);
    // Taken: the descriptor rests.
    EXPECT_FALSE(Readable(client->Fd(), 0ms));
    EXPECT_FALSE(client->Changed());
  }
}

}  // namespace
