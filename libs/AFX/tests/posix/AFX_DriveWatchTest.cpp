// The drive watch in Qt's loop, over a fixture mount table and sysfs tree,
// with UDisks2's name owned on a bus of the test's own.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-bus.h>

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>

#include "AFX_DriveWatch.h"
#include "DriveFixtures.h"
#include "PrivateBus.h"
#include "TempFolder.h"
#include "Unavailable.h"
#include "WIN_Handle.h"
#include "qt/ModalHand.h"
#include "qt/QtTestApplication.h"

namespace {

using namespace std::chrono_literals;

// A bus of the test's own, and a client that owns UDisks2's name there, so
// that the watch follows the name's signals as it would the real daemon's.
class UDisks2Bus {
 public:
  explicit UDisks2Bus(const vtest::TempFolder& folder) : bus_(folder)
  {
    if (!bus_.Running()) {
      why_ = bus_.Why();
      return;
    }
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) {
      why_ = "no bus client can be made";
      return;
    }
    owner_.reset(bus);
    if (sd_bus_set_address(bus, bus_.Address().c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0 || sd_bus_request_name(bus, "org.freedesktop.UDisks2", 0) < 0)
      why_ = "UDisks2's name cannot be owned on the bus";
  }

  bool Running() const noexcept { return why_.empty(); }
  const std::string& Why() const noexcept { return why_; }
  const std::string& Address() const noexcept { return bus_.Address(); }
  // The bus goes away, as when the system's bus ends.
  void Stop() { bus_.Stop(); }

 private:
  struct BusClose_t {
    void operator()(sd_bus* bus) const noexcept { sd_bus_flush_close_unref(bus); }
  };

  vtest::PrivateBus bus_;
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
  rdr::ReaderSources_t sources_;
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
  // The connection to UDisks2, made on a thread of its own, is a change.
  EXPECT_TRUE(vtest::PumpUntil([this] { return changes_ > 0; }, 5000)) << "UDisks2 connected";

  changes_ = 0;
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

// A system bus that takes the connection and never answers, as a hung
// daemon's bus would: the window's loop goes on, and so does the watch.
TEST_F(DriveWatch, NeverHoldsUpTheWindowForABusThatDoesNotAnswer)
{
  const std::string path = (folder_ / "hung-bus").string();
  const win::Handle_t hung(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(hung.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(hung.Get(), 8), 0);
  sources_.udisks = true;
  sources_.bus = "unix:path=" + path;

  const auto start = std::chrono::steady_clock::now();
  afx::DriveWatch_t watch(sources_);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  QObject::connect(&watch, &afx::DriveWatch_t::Changed, [this] { ++changes_; });
  QElapsedTimer loop;
  loop.start();
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  ticker.start(100);
  Mount("CARD");
  EXPECT_TRUE(vtest::PumpUntil([this] { return changes_ > 0; }, 3000)) << "a volume mounted";
  // The loop turned all along: no wait of seconds in between.
  EXPECT_GE(ticks, static_cast<int>(loop.elapsed() / 100) - 3);
}

}  // namespace
