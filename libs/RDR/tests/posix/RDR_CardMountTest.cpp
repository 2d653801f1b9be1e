// What a transfer may unmount and remove: real cards (ext4 images on loop
// devices of their own) named as cards in USB readers by a fixture sysfs,
// in the live mount table, and no UDisks2, so that the run mounts a card
// that is not mounted by itself below /run/velmora/.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "DriveFixtures.h"
#include "GLO_Text.h"
#include "LoopCard.h"
#include "RDR_CardMount.h"
#include "RDR_CardReaders.h"
#include "RDR_MountFolder.h"
#include "RDR_ReaderCard.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "Unavailable.h"
#include "WIN_DebugServer.h"
#include "WIN_Handle.h"
#include "WIN_ResourceString.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Name(const vtest::LoopCard& card)
{
  return fs::path(card.Device()).filename().string();
}

// Whether the folder is now the root of a mount of the card.
bool Holds(const fs::path& folder, const vtest::LoopCard& card)
{
  return win::WIN_IsMountRoot(folder.string(), card.DeviceNumber());
}

class TakenMounts : public testing::Test {
 protected:
  void SetUp() override
  {
    win::WIN_SetResourceModule(nullptr);
    if (::geteuid() != 0) VTEST_UNAVAILABLE("cards are mounted here, which needs root");
    for (const vtest::LoopCard* card : {&a_, &b_})
      if (!card->Attached()) VTEST_UNAVAILABLE(card->Why());
    for (const vtest::LoopCard* card : {&a_, &b_}) {
      const std::string number =
          std::to_string(major(card->DeviceNumber())) + ":" + std::to_string(minor(card->DeviceNumber()));
      sysfs_.Disk(Name(*card), number, vtest::Attachment::Usb, true).Size(Name(*card), 16384);
    }
    fs::create_directories(folder_ / "by-label");
  }

  void TearDown() override
  {
    // Whatever a failing case left mounted in the test's own folder.
    for (int round = 0; round < 4; ++round)
      for (const fs::path& folder : {Media(), folder_ / "bound"}) ::umount2(folder.c_str(), MNT_DETACH);
  }

  rdr::ReaderSources_t Sources() const
  {
    return {{u"/proc/self/mountinfo", folder_.Wide("sys"), folder_.Wide("by-label")}, false, {}};
  }
  rdr::Reader_t ReaderOf(const vtest::LoopCard& card) const
  {
    const auto readers = rdr::RDR_FindReaders(glo::GLO_FileNameToWide(Name(card)), Sources().drives);
    EXPECT_EQ(readers.size(), 1u);
    return readers.empty() ? rdr::Reader_t{} : readers.front().reader;
  }
  // Where a desktop would mount a card.
  fs::path Media() const { return folder_ / "media" / "CARD"; }
  // Mounts the card on the folder, as the desktop or the user would.
  static void MountOn(const vtest::LoopCard& card, const fs::path& folder)
  {
    fs::create_directories(folder);
    ASSERT_EQ(::mount(card.Device().c_str(), folder.c_str(), "ext4", 0, nullptr), 0) << folder;
  }

  vtest::TempFolder folder_;
  vtest::SysfsBuilder sysfs_{folder_ / "sys"};
  vtest::LoopCard a_{"CARDA", vtest::LoopCard::Unmounted};
  vtest::LoopCard b_{"CARDB", vtest::LoopCard::Unmounted};
  win::Event_t stop_{true, false};
};

// The card's root is the folder the run made, whatever mounts the same card
// elsewhere meanwhile; that other mount is never the run's to end.
TEST_F(TakenMounts, ACardTheRunMountsIsItsOwnFolderAndAMountOfTheDesktopIsLeftAlone)
{
  fs::path root;
  {
    rdr::ReaderCard_t card(ReaderOf(a_), Sources(), stop_);
    root = fs::path(card.Root());
    EXPECT_EQ(root.parent_path(), rdr::MountFolder_t::Parent);
    EXPECT_TRUE(Holds(root, a_));
    MountOn(a_, Media());
    card.Dismount();
  }
  EXPECT_FALSE(fs::exists(root));
  EXPECT_TRUE(Holds(Media(), a_));
}

