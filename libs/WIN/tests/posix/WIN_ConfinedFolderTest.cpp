/*
 * Tests win::ConfinedFolder_t. While one is alive, paths below its folder are opened without
 * following a link, entering another volume or climbing out through "..". The object also reports
 * when its folder has been moved or replaced. SetUp gives every fixture test a card folder holding
 * ldr_sys, a folder link "away" and a file link "ldr_sys/link.bin", both pointing into a second
 * temporary folder. A write that wrongly followed a link would therefore show up in elsewhere.
 * Failures are compared as errno codes through CodeOf.
 */
#include "WIN_ConfinedFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "GLO_Text.h"
#include "SmallVolume.h"
#include "TempFolder.h"
#include "Unavailable.h"
#include "WIN_Error.h"
#include "WIN_File.h"
#include "WIN_Handle.h"
#include "WIN_PathAt.h"
#include "WIN_ReplaceFile.h"
#include "WIN_ResourceString.h"
#include "WIN_Utilities.h"

namespace {

namespace fs = std::filesystem;

// Gives 0 when run returns normally and the code of a thrown Error_t otherwise. Any other
// exception passes through and fails the test.
std::uint32_t CodeOf(const std::function<void()>& run)
{
  try {
    run();
  } catch (const win::Error_t& error) {
    return error.Code();
  }
  return 0;
}

// CreateAlways creates or truncates the file, and the single byte "x" lets a later read tell which
// file the write reached.
void Write(const std::u16string& path)
{
  win::File_t file;
  file.Open(path, win::FileAccess_t::Write, win::FileCreation_t::CreateAlways);
  file.Write("x", 1);
  file.CloseWithoutFlush();
}

class ConfinedFolder : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // A card that went is told in the program's own words.
    win::WIN_SetResourceModule(nullptr);
    // ldr_sys is a real folder, so a write to ldr_sys/new.bin is the one path here that should
    // succeed.
    fs::create_directories(card / "ldr_sys");
    vtest::WriteFile(elsewhere / "target", "not the card's");
    // "away" is a folder link out of the card, and link.bin is a file link into the same place, so
    // both link cases aim at elsewhere/target.
    fs::create_directory_symlink(elsewhere.Path(), card / "away");
    fs::create_symlink(elsewhere / "target", card / "ldr_sys/link.bin");
  }
  vtest::TempFolder card;
  vtest::TempFolder elsewhere;
};

TEST_F(ConfinedFolder, PathsBelowItNeverFollowALink)
{
  {
    const win::ConfinedFolder_t confined(card.Wide());
    Write(card.Wide() + u"/ldr_sys/new.bin");
    // Following the link is refused with ELOOP, both when the link is an inner component and when
    // it is the last one.
    EXPECT_EQ(CodeOf([&] { Write(card.Wide() + u"/away/target"); }), static_cast<std::uint32_t>(ELOOP));
    EXPECT_EQ(CodeOf([&] { Write(card.Wide() + u"/ldr_sys/link.bin"); }), static_cast<std::uint32_t>(ELOOP));
    EXPECT_EQ(CodeOf([&] { win::WIN_CreateFolders(card.Wide() + u"/away/sub/"); }),
              static_cast<std::uint32_t>(ENOTDIR));
    // ldr_sys/../.. climbs above the card and is refused with EXDEV.
    EXPECT_EQ(CodeOf([&] { Write(card.Wide() + u"/ldr_sys/../../escape.bin"); }), static_cast<std::uint32_t>(EXDEV));
    // Only opening below the folder is confined, so the link can still be inspected as a Link.
    EXPECT_EQ(win::WIN_PathKind(card.Wide() + u"/away/target"), win::PathKind_t::Link);
    EXPECT_EQ(vtest::ReadFile(elsewhere / "target"), "not the card's");
    EXPECT_FALSE(fs::exists(elsewhere / "sub"));
  }
  EXPECT_EQ(vtest::ReadFile(card / "ldr_sys/new.bin"), "x");
  // Free again once the object is gone.
  Write(card.Wide() + u"/away/other");
  EXPECT_EQ(vtest::ReadFile(elsewhere / "other"), "x");
}

