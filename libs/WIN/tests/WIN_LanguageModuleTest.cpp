#include "WIN_LanguageModule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "Fifo.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "WIN_Error.h"
#include "WIN_ResourceModule.h"
#include "WIN_ResourceString.h"
#include "WIN_Utilities.h"

namespace {

class LanguageModuleTest : public testing::Test {
 protected:
  void SetUp() override
  {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) environment.Clear(name);
  }
  void TearDown() override { win::WIN_SetResourceModule(nullptr); }

  // Loads as start-up does, on a machine without a default locale, and keeps
  // what it would have shown.
  bool Load()
  {
    shown.clear();
    return win::WIN_LoadLanguageModule([this](const std::u16string& text) { shown.push_back(text); },
                                       win::WIN_LanguageModuleCandidates(""));
  }

  vtest::ScopedEnvironment environment;
  std::vector<std::u16string> shown;
};

TEST_F(LanguageModuleTest, CandidatesFollowTheLocaleVariables)
{
  environment.Set("LANGUAGE", "de_AT:fr").Set("LC_ALL", "en_GB.UTF-8").Set("LANG", "C.UTF-8");
  EXPECT_EQ(win::WIN_LanguageModuleCandidates("it_IT.UTF-8"),
            (std::vector<std::string>{"DEA", "DEU", "FRA", "ENG", "ENU", "ITA", "LOC"}));
  environment.Clear("LANGUAGE").Clear("LC_ALL").Set("LC_MESSAGES", "fr_CA").Set("LANG", "nl_BE.UTF-8");
  EXPECT_EQ(win::WIN_LanguageModuleCandidates("fr_FR.UTF-8"),
            (std::vector<std::string>{"FRC", "FRA", "NLB", "NLD", "LOC"}));
}

TEST_F(LanguageModuleTest, WithoutLocaleVariablesOnlyTheMachineLocaleAndLocRemain)
{
  EXPECT_EQ(win::WIN_LanguageModuleCandidates(""), std::vector<std::string>{"LOC"});
  EXPECT_EQ(win::WIN_LanguageModuleCandidates("de_DE.UTF-8"), (std::vector<std::string>{"DEU", "LOC"}));
  EXPECT_EQ(win::WIN_LanguageModuleCandidates("C.UTF-8"), std::vector<std::string>{"LOC"});
}

TEST_F(LanguageModuleTest, AModuleOfTheUsersLanguageIsSelected)
{
  environment.Set("LANG", "de_AT.UTF-8");
  ASSERT_TRUE(Load());
  EXPECT_TRUE(shown.empty());
  const auto& module = win::WIN_GetResourceModule();
  EXPECT_EQ(module.LanguageId(), 1031);
  EXPECT_EQ(module.Path(), win::WIN_GetModulePath(win::WIN_GetMainModule()) + u"DEU.res");
  EXPECT_EQ(win::ResourceString_t(4003, GLO_HERE).Text(), u"%1$@ Minute(n)");
}