// Before every attempt, the mount on the folder must still be the one the
// transfer took: a card pulled and the next one mounted on the same folder,
// or anything mounted on top, is someone else's.
TEST_F(TakenMounts, ADismountLeavesWhatCameOnTheFolderAfterTheCardWasTaken)
{
  struct Case {
    const char* what;
    bool desktopMounts;  // else the run mounts the card itself
    std::function<void(const fs::path&)> meanwhile;
    std::function<bool(const fs::path&)> kept;
  };
  // The card taken is pulled, and the card given mounted on its folder.
  const auto swapped = [](const vtest::LoopCard& next) {
    return [&next](const fs::path& root) {
      ASSERT_EQ(::umount2(root.c_str(), MNT_DETACH), 0);
      MountOn(next, root);
    };
  };
  const auto holding = [](const vtest::LoopCard& card) {
    return [&card](const fs::path& root) { return Holds(root, card); };
  };
  const Case cases[] = {
      {"the desktop's card pulled, the next one mounted on its folder", true, swapped(b_), holding(b_)},
      {"a volume mounted on top of the desktop's card", true,
       [](const fs::path& root) { ASSERT_EQ(::mount("tmpfs", root.c_str(), "tmpfs", 0, nullptr), 0); },
       [this](const fs::path& root) {
         const bool top = !Holds(root, a_) && win::WIN_IsMountRoot(root.string());
         return ::umount2(root.c_str(), 0) == 0 && top && Holds(root, a_);
       }},
      // The same device, so only the mount's own identity tells them apart:
      // the kernel hands the classic id of a mount gone to the next one.
      {"the desktop's card mounted again on its folder, as the same device", true, swapped(a_), holding(a_)},
      {"the run's own card pulled, the next one mounted on the run's folder", false, swapped(b_), holding(b_)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.desktopMounts) MountOn(a_, Media());
    fs::path root;
    {
      rdr::ReaderCard_t card(ReaderOf(a_), Sources(), stop_);
      root = fs::path(card.Root());
      EXPECT_EQ(root == Media(), c.desktopMounts);
      c.meanwhile(root);
      EXPECT_NO_THROW(card.Dismount());
    }
    EXPECT_TRUE(c.kept(root));
    while (::umount2(root.c_str(), 0) == 0) {
    }
    if (!c.desktopMounts) {
      EXPECT_EQ(::rmdir(root.c_str()), 0) << "the run's folder went while a card was on it";
    }
  }
}

// A busy card is tried again; pulled meanwhile, with the next card mounted on
// the same folder, the next try leaves that card alone.
TEST_F(TakenMounts, ABusyCardPulledWhileItsUnmountIsRetriedLeavesTheNextCardMounted)
{
  rdr::ReaderCard_t card(ReaderOf(a_), Sources(), stop_);
  const fs::path root(card.Root());
  win::Handle_t held(::open((root / "held").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600));
  ASSERT_TRUE(held.IsValid());
  std::thread swap([&] {
    // Past the first attempt, before the second: 500 ms apart.
    std::this_thread::sleep_for(200ms);
    ::umount2(root.c_str(), MNT_DETACH);
    MountOn(b_, root);
  });
  EXPECT_NO_THROW(card.Dismount());
  swap.join();
  EXPECT_TRUE(Holds(root, b_));
  held.Close();
  ::umount2(root.c_str(), 0);
  ::rmdir(root.c_str());
}

