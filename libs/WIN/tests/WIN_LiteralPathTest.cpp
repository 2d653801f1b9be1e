// Paths are literal: a "\" in a folder's name is part of that name. Every
// folder below is one a user may name a card's root, each beside the decoy
// that reading "\" as a separator would reach instead.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "GLO_Text.h"
#include "TempFolder.h"
#include "WIN_ConfinedFolder.h"
#include "WIN_File.h"
#include "WIN_FoundFile.h"
#include "WIN_Utilities.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t AllAttributes =
    win::FileAttributeReadOnly | win::FileAttributeHidden | win::FileAttributeSystem;

struct Case {
  const char* name;   // the literal folder
  const char* decoy;  // where "\" read as "/" would lead
};
constexpr Case Cases[] = {
    {"back\\slash", "back/slash"},
    {"a\\", "a"},
    {"\\lead", "lead"},
    {"x\\..\\y", "y"},
};

// Every entry below the folder, files and folders alike, relative to it.
std::set<std::string> Tree(const fs::path& folder)
{
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    entries.insert(entry.path().lexically_relative(folder).string());
  return entries;
}

// The entries a search finds, as names with "/" after folders.
std::set<std::string> Found(const std::u16string& path)
{
  std::set<std::string> names;
  for (win::FoundFile_t found(path); found.Found(); found.Next())
    names.insert(glo::GLO_ToNarrow(found.Name(), glo::CodePageUtf8) + (found.IsFolder() ? "/" : ""));
  return names;
}

// The decoys, each with a file of its own; "x" lets "x/../y" resolve, and
// "backslash" is what a name pattern that took "\" as an escape would find.
void MakeDecoys(const vtest::TempFolder& folder)
{
  for (const char* decoy : {"back/slash", "a", "lead", "x", "y", "backslash"})
    vtest::WriteFile(folder / decoy / "keep", decoy);
}

TEST(LiteralPath, CardRootsKeepTheirBackslashes)
{
  for (const bool confined : {false, true})
    for (const auto& [name, decoy] : Cases) {
      SCOPED_TRACE(std::string(name) + (confined ? ", confined" : ""));
      vtest::TempFolder folder;
      MakeDecoys(folder);
      const std::set<std::string> decoys = Tree(folder.Path());
      const std::u16string root = folder.Wide(name);

      EXPECT_EQ(win::WIN_PathKind(root), win::PathKind_t::Missing);
      EXPECT_TRUE(win::WIN_CreateFolder(root));
      std::optional<win::ConfinedFolder_t> card;
      if (confined) card.emplace(root);

      EXPECT_TRUE(win::WIN_CreateFolders(root + u"/ldr_sys/"));
      win::WIN_CreateFoldersForFile(root + u"/sl_tpc/charts/a.tpc");
      win::File_t file;
      file.Open(root + u"/sl_tpc/charts/a.tpc", win::FileAccess_t::Write, win::FileCreation_t::CreateAlways);
      file.Write("chart", 5);
      file.Close();

      EXPECT_EQ(win::WIN_PathKind(root), win::PathKind_t::Folder);
      EXPECT_EQ(win::WIN_PathKind(root + u"/"), win::PathKind_t::Folder);
      EXPECT_EQ(win::WIN_PathKind(root + u"/sl_tpc/charts/a.tpc"), win::PathKind_t::File);
      EXPECT_EQ(win::WIN_PathKind(root + u"/keep"), win::PathKind_t::Missing);
      EXPECT_EQ(Found(root), std::set<std::string>{name + std::string("/")});
      EXPECT_EQ(Found(root + u"/"), std::set<std::string>{name + std::string("/")});
      EXPECT_EQ(Found(root + u"/*.*"), (std::set<std::string>{"ldr_sys/", "sl_tpc/"}));
      EXPECT_EQ(Found(root + u"/sl_tpc/charts/*"), std::set<std::string>{"a.tpc"});

      std::set<std::string> written = decoys;
      for (const char* entry : {"", "/ldr_sys", "/sl_tpc", "/sl_tpc/charts", "/sl_tpc/charts/a.tpc"})
        written.insert(name + std::string(entry));
      EXPECT_EQ(Tree(folder.Path()), written);
      EXPECT_EQ(vtest::ReadFile(folder / name / "sl_tpc" / "charts" / "a.tpc"), "chart");

      win::WIN_DeleteFolderTree(root + u"/sl_tpc/", AllAttributes);
      EXPECT_FALSE(fs::exists(folder / name / "sl_tpc"));
      card.reset();
      win::WIN_DeleteFolderTree(root, AllAttributes);
      EXPECT_EQ(win::WIN_PathKind(root), win::PathKind_t::Missing);
      EXPECT_EQ(Tree(folder.Path()), decoys) << "a decoy was touched";
      EXPECT_EQ(vtest::ReadFile(folder / decoy / "keep"), decoy);
    }
}

}  // namespace
