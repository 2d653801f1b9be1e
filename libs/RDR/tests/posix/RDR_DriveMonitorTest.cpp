/*
 * Tests the drive monitor, which reads a mount table file and a sysfs tree and gives a descriptor
 * that a caller polls before it asks Changed. The fixture builds both trees in a temporary folder.
 * Each test builds a monitor on them, alters a tree, waits for the descriptor, and checks
 * Changed's answer. A second Changed right after a change must answer false. Watch adds
 * descriptors whose callbacks drain them and whose answers count as changes. The last test runs on
 * the machine's own sources with a mounted small volume.
 */
#include "RDR_DriveMonitor.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "DriveFixtures.h"
#include "SmallVolume.h"
#include "TempFolder.h"
#include "Unavailable.h"
#include "WIN_Error.h"
#include "WIN_Event.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vtest::Attachment;

// A card's size in sectors: an 8 GB SD card.
constexpr std::uint64_t CardSectors = 15523840;

// Whether the monitor's descriptor becomes readable; the time is generous
// (a source reports at once, the sysfs reading within a second), as this is
// no timed test.
bool Readable(const rdr::DriveMonitor_t& monitor)
{
  pollfd polled{monitor.Fd(), POLLIN, 0};
  // Only a result of 1 counts as readable; a timeout (0) or an error (-1) both give false.
  return ::poll(&polled, 1, 5000) == 1;
}

// What the monitor answers once it has something to take: for a fixture
// sysfs, its next reading, as the timer makes the descriptor readable
// within a second whatever happened.
bool NextAnswer(rdr::DriveMonitor_t& monitor)
{
  EXPECT_TRUE(Readable(monitor));
  // Changed is still called when the wait timed out, so a missed wake fails here and the answer is
  // still checked.
  return monitor.Changed();
}

// Returns the code of a win::Error_t the call raises, or 0 when it returns; any other exception
// passes through to the test.
std::uint32_t CodeOf(const std::function<void()>& call)
{
  try {
    call();
  } catch (const win::Error_t& error) {
    return error.Code();
  }
  return 0;
}

// A machine of fixture trees: a mount table file with the system disk, and
// a sysfs, empty until a test adds readers.
class DriveMonitor : public testing::Test {
 protected:
  // The table test also calls SetUp once per case, rewriting the table with the system disk alone
  // (recreating it after "removed").
  void SetUp() override { vtest::MountTableBuilder().Mount("/dev/sda2", "/", "ext4", "8:2").Write(mountTable_); }

  win::DriveSources_t Sources() const
  {
    return {folder_.Wide("proc/mountinfo"), folder_.Wide("sys"), folder_.Wide("by-label")};
  }

  vtest::TempFolder folder_;
  // Members are initialised in declaration order, so folder_ exists before this path and sysfs_
  // are built from it.
  fs::path mountTable_ = folder_ / "proc" / "mountinfo";
  vtest::SysfsBuilder sysfs_{folder_ / "sys"};
};

TEST_F(DriveMonitor, NothingHappeningIsNoChangeThoughTheReadingsTick)
{
  sysfs_.Disk("sdb", "8:16", Attachment::Usb, true).Size("sdb", 0);
  rdr::DriveMonitor_t monitor(Sources());
  EXPECT_FALSE(monitor.Changed());
  // Readable once the timer ticks: the reading finds everything as it was.
  EXPECT_FALSE(NextAnswer(monitor));
}

TEST_F(DriveMonitor, TheMountTableFileWrittenOrReplacedIsAChange)
{
  const struct {
    const char* name;
    std::function<void()> write;
    bool changed;
  } cases[] = {
      {"rewritten in place",
       [&] { vtest::MountTableBuilder().Mount("/dev/sdb1", "/media/alice/CARD", "vfat", "8:17").Write(mountTable_); },
       true},
      {"renamed into place",
       [&] {
         vtest::MountTableBuilder().Mount("/dev/sda2", "/", "ext4", "8:2").Write(folder_ / "proc" / "mountinfo.new");
         // The new file holds what SetUp wrote, so only the replacement itself, not new content,
         // can make this a change.
         fs::rename(folder_ / "proc" / "mountinfo.new", mountTable_);
       },
       true},
      {"removed", [&] { fs::remove(mountTable_); }, true},
      {"another file in its folder", [&] { vtest::WriteFile(folder_ / "proc" / "mounts", "x\n"); }, false},
  };
  for (const auto& [name, write, changed] : cases) {
    SCOPED_TRACE(name);
    SetUp();
    rdr::DriveMonitor_t monitor(Sources());
    write();
    EXPECT_EQ(NextAnswer(monitor), changed);
    // A change, once taken, is not reported again by the next call.
    EXPECT_FALSE(monitor.Changed());
  }
}

TEST_F(DriveMonitor, AMountTableFileInAFolderThatCannotBeWatchedRaises)
{
  auto sources = Sources();
  // The folder "missing" is never created, so the constructor fails with ENOENT before a monitor
  // exists.
  sources.mountTable = folder_.Wide("missing/mountinfo");
  try {
    rdr::DriveMonitor_t monitor(sources);
    FAIL() << "no exception";
  } catch (const win::FileError_t& error) {
    EXPECT_EQ(error.Code(), std::uint32_t(ENOENT));
  }
}