// A transfer that fails leaves a busy card mounted where it was, never
// hidden by a lazy unmount while something still writes to it.
TEST_F(TakenMounts, ACardStillBusyWhenTheTransferFailsStaysMountedOnItsFolder)
{
  fs::path root;
  win::Handle_t held;
  {
    rdr::ReaderCard_t card(ReaderOf(a_), Sources(), stop_);
    root = fs::path(card.Root());
    held.Reset(::open((root / "held").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600));
    ASSERT_TRUE(held.IsValid());
  }
  EXPECT_TRUE(Holds(root, a_));
  held.Close();
  ASSERT_EQ(::umount2(root.c_str(), 0), 0);
  // Its folder, now bare, goes with the next run that mounts a card.
  {
    const rdr::MountFolder_t next("velmora-test");
  }
  EXPECT_FALSE(fs::exists(root));
}

// The process-wide trace reads the settings on first use: a child process
// of its own.
TEST_F(TakenMounts, TheTraceSaysWhyAMountOfTheReadersCardWasNotTakenAsItsRoot)
{
  MountOn(a_, Media());
  // A folder of the card bound elsewhere, and a volume mounted on top of
  // the card's root.
  fs::create_directories(Media() / "sub");
  fs::create_directories(folder_ / "bound");
  ASSERT_EQ(::mount((Media() / "sub").c_str(), (folder_ / "bound").c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(::mount("tmpfs", Media().c_str(), "tmpfs", 0, nullptr), 0);
  vtest::WriteFile(folder_ / "config/Telvan/user.reg",
                   "Windows Registry Editor Version 5.00\n"
                   "[HKEY_CURRENT_USER\\Software\\Telvan\\Velmora\\Settings]\n"
                   "\"ShowDebug\"=hex:01\n");
  EXPECT_EXIT(
      {
        vtest::ScopedEnvironment environment;
        environment.Set("XDG_CONFIG_HOME", (folder_ / "config").string());
        vtest::CurrentFolder current(folder_.Path());
        std::exit(rdr::RDR_LocateCard(ReaderOf(a_), Sources().drives).state == rdr::CardState_t::Inserted ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  const std::string trace = vtest::ReadFile(folder_ / "Debug.txt");
  const std::string reader = "card lookup " + Name(a_) + ": ";
  EXPECT_NE(trace.find(reader + Media().string() + " not taken: another mount on top\n"), std::string::npos) << trace;
  EXPECT_NE(
      trace.find(reader + (folder_ / "bound").string() + " not taken: not the whole file system (a bound folder)\n"),
      std::string::npos)
      << trace;
}

// The folders of killed runs are cleared away; a live run's folder never,
// not even before its card is mounted on it.
TEST(MountFolders, AreClearedAwayOnlyWhereNoLiveRunHoldsThemAndNothingIsOnThem)
{
  if (::geteuid() != 0) VTEST_UNAVAILABLE("/run/velmora is root's");
  const rdr::MountFolder_t live("velmora-test");
  const auto left = [](const char* name) {
    std::string path = std::string(rdr::MountFolder_t::Parent) + "/" + name + "-XXXXXX";
    EXPECT_NE(::mkdtemp(path.data()), nullptr);
    return fs::path(path);
  };
  const fs::path bare = left("velmora-test-bare");
  const fs::path full = left("velmora-test-full");
  vtest::WriteFile(full / "kept", "");
  const fs::path mounted = left("velmora-test-mounted");
  ASSERT_EQ(::mount("tmpfs", mounted.c_str(), "tmpfs", 0, nullptr), 0);
  fs::path next;
  {
    const rdr::MountFolder_t made("velmora-test");
    next = made.Path();
    EXPECT_TRUE(fs::is_directory(next));
  }
  EXPECT_FALSE(fs::exists(next)) << "the run's own folder outlived it";
  EXPECT_TRUE(fs::is_directory(live.Path()));
  EXPECT_FALSE(fs::exists(bare));
  EXPECT_TRUE(fs::exists(full / "kept"));
  EXPECT_TRUE(win::WIN_IsMountRoot(mounted.string()));
  ::umount2(mounted.c_str(), 0);
  fs::remove_all(full);
  ::rmdir(mounted.c_str());
}

}  // namespace
