// A card that goes away under a confined folder is told in the user's words,
// with the code that showed it.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "GLO_Text.h"
#include "SmallVolume.h"
#include "TempFolder.h"
#include "Unavailable.h"
#include "WIN_ConfinedFolder.h"
#include "WIN_Error.h"
#include "WIN_ResourceString.h"

namespace {

namespace fs = std::filesystem;

const std::u16string Removed = u"The storage card went away while it was in use.  Please insert it again, then try again.\n\n";

// What CheckPresent or Sync raised; none when they passed.
struct Raised {
  bool removed = false;
  std::uint32_t code = 0;
  std::u16string message;
};

Raised RaisedBy(const std::function<void()>& run)
{
  try {
    run();
  } catch (const win::CardRemoved_t& error) {
    return {true, error.Code(), error.Message()};
  } catch (const win::Error_t& error) {
    return {false, error.Code(), error.Message()};
  }
  return {};
}

class CardRemoved : public ::testing::Test {
 protected:
  void SetUp() override { win::WIN_SetResourceModule(nullptr); }
};

TEST_F(CardRemoved, WrapsTheUsualTextOfTheFailure)
{
  const win::CardRemoved_t error(GLO_HERE, u"/media/card/ldr_sys/avtn_db.bin", EIO);
  const win::FileError_t& base = error;
  EXPECT_EQ(base.Code(), static_cast<std::uint32_t>(EIO));
  EXPECT_EQ(base.SubId(), "5");
  EXPECT_EQ(base.Message(),
            Removed + u"System Error Code: 5\nInput/output error\nPath: /media/card/ldr_sys/avtn_db.bin");
}

TEST_F(CardRemoved, AFolderThatWentIsToldAsACardRemoved)
{
  struct Case {
    const char* how;
    bool volume;  // the card is a volume of its own (a tmpfs), else a folder
    // Takes the card away from its path.
    std::function<void(const fs::path& card, const fs::path& aside)> go;
    int code;
  };
  // The volume last: where it cannot be mounted, the test ends there.
  const Case cases[] = {
      {"replaced by another folder", false,
       [](const fs::path& card, const fs::path& aside) {
         fs::rename(card, aside / "card");
         fs::create_directory(card);
       },
       ENODEV},
      {"moved away", false, [](const fs::path& card, const fs::path& aside) { fs::rename(card, aside / "card"); },
       ENOENT},
      {"unmounted lazily", true,
       [](const fs::path& card, const fs::path&) { ASSERT_EQ(::umount2(card.c_str(), MNT_DETACH), 0); }, ENODEV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    vtest::TempFolder folder, aside;
    std::optional<vtest::SmallVolume> volume;
    if (c.volume) {
      volume.emplace(1 << 20);
      VTEST_REQUIRE_MOUNTED(*volume);
    }
    const fs::path card = c.volume ? volume->Path() : folder / "card";
    fs::create_directories(card / "ldr_sys");
    const std::u16string root = glo::GLO_FileNameToWide(card.string());
    const std::u16string file = root + u"/ldr_sys/avtn_db.bin";
    const win::ConfinedFolder_t confined(root);
    EXPECT_EQ(RaisedBy([&] { confined.CheckPresent(); }).message, u"");
    EXPECT_EQ(RaisedBy([&] { confined.Sync(); }).message, u"");
    EXPECT_TRUE(win::WIN_IsStillPresent(file));

    c.go(card, aside.Path());
    const std::u16string usual = win::WIN_GetWindowsErrorText(c.code) + u"Path: " + root;
    for (const auto& [name, run] :
         {std::pair<const char*, std::function<void()>>{"CheckPresent", [&] { confined.CheckPresent(); }},
          {"Sync", [&] { confined.Sync(); }}}) {
      SCOPED_TRACE(name);
      const Raised raised = RaisedBy(run);
      EXPECT_TRUE(raised.removed);
      EXPECT_EQ(raised.code, static_cast<std::uint32_t>(c.code));
      EXPECT_EQ(raised.message, Removed + usual);
    }
    for (const std::u16string& below : {file, root, root + u"/"}) {
      errno = 0;
      EXPECT_FALSE(win::WIN_IsStillPresent(below));
      EXPECT_EQ(errno, c.code);
    }
    // Paths beside the card, or sharing only the start of its name, are
    // not its.
    EXPECT_TRUE(win::WIN_IsStillPresent(root + u"x/ldr_sys/avtn_db.bin"));
    EXPECT_TRUE(win::WIN_IsStillPresent(aside.Wide("card/ldr_sys/avtn_db.bin")));
  }
}

}  // namespace