// A program in a folder whose name is not UTF-8 still finds the module
// beside it: this test program and its German module are copied there, and
// the copy runs the test above.
TEST_F(LanguageModuleTest, AProgramInAFolderWhoseNameIsNotUtf8FindsItsModule)
{
  namespace fs = std::filesystem;
  const fs::path program = win::WIN_SystemPath(win::WIN_GetModulePath(win::WIN_GetMainModule()));
  vtest::TempFolder folder;
  const fs::path copies = folder / "bin\xE9\xFF";
  fs::create_directory(copies);
  fs::copy_file(program, copies / program.filename());
  fs::copy_file(program.string() + "DEU.res", copies / (program.filename().string() + "DEU.res"));
  const std::string command = "'" + (copies / program.filename()).string() +
                              "' --gtest_filter=LanguageModuleTest.AModuleOfTheUsersLanguageIsSelected >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

// A program file of 64-bit ELF whose section table gives the resource
// section the size given, at the end of the file.
std::string ProgramFileWithSection(std::uint64_t size)
{
  const std::string names("\0.velmora.res\0", 14);
  std::string file(64 + 2 * 64, '\0');
  auto put = [&file](std::size_t offset, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file[offset + i] = static_cast<char>(value >> (8 * i));
  };
  file.replace(0, 6, "\177ELF\2\1");  // 64-bit, little-endian
  put(0x28, 64, 8);                   // the section table's offset
  put(0x3A, 64, 2);                   // the size of a section header
  put(0x3C, 2, 2);                    // two sections,
  put(0x3E, 1, 2);                    // the second holds the names
  put(64 + 0x00, 1, 4);               // the first is .velmora.res
  put(64 + 0x18, file.size(), 8);
  put(64 + 0x20, size, 8);
  put(128 + 0x18, file.size(), 8);
  put(128 + 0x20, names.size(), 8);
  return file + names;
}

// What stands in a module's place and is not a module file is refused at
// once, without being read into memory: a FIFO never holds start-up up
// waiting for a writer. A link to a good module is followed.
TEST(LoadModule, OnlyARegularFileOfAModulesSizeIsLoaded)
{
  namespace fs = std::filesystem;
  const fs::path german = win::WIN_SystemPath(win::WIN_GetModulePath(win::WIN_GetMainModule()) + u"DEU.res");
  struct Case {
    const char* what;
    std::function<void(const fs::path& module)> make;
    bool loads;
  };
  const Case cases[] = {
      {"a FIFO", [](const fs::path& module) { vtest::MakeFifo(module); }, false},
      {"a folder", [](const fs::path& module) { fs::create_directory(module); }, false},
      {"a link to /dev/zero", [](const fs::path& module) { fs::create_symlink("/dev/zero", module); }, false},
      {"a module of a terabyte",
       [&german](const fs::path& module) {
         fs::copy_file(german, module);
         fs::resize_file(module, 1ull << 40);
       },
       false},
      {"a program file whose resource section claims a terabyte",
       [](const fs::path& module) { vtest::WriteFile(module, ProgramFileWithSection(1ull << 40)); }, false},
      {"a link to a good module", [&german](const fs::path& module) { fs::create_symlink(german, module); }, true},
  };
  for (const auto& c : cases) {
    vtest::TempFolder folder;
    c.make(folder / "velmoraDEU.res");
    try {
      EXPECT_EQ(win::WIN_LoadModule(folder.Wide("velmoraDEU.res"))->LanguageId(), 1031) << c.what;
      EXPECT_TRUE(c.loads) << c.what << " was loaded";
    } catch (const win::Error_t& error) {
      EXPECT_FALSE(c.loads) << c.what;
      EXPECT_EQ(error.Message(), u"System Error Code: 8\nExec format error\n") << c.what;
    }
  }
}

TEST_F(LanguageModuleTest, AModuleOfAnotherVersionStopsStartUp)
{
  environment.Set("LC_MESSAGES", "fr_FR.UTF-8");
  EXPECT_FALSE(Load());
  EXPECT_EQ(shown, std::vector<std::u16string>{u"Incorrect language dll file.  Please reinstall Velmora."});
}

TEST_F(LanguageModuleTest, TheProgramsOwnLanguageWinsOverLaterCandidates)
{
  environment.Set("LC_ALL", "en_US.UTF-8").Set("LANG", "de_DE.UTF-8");
  ASSERT_TRUE(Load());
  EXPECT_EQ(&win::WIN_GetResourceModule(), &win::WIN_GetMainModule());
}

TEST_F(LanguageModuleTest, WithoutAModuleTheProgramsOwnIsUsed)
{
  environment.Set("LANGUAGE", "ja_JP").Set("LANG", "it_IT.UTF-8");
  ASSERT_TRUE(Load());
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(&win::WIN_GetResourceModule(), &win::WIN_GetMainModule());
  EXPECT_EQ(win::ResourceString_t(4003, GLO_HERE).Text(), u"%1$@ minute(s)");
}

}  // namespace
