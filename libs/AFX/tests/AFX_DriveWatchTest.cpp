// The drive watch in Qt's loop, over a fixture mount table and sysfs tree,
// with UDisks2's name owned on a bus of the test's own.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "AFX_DriveWatch.h"
#include "DriveFixtures.h"
#include "Programs.h"
#include "TempFolder.h"
#include "Unavailable.h"
#include "qt/ModalHand.h"
#include "qt/QtTestApplication.h"

namespace {

using namespace std::chrono_literals;

// A dbus-daemon of the test's own, open to every caller, on an abstract
// socket, and a client that owns UDisks2's name there, so that the watch
// follows the name's signals as it would the real daemon's.
class UDisks2Bus {
 public:
  explicit UDisks2Bus(const vtest::TempFolder& folder)
  {
    static std::atomic<int> buses{0};
    const std::string config = (folder / "bus.conf").string();
    vtest::WriteFile(config, "<busconfig><listen>unix:abstract=velmora-afx-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(++buses) +
                                 "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow own=\"*\"/><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/></policy></busconfig>");
    const std::string output = (folder / "bus.out").string();
    pid_ =
        vtest::Spawn({"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config, "--print-address"}, output);
    if (pid_ < 0) {
      why_ = "dbus-daemon cannot start here";
      return;
    }
    // It prints the address once it listens.
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         address_.empty() && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
      const std::string printed = vtest::ReadFile(output);
      if (!printed.empty() && printed.back() == '\n') address_ = printed.substr(0, printed.find('\n'));
    }
    sd_bus* bus = nullptr;
    if (address_.empty() || sd_bus_new(&bus) < 0) {
      why_ = "dbus-daemon did not start: " + vtest::ReadFile(output);
      return;
    }
    owner_.reset(bus);
    if (sd_bus_set_address(bus, address_.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.UDisks2", 0) < 0)
      why_ = "UDisks2's name cannot be owned on the bus";
  }
  UDisks2Bus(const UDisks2Bus&) = delete;
  UDisks2Bus& operator=(const UDisks2Bus&) = delete;
  ~UDisks2Bus() { Stop(); }

  bool Running() const noexcept { return why_.empty(); }
  const std::string& Why() const noexcept { return why_; }
  const std::string& Address() const noexcept { return address_; }
  // The bus goes away, as when the system's bus ends.
  void Stop()
  {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  struct BusClose_t {
    void operator()(sd_bus* bus) const noexcept { sd_bus_flush_close_unref(bus); }
  };

  pid_t pid_ = -1;
  std::string address_;
  std::unique_ptr<sd_bus, BusClose_t> owner_;
  std::string why_;
};

class DriveWatch : public ::testing::Test {
 protected:
  DriveWatch()
  {
    mounts_.Mount("/dev/sda1", "/", "ext4", "8:1").Write(folder_ / "mountinfo");
    vtest::SysfsBuilder(folder_ / "sys").Disk("sda", "8:0", vtest::Attachment::Sata, false);
    sources_.drives.mountTable = folder_.Wide("mountinfo");
    sources_.drives.sysfs = folder_.Wide("sys");
  }

  // A volume mounted, as the mount table tells it.
  void Mount(const std::string& label)
  {
    mounts_.Mount("/dev/sdb1", (folder_ / "media" / label).string(), "vfat", "8:17").Write(folder_ / "mountinfo");
  }

  vtest::TempFolder folder_;
  vtest::MountTableBuilder mounts_;
  win::DismountSources_t sources_;
  int changes_ = 0;
};

TEST_F(DriveWatch, KeepsTellingOfChangesAfterTheBusOfUDisks2HasGone)
{
  UDisks2Bus bus(folder_);
  if (!bus.Running()) VTEST_UNAVAILABLE(bus.Why());
  sources_.udisks = true;
  sources_.bus = bus.Address();
  afx::DriveWatch_t watch(sources_);
  QObject::connect(&watch, &afx::DriveWatch_t::Changed, [this] { ++changes_; });

  Mount("CARD");
  EXPECT_TRUE(vtest::PumpUntil([this] { return changes_ > 0; }, 5000)) << "a volume mounted";

  // Told at once, then the drives are read again as the watch is made anew.
  changes_ = 0;
  bus.Stop();
  EXPECT_TRUE(vtest::PumpUntil([this] { return changes_ >= 2; }, 5000)) << changes_;

  changes_ = 0;
  Mount("NEXT");
  EXPECT_TRUE(vtest::PumpUntil([this] { return changes_ > 0; }, 5000)) << "a volume mounted after";
}

}  // namespace
