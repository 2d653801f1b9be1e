// What real volumes make of names: a FAT card through FUSE folds case and
// has FAT names; a tmpfs, an ext4 card and the temporary folder do neither.
// (An ext4 folder with the case-folding flag needs a kernel built with
// Unicode support, which not every test machine has.)

#include "WIN_VolumeNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FatCard.h"
#include "GLO_Text.h"
#include "LoopCard.h"
#include "SmallVolume.h"
#include "TempFolder.h"
#include "Unavailable.h"

namespace {

namespace fs = std::filesystem;

std::string Described(const win::NameRules_t& rules)
{
  std::string text;
  if (rules.foldsCase) text += "folds case;";
  if (rules.fatNames) text += "FAT names;";
  if (rules.shortNamesOnly) text += "short names only;";
  return text.empty() ? "nothing" : text;
}

std::string RulesOf(const fs::path& folder)
{
  return Described(win::WIN_VolumeNameRules(glo::GLO_FileNameToWide(folder.string())));
}

// The card's root, a folder deep in it and a link to that folder from
// elsewhere: all on the card's volume, whose mount point is longer than the
// system's "/" above it.
TEST(VolumeNameRules, FatCardFoldsCaseAndHasFatNames)
{
  vtest::FatCard card;
  VTEST_REQUIRE_MOUNTED(card);
  fs::create_directories(card.Root() / "sl_tpc" / "charts");
  vtest::TempFolder elsewhere;
  fs::create_directory_symlink(card.Root() / "sl_tpc" / "charts", elsewhere / "charts");

  for (const fs::path& folder : {card.Root(), card.Root() / "sl_tpc" / "charts", elsewhere / "charts"}) {
    SCOPED_TRACE(folder.string());
    EXPECT_EQ(RulesOf(folder), "folds case;FAT names;");
  }
}

TEST(VolumeNameRules, CaseSensitiveVolumesFoldNothing)
{
  vtest::SmallVolume tmpfs(1 << 20);
  VTEST_REQUIRE_MOUNTED(tmpfs);
  vtest::LoopCard ext4("NAMES");
  VTEST_REQUIRE_MOUNTED(ext4);
  vtest::TempFolder temporary;

  for (const fs::path& folder : {tmpfs.Path(), ext4.Root(), temporary.Path()}) {
    SCOPED_TRACE(folder.string());
    EXPECT_EQ(RulesOf(folder), "nothing");
  }
}

TEST(VolumeNameRules, AFolderThatIsNotThereGivesTheDefaults)
{
  vtest::TempFolder folder;
  for (const fs::path& missing : {folder / "missing", fs::path(), fs::path("relative/missing")}) {
    SCOPED_TRACE(missing.string());
    EXPECT_EQ(RulesOf(missing), "nothing");
  }
}

}  // namespace