TEST_F(DriveMonitor, ACardInsertedAndTakenOutChangesItsReadersSize)
{
  sysfs_.Disk("sdb", "8:16", Attachment::Usb, true).Size("sdb", 0);
  rdr::DriveMonitor_t monitor(Sources());
  sysfs_.Size("sdb", CardSectors);
  EXPECT_TRUE(NextAnswer(monitor));
  EXPECT_FALSE(monitor.Changed());
  // Back to the size the monitor started from: a change from the last
  // reading, not from the first.
  sysfs_.Size("sdb", 0);
  // Size goes 0, then CardSectors, then 0: two changes, the second back to the starting size.
  EXPECT_TRUE(NextAnswer(monitor));
}

TEST(DriveMonitorReaders, ReadersComingAndGoingAreChangesAndTheirPartitionsAreNot)
{
  const struct {
    const char* name;
    std::function<void(vtest::SysfsBuilder&)> before;
    std::function<void(vtest::SysfsBuilder&)> after;
    bool changed;
  } cases[] = {
      {"reader plugged in", [](auto&) {},
       [](auto& sysfs) { sysfs.Disk("sdb", "8:16", Attachment::Usb, true).Size("sdb", 0); }, true},
      {"reader unplugged", [](auto& sysfs) { sysfs.Disk("sdb", "8:16", Attachment::Usb, true).Size("sdb", 0); },
       [](auto& sysfs) { fs::remove(sysfs.Root() / "class" / "block" / "sdb"); }, true},
      {"card's partition appears",
       [](auto& sysfs) { sysfs.Disk("sdb", "8:16", Attachment::Usb, true).Size("sdb", CardSectors); },
       [](auto& sysfs) { sysfs.Partition("sdb", "sdb1", "8:17").Size("sdb1", CardSectors - 2048); }, false},
      {"size written again unchanged",
       [](auto& sysfs) { sysfs.Disk("mmcblk0", "179:0", Attachment::Mmc, false).Size("mmcblk0", CardSectors); },
       [](auto& sysfs) { sysfs.Size("mmcblk0", CardSectors); }, false},
  };
  for (const auto& [name, before, after, changed] : cases) {
    SCOPED_TRACE(name);
    const vtest::TempFolder folder;
    vtest::MountTableBuilder().Mount("/dev/sda2", "/", "ext4", "8:2").Write(folder / "mountinfo");
    vtest::SysfsBuilder sysfs(folder / "sys");
    before(sysfs);
    // The monitor is built between before and after, so its first reading holds before's tree.
    rdr::DriveMonitor_t monitor({folder.Wide("mountinfo"), folder.Wide("sys"), folder.Wide("by-label")});
    after(sysfs);
    EXPECT_EQ(NextAnswer(monitor), changed);
  }
}

TEST_F(DriveMonitor, AWatchedDescriptorIsDrainedAndItsAnswerCounts)
{
  rdr::DriveMonitor_t monitor(Sources());
  win::Event_t first(false, false);
  win::Event_t second(false, false);
  int firstDrained = 0;
  int secondDrained = 0;
  // This callback drains its event but answers false, so its wake is never a change.
  monitor.Watch(first.Handle().Get(), [&] {
    ++firstDrained;
    first.Wait(0ms);
    return false;
  });
  monitor.Watch(second.Handle().Get(), [&] {
    ++secondDrained;
    // Wait(0ms) gives true only while the event was set, and being an auto-reset event it also
    // drains it.
    return second.Wait(0ms);
  });

  second.Set();
  EXPECT_TRUE(NextAnswer(monitor));
  EXPECT_EQ(firstDrained, 0);
  EXPECT_EQ(secondDrained, 1);
  EXPECT_FALSE(monitor.Changed());
  // The second Changed did not run the callback again, because the event was already drained.
  EXPECT_EQ(secondDrained, 1);

  first.Set();
  // The descriptor wakes for the first event, but its callback's false makes the answer no change.
  EXPECT_FALSE(NextAnswer(monitor));
  EXPECT_EQ(firstDrained, 1);
  EXPECT_EQ(secondDrained, 1);
}

TEST_F(DriveMonitor, WatchingWhatCannotBeWatchedRaises)
{
  rdr::DriveMonitor_t monitor(Sources());
  win::Event_t event(false, false);
  monitor.Watch(event.Handle().Get(), [] { return true; });
  // -1 gives EBADF, a descriptor already watched gives EEXIST, and a null callback gives EINVAL.
  EXPECT_EQ(CodeOf([&] { monitor.Watch(-1, [] { return true; }); }), std::uint32_t(EBADF));
  EXPECT_EQ(CodeOf([&] { monitor.Watch(event.Handle().Get(), [] { return true; }); }), std::uint32_t(EEXIST));
  EXPECT_EQ(CodeOf([&] { monitor.Watch(event.Handle().Get(), nullptr); }), std::uint32_t(EINVAL));
  // The failures left nothing behind that would be called.
  event.Set();
  // Only the first registration, whose callback answers true, is left to make this a change.
  EXPECT_TRUE(NextAnswer(monitor));
}

TEST(DriveMonitorSystem, AVolumeMountedAndUnmountedIsAChange)
{
  // Default sources: the monitor reads the machine's own mount table and sysfs.
  rdr::DriveMonitor_t monitor(win::DriveSources_t{});
  // Held in an optional so that reset removes the volume while the monitor keeps running.
  std::optional<vtest::SmallVolume> volume(std::in_place, 1u << 20);
  VTEST_REQUIRE_MOUNTED(*volume);
  ASSERT_TRUE(Readable(monitor));
  EXPECT_TRUE(monitor.Changed());
  // Nothing more happened, so the second call right after reports no change.
  EXPECT_FALSE(monitor.Changed());
  volume.reset();
  ASSERT_TRUE(Readable(monitor));
  EXPECT_TRUE(monitor.Changed());
}

}  // namespace
