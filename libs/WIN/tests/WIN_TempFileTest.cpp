/*
 * Tests how temporary folders are chosen and how temporary files are made and removed.
 * WIN_TempFolderFromEnvironment takes TMPDIR when it is an absolute path and otherwise falls back
 * to /tmp/, ending the result with a slash. WIN_GetAppTempFolder makes the program's own folder
 * inside a given folder with owner-only permissions, tightens one that is too open, and refuses
 * links and non-folders. SmartTempFile_t makes an empty owner-only file named from a prefix in
 * such a folder, deletes it when destroyed, and deletes files of the same name pattern that no
 * living object holds.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "GLO_SmartPtr.h"
#include "GLO_Text.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "WIN_Error.h"
#include "WIN_FileSystem.h"
#include "WIN_ResourceString.h"
#include "WIN_SmartTempFile.h"
#include "WIN_TempFolderError.h"
#include "WIN_Utilities.h"

namespace {

namespace fs = std::filesystem;

std::string Narrow(const std::u16string& text)
{
  return glo::GLO_ToNarrow(text, glo::CodePageUtf8);
}

TEST(TempFolder, FromTheEnvironment)
{
  // Each pair is the TMPDIR value and the expected folder: a trailing slash is added when missing,
  // and unset, empty or relative values give /tmp/.
  const std::pair<const char*, const char*> cases[] = {
      {"/var/tmp", "/var/tmp/"}, {"/var/tmp/", "/var/tmp/"}, {nullptr, "/tmp/"}, {"", "/tmp/"},
      {"relative/tmp", "/tmp/"},  // would change with the current folder
  };
  for (const auto& [variable, folder] : cases) {
    // Declared inside the loop, so each case sets TMPDIR in a scope of its own.
    vtest::ScopedEnvironment environment;
    if (variable == nullptr)
      environment.Clear("TMPDIR");
    else
      environment.Set("TMPDIR", variable);
    EXPECT_EQ(win::WIN_TempFolderFromEnvironment(), glo::GLO_ToWide(folder, glo::CodePageUtf8))
        << (variable ? variable : "unset");
  }
}

// A temporary folder whose name is not UTF-8 keeps its bytes, and temporary
// files made in it are found by their paths.
TEST(TempFolder, ANameThatIsNotUtf8)
{
  vtest::TempFolder temp;
  // The byte 0xE9 on its own is not valid UTF-8.
  fs::create_directory(temp / "tmp\xE9");
  vtest::ScopedEnvironment environment;
  environment.Set("TMPDIR", (temp / "tmp\xE9").c_str());
  const std::u16string folder = win::WIN_TempFolderFromEnvironment();
  // The stray byte E9 becomes the UTF-16 unit DCE9, and WIN_SystemPath turns it back into E9, so
  // the name survives the round trip.
  EXPECT_EQ(folder, temp.Wide() + u"/tmp\xDCE9/");
  EXPECT_EQ(win::WIN_SystemPath(folder), (temp / "tmp\xE9").string() + "/");
  const win::SmartTempFile_t file(u"rgn", folder);
  EXPECT_TRUE(fs::is_regular_file(win::WIN_SystemPath(file.Path())));
  // The file name begins with the prefix directly after the folder's slash.
  EXPECT_TRUE(file.Path().starts_with(folder + u"rgn"));
}

TEST(TempFolder, TheProcessWideFolderExists)
{
  // The process-wide folder ends with a slash, exists, and is the same string on a second call.
  const std::u16string folder = win::WIN_GetTempFolder();
  EXPECT_EQ(folder.back(), u'/');
  EXPECT_TRUE(fs::is_directory(Narrow(folder)));
  EXPECT_EQ(win::WIN_GetTempFolder(), folder);
}

class AppTempFolder : public testing::Test {
 protected:
  // The program's own strings, where its messages come from.
  void SetUp() override { win::WIN_SetResourceModule(nullptr); }

  // The name of the program's folder, learnt from a folder made elsewhere.
  std::string AppFolderName()
  {
    // The result ends with a slash, so parent_path drops only the empty last part and filename
    // then yields the folder's name; the same name is expected under any base folder.
    const vtest::TempFolder elsewhere;
    return fs::path(Narrow(win::WIN_GetAppTempFolder(elsewhere.Wide()))).parent_path().filename().string();
  }

  vtest::TempFolder temp_;
};

TEST_F(AppTempFolder, IsMadeForTheUserAlone)
{
  const std::u16string folder = win::WIN_GetAppTempFolder(temp_.Wide());
  const std::string name = AppFolderName();
  // The folder sits directly in the base folder, and the string ends with a slash.
  EXPECT_EQ(Narrow(folder), (temp_ / name).string() + "/");
  ASSERT_TRUE(name.starts_with("Velmora-"));
  // Only digits follow the eight-character prefix.
  EXPECT_EQ(name.find_first_not_of("0123456789", 8), std::string::npos);
  // Only the owner may read, write or enter it.
  EXPECT_EQ(fs::status(temp_ / name).permissions(), fs::perms::owner_all);

  // Kept as it is on the next call, and made again when it went.
  vtest::WriteFile(temp_ / name / "kept", "");
  // A trailing slash on the base gives the same result, and the existing folder keeps its file.
  EXPECT_EQ(win::WIN_GetAppTempFolder(temp_.Wide() + u"/"), folder);
  EXPECT_TRUE(fs::exists(temp_ / name / "kept"));
  fs::remove_all(temp_ / name);
  EXPECT_EQ(win::WIN_GetAppTempFolder(temp_.Wide()), folder);
  EXPECT_TRUE(fs::is_directory(temp_ / name));
}

TEST_F(AppTempFolder, OursButOpenToOthersIsMadePrivate)
{
  const std::string name = AppFolderName();
  // A folder of that name is already there, open to everyone.
  fs::create_directory(temp_ / name);
  fs::permissions(temp_ / name, fs::perms::all);
  win::WIN_GetAppTempFolder(temp_.Wide());
  // Its permissions are narrowed to the owner's rather than the folder being refused.
  EXPECT_EQ(fs::status(temp_ / name).permissions(), fs::perms::owner_all);
}

TEST_F(AppTempFolder, RefusedWhenItIsALinkOrNoFolder)
{
  const std::string name = AppFolderName();
  // A folder open to all for the links to point at; its permissions show whether anything was
  // changed through a link.
  fs::create_directory(temp_ / "planted");
  fs::permissions(temp_ / "planted", fs::perms::all);
  struct Case {
    const char* what;
    void (*plant)(const fs::path& place, const fs::path& planted);
    std::uint32_t code;
    const char16_t* reason;
  };
  const Case cases[] = {
      {"link to a folder", [](const fs::path& p, const fs::path& t) { fs::create_directory_symlink(t, p); }, EACCES,
       u"Permission denied"},
      {"dangling link", [](const fs::path& p, const fs::path& t) { fs::create_symlink(t / "gone", p); }, EACCES,
       u"Permission denied"},
      {"file", [](const fs::path& p, const fs::path&) { vtest::WriteFile(p, ""); }, ENOTDIR, u"Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's plant; removing a link removes only the link, and finding nothing
    // on the first pass is not an error.
    fs::remove(temp_ / name);
    c.plant(temp_ / name, temp_ / "planted");
    try {
      win::WIN_GetAppTempFolder(temp_.Wide());
      ADD_FAILURE() << "accepted";
    } catch (const win::TempFolderError_t& error) {
      // Links of either kind get the access-denied code and a file the not-a-directory code; the
      // error names the app folder with its trailing slash.
      EXPECT_EQ(error.Code(), c.code);
      EXPECT_EQ(error.Folder(), temp_.Wide(name) + u"/");
      EXPECT_EQ(error.Message(), u"Cannot use the temporary folder " + temp_.Wide(name) + u"/: " + c.reason);
    }
    EXPECT_EQ(fs::status(temp_ / "planted").permissions(), fs::perms::all);  // left as it was
    // Nothing was created through the dangling link.
    EXPECT_FALSE(fs::exists(temp_ / "planted" / "gone"));
  }
}

TEST_F(AppTempFolder, MissingTemporaryFolder)
{
  try {
    // The base folder does not exist.
    win::WIN_GetAppTempFolder(temp_.Wide("missing"));
    ADD_FAILURE() << "accepted";
  } catch (const win::TempFolderError_t& error) {
    EXPECT_EQ(error.Code(), std::uint32_t(ENOENT));
    // The error names the app folder that would have been made inside the missing base.
    EXPECT_TRUE(error.Folder().starts_with(temp_.Wide("missing") + u"/Velmora-")) << Narrow(error.Folder());
    EXPECT_TRUE(error.Message().ends_with(u"/: No such file or directory")) << Narrow(error.Message());
  }
}

TEST(SmartTempFile, MadeWithThePrefixAndDeletedWhenItGoes)
{
  vtest::TempFolder folder;
  fs::path first, second;
  {
    // Two files with the same prefix in one folder, the folder given with and without a trailing
    // slash.
    const win::SmartTempFile_t file(u"rgn", folder.Wide());
    const win::SmartTempFile_t other(u"rgn", folder.Wide() + u"/");
    first = Narrow(file.Path());
    second = Narrow(other.Path());
    EXPECT_NE(first, second);
    for (const fs::path& path : {first, second}) {
      EXPECT_EQ(path.parent_path(), folder.Path());
      const std::string name = path.filename().string();
      // A name is the prefix, six more characters and .tmp: 3 + 6 + 4 = 13.
      EXPECT_TRUE(name.starts_with("rgn") && name.ends_with(".tmp") && name.size() == 13) << name;
      EXPECT_TRUE(fs::is_regular_file(path));
      EXPECT_EQ(fs::file_size(path), 0u);
      // Empty, and readable and writable by the owner only.
      EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
    fs::remove(second);  // gone already: the destructor does not mind
  }
  // Leaving the block destroyed both objects, and the file not removed by hand is gone.
  EXPECT_FALSE(fs::exists(first));
}

TEST(SmartTempFile, WhatAKilledRunLeftIsDeletedByTheNext)
{
  vtest::TempFolder folder;
  const win::SmartTempFile_t living(u"rgn", folder.Wide());
  // Files of runs that were killed: nobody holds them.
  const char* leftOvers[] = {"rgnAbC123.tmp", "rgnzzzzzz.tmp"};
  // Names that the temporary files of this prefix never have.
  const char* others[] = {"rgn.tmp", "rgnABCDEF.txt", "rgnABCDEFG.tmp", "abcABCDEF.tmp", "rgnAB-DEF.tmp"};
  // These match the pattern of prefix, six letters or digits and .tmp, but no running object holds
  // them.
  for (const char* name : leftOvers) vtest::WriteFile(folder / name, "left over");
  // Each of these breaks the pattern: no middle part, another extension, seven characters, another
  // prefix, a hyphen.
  for (const char* name : others) vtest::WriteFile(folder / name, "not ours");

  // Making the next file with that prefix sweeps the folder.
  const win::SmartTempFile_t next(u"rgn", folder.Wide());
  for (const char* name : leftOvers) EXPECT_FALSE(fs::exists(folder / name)) << name;
  for (const char* name : others) EXPECT_TRUE(fs::exists(folder / name)) << name;
  // The file still held by living survives the sweep.
  EXPECT_TRUE(fs::exists(Narrow(living.Path())));
  EXPECT_TRUE(fs::exists(Narrow(next.Path())));
}

TEST(SmartTempFile, SharedUntilTheLastReference)
{
  vtest::TempFolder folder;
  // SmartPtr_t shares ownership of the object, so the file lives until the last pointer lets go.
  glo::SmartPtr_t<win::SmartTempFile_t> file(new win::SmartTempFile_t(u"rgn", folder.Wide()));
  const fs::path path = Narrow(file->Path());
  auto copy = file;
  // Dropping the first pointer leaves the copy holding the file.
  file = {};
  EXPECT_TRUE(fs::exists(path));
  copy = {};
  EXPECT_FALSE(fs::exists(path));
}

TEST(SmartTempFile, InTheProgramsTemporaryFolder)
{
  // Without a folder argument, the file goes into WIN_GetAppTempFolder().
  const win::SmartTempFile_t file(u"rgn");
  const std::u16string folder = win::WIN_GetAppTempFolder();
  EXPECT_TRUE(file.Path().starts_with(folder));
  EXPECT_TRUE(fs::exists(Narrow(file.Path())));
}

TEST(SmartTempFile, AMissingFolderIsNamed)
{
  vtest::TempFolder folder;
  const std::u16string missing = folder.Wide("missing");
  try {
    // The folder does not exist, so making the file fails.
    const win::SmartTempFile_t file(u"rgn", missing);
    ADD_FAILURE() << "made";
  } catch (const win::FileError_t& error) {
    EXPECT_EQ(error.Code(), std::uint32_t(ENOENT));
    // The message ends with the folder, named after the Path: label.
    EXPECT_TRUE(error.Message().ends_with(u"Path: " + missing));
  }
}

}  // namespace