TEST_F(ConfinedFolder, TheWalkRefusesWhatTheKernelRefuses)
{
  // Opens the card folder by plain ::open so the walk can be tested apart from any
  // ConfinedFolder_t.
  const win::Handle_t folder(::open(card.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.IsValid());
  struct Case {
    const char* path;
    int error;  // 0: opens
  };
  // An empty path and a trailing slash both open the folder itself.
  const Case cases[] = {
      {"ldr_sys", 0},          {"ldr_sys/", 0},      {"", 0}, {"away/target", ELOOP}, {"ldr_sys/link.bin", ELOOP},
      {"ldr_sys/../x", EXDEV}, {"missing/x", ENOENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    const win::Handle_t opened(win::WIN_OpenBeneathByWalk(folder.Get(), c.path, O_RDONLY, 0));
    EXPECT_EQ(opened.IsValid() ? 0 : errno, c.error);
  }
}

TEST_F(ConfinedFolder, AnotherVolumeBelowItIsNotEntered)
{
  vtest::SmallVolume volume(65536);
  VTEST_REQUIRE_MOUNTED(volume);
  const std::u16string parent = glo::GLO_FileNameToWide(volume.Path().parent_path().string());
  const std::u16string inside = glo::GLO_FileNameToWide((volume.Path() / "file").string());
  const win::ConfinedFolder_t confined(parent);
  // The volume's parent is confined, so writing into the mounted volume crosses a mount and gives
  // EXDEV.
  EXPECT_EQ(CodeOf([&] { Write(inside); }), static_cast<std::uint32_t>(EXDEV));
  const win::Handle_t folder(::open(volume.Path().parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  errno = 0;
  EXPECT_LT(
      win::WIN_OpenBeneathByWalk(folder.Get(), volume.Path().filename().string() + "/file", O_WRONLY | O_CREAT, 0600),
      0);
  EXPECT_EQ(errno, EXDEV);
  EXPECT_FALSE(fs::exists(volume.Path() / "file"));
}

// A folder is reached once and then held: a link or another volume put in
// its place afterwards is never entered. What is done in it later stays in
// that folder, on the card, under whatever name it has now, and the check
// of the folders held tells that it is no longer where it was.
TEST_F(ConfinedFolder, WhatIsPutInAFolderPlaceLaterIsNeverEntered)
{
  // The volume is made once, outside the loop, and its mount is required only on the mount pass.
  vtest::SmallVolume volume(65536);
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "a mount");
    if (!link) {
      VTEST_REQUIRE_MOUNTED(volume);
    }
    const fs::path sub = card / "ldr_sys/sub";
    const std::u16string place = glo::GLO_FileNameToWide(sub.string());
    {
      const win::ConfinedFolder_t confined(card.Wide());
      win::WIN_CreateFolders(place + u"/");
      Write(place + u"/a");
      win::WIN_MoveNoReplace(place + u"/a", place + u"/b");
      // The held sub folder is renamed to "moved", and something else takes its name: a link to
      // elsewhere, or a bind mount of the volume.
      fs::rename(sub, card / "ldr_sys/moved");
      fs::create_directory(sub);
      if (link) {
        fs::remove(sub);
        fs::create_directory_symlink(elsewhere.Path(), sub);
      } else {
        ASSERT_EQ(::mount(volume.Path().c_str(), sub.c_str(), nullptr, MS_BIND, nullptr), 0);
      }
      // These writes go through the old name but reach the held folder. So c, d and deeper end up
      // in "moved", d being b renamed from a.
      Write(place + u"/c");
      win::WIN_MoveNoReplace(place + u"/b", place + u"/d");
      win::WIN_CreateFolder(place + u"/deeper/");
      // CheckFolders finds the folder's place taken, giving ELOOP for the link and EXDEV for the
      // mount.
      EXPECT_EQ(CodeOf([&] { confined.CheckFolders(); }), static_cast<std::uint32_t>(link ? ELOOP : EXDEV));
    }
    if (!link) {
      ASSERT_EQ(::umount(sub.c_str()), 0);
    }
    EXPECT_EQ(vtest::FilesBelow(elsewhere.Path()), std::vector<std::string>{"target"});
    EXPECT_TRUE(fs::is_empty(volume.Path()));
    EXPECT_EQ(vtest::FilesBelow(card / "ldr_sys/moved"), (std::vector<std::string>{"c", "d"}));
    EXPECT_TRUE(fs::is_directory(card / "ldr_sys/moved/deeper"));
    // Removing moved and sub lets the next pass create sub again from nothing.
    fs::remove_all(card / "ldr_sys/moved");
    fs::remove(sub);
  }
}

TEST_F(ConfinedFolder, OneHolderAtATime)
{
  win::ConfinedFolder_t first(card.Wide());
  // The trailing slash still names the same folder, so the lock is still refused for it.
  win::ConfinedFolder_t second(card.Wide() + u"/");
  EXPECT_TRUE(first.Lock());
  EXPECT_FALSE(second.Lock());
  {
    win::ConfinedFolder_t third(card.Wide());
    EXPECT_FALSE(third.Lock());
  }
  // The lock stays with first after third is destroyed, so a fresh holder is still refused.
  EXPECT_FALSE(win::ConfinedFolder_t(card.Wide()).Lock());
}

TEST_F(ConfinedFolder, AFolderThatIsGoneOrReplacedFailsEveryPathBelowIt)
{
  vtest::TempFolder moved;
  const win::ConfinedFolder_t confined(card.Wide());
  confined.CheckPresent();
  confined.Sync();
  // Moving the card away gives ENOENT, and a new empty folder put at its path gives ENODEV.
  // Writing below it also fails, so the new folder stays empty.
  fs::rename(card.Path(), moved / "card");
  EXPECT_EQ(CodeOf([&] { confined.CheckPresent(); }), static_cast<std::uint32_t>(ENOENT));
  fs::create_directory(card.Path());
  EXPECT_EQ(CodeOf([&] { confined.CheckPresent(); }), static_cast<std::uint32_t>(ENODEV));
  EXPECT_EQ(CodeOf([&] { confined.Sync(); }), static_cast<std::uint32_t>(ENODEV));
  EXPECT_EQ(CodeOf([&] { Write(card.Wide() + u"/ldr_sys/new.bin"); }), static_cast<std::uint32_t>(ENODEV));
  EXPECT_TRUE(vtest::FilesBelow(card.Path()).empty());
}

TEST(ConfinedFolderRoot, MustBeAFolder)
{
  vtest::TempFolder folder;
  vtest::WriteFile(folder / "file", "x");
  EXPECT_EQ(CodeOf([&] { win::ConfinedFolder_t(folder.Wide("file")); }), static_cast<std::uint32_t>(ENOTDIR));
  EXPECT_EQ(CodeOf([&] { win::ConfinedFolder_t(folder.Wide("missing")); }), static_cast<std::uint32_t>(ENOENT));
  // The allocation unit of any real folder is expected to be at least 512.
  EXPECT_GE(win::ConfinedFolder_t(folder.Wide()).AllocationUnit(), 512u);
}

}  // namespace
