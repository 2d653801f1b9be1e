/*
 * Exercises the registry emulation that keeps each root key in a text hive file in the registry
 * export format, here user.reg in a per-test temporary folder. The fixture builds a root key on
 * that file, opens or creates the settings key beneath it, and can read the file or overwrite it
 * the way a user editing by hand would. Settings_t is built on that key; while constructing, it
 * writes defaults for values that have one and are missing or unreadable, and leaves other stored
 * values untouched. The remaining tests cover key paths and access modes, hives that do not parse,
 * unusual files at the hive path, parallel writers, and the process-wide keys found through the
 * XDG configuration variables.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <thread>

#include "Fifo.h"
#include "GLO_Text.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "WIN_HiveFile.h"
#include "WIN_RegKey.h"
#include "WIN_RegValue.h"
#include "WIN_Settings.h"

namespace {

using win::RegKey_t;

// The first line of every hive file; all the expected file contents below start with it.
const std::string Header = "Windows Registry Editor Version 5.00\n";
// Section header of the settings key, shared by the hand-edited files and the expected contents.
const std::string SettingsSection = "[HKEY_CURRENT_USER\\Software\\Telvan\\Velmora\\Settings]\n";

std::string Narrow(const std::u16string& text)
{
  return glo::GLO_ToNarrow(text, glo::CodePageUtf8);
}

class RegistryTest : public testing::Test {
 protected:
  // Each call makes a new root object on the same user.reg, so separate calls behave like separate
  // holders of the hive.
  RegKey_t UserRoot() const { return RegKey_t::Root(u"HKEY_CURRENT_USER", folder.Wide("user.reg")); }
  RegKey_t SettingsKey() const
  {
    // KeyCreator_t creates each missing key along the path, so the first call also writes the
    // parent sections into the file.
    return RegKey_t(UserRoot(), u"Software\\Telvan\\Velmora\\Settings", RegKey_t::KeyCreator_t());
  }
  std::string Hive() const { return vtest::ReadFile(folder / "user.reg"); }
  void HandEdit(const std::string& values) const
  {
    // Replaces the whole file with the header, a blank line and the settings section holding the
    // given value lines; the parent keys get no sections of their own.
    vtest::WriteFile(folder / "user.reg", Header + "\n" + SettingsSection + values);
  }

  vtest::TempFolder folder;
};

TEST_F(RegistryTest, AFreshProfileGetsTheDefaultsWrittenBack)
{
  // Nothing is stored yet, so constructing the settings writes the defaults of the values that
  // have one.
  const win::Settings_t settings(SettingsKey());
  EXPECT_TRUE(settings.UseLocalTime().get());
  EXPECT_EQ(settings.UserUtcOffset().get(), glo::TimeSpan_t());
  EXPECT_FALSE(settings.ShowDebug().Value());
  EXPECT_FALSE(settings.ShowUsbDebug().Value());
  EXPECT_FALSE(settings.DebugTraceOn());
  EXPECT_FALSE(settings.ReadBackCards().Value());
  // Each parent key gets its own section, from Software down, each after a blank line; only
  // UseLocalTime and UserUtcOffset have defaults, so the debug and read-back values are not
  // written.
  EXPECT_EQ(Hive(), Header +
                        "\n[HKEY_CURRENT_USER\\Software]\n"
                        "\n[HKEY_CURRENT_USER\\Software\\Telvan]\n"
                        "\n[HKEY_CURRENT_USER\\Software\\Telvan\\Velmora]\n"
                        "\n" +
                        SettingsSection +
                        "\"UseLocalTime\"=hex:01\n"
                        "\"UserUtcOffset\"=hex:00,00,00,00,00,00,00,00\n");
}

TEST_F(RegistryTest, ShowDebugTurnsTheTraceOnOnlyAsOneTrueByte)
{
  struct Case {
    const char* stored;
    bool on;
  };
  // A one-byte binary value counts as true when its byte is not zero, so ff turns the trace on
  // just as 01 does.
  const Case readable[] = {{"hex:01", true}, {"hex:ff", true}, {"hex:00", false}};
  for (const auto& c : readable) {
    HandEdit(std::string("\"ShowDebug\"=") + c.stored + "\n");
    EXPECT_EQ(win::Settings_t(SettingsKey()).DebugTraceOn(), c.on) << c.stored;
  }
  // A dword, a four-byte binary, a string and an empty binary are each refused, even where they
  // would mean one; ShowDebug has no default to put in their place, so the constructor throws.
  for (const char* stored : {"dword:00000001", "hex:01,00,00,00", "\"1\"", "hex:"}) {
    HandEdit(std::string("\"ShowDebug\"=") + stored + "\n");
    try {
      win::Settings_t settings(SettingsKey());
      ADD_FAILURE() << "accepted " << stored;
    } catch (const win::RegError_t& error) {
      // The error carries code 0, so the system text is the one for success, and it names the full
      // path of the value.
      EXPECT_EQ(error.Code(), 0u);
      EXPECT_EQ(error.SubId(), "0");
      EXPECT_EQ(error.Message(),
                u"Reg name: 'HKEY_CURRENT_USER\\Software\\Telvan\\Velmora\\Settings\\ShowDebug'; System Error Code: "
                u"0\nSuccess\n");
    }
  }
}

TEST_F(RegistryTest, CardsAreReadBackUnlessReadBackCardsIsFalse)
{
  // With no ReadBackCards value stored, read-back is on.
  EXPECT_TRUE(win::Settings_t(SettingsKey()).ReadBackOn());
  struct Case {
    const char* stored;
    bool on;
  };
  for (const auto& c : {Case{"hex:00", false}, Case{"hex:01", true}}) {
    HandEdit(std::string("\"ReadBackCards\"=") + c.stored + "\n");
    // Only a stored false turns read-back off, and the stored value is not rewritten either way,
    // as the next check shows.
    EXPECT_EQ(win::Settings_t(SettingsKey()).ReadBackOn(), c.on) << c.stored;
    // The user's choice stays as it was written.
    EXPECT_NE(Hive().find(std::string("\"ReadBackCards\"=") + c.stored + "\n"), std::string::npos);
  }
}

TEST_F(RegistryTest, AValueWithADefaultReplacesWhatItCannotRead)
{
  // A dword where a one-byte binary belongs and a one-byte binary where eight bytes belong cannot
  // be read.
  HandEdit("\"UseLocalTime\"=dword:00000000\n\"UserUtcOffset\"=hex:01\n");
  const win::Settings_t settings(SettingsKey());
  EXPECT_TRUE(settings.UseLocalTime().get());
  // Both are overwritten in place with their defaults, and the section keeps its order.
  EXPECT_NE(Hive().find(SettingsSection + "\"UseLocalTime\"=hex:01\n"
                                          "\"UserUtcOffset\"=hex:00,00,00,00,00,00,00,00\n"),
            std::string::npos);
}

TEST_F(RegistryTest, StoredValuesAreKept)
{
  // Every value here has the type and size its reader expects.
  HandEdit("\"UseLocalTime\"=hex:00\n\"UserUtcOffset\"=hex:00,00,00,00,00,20,ac,40\n\"ShowUsbDebug\"=hex:01\n");
  const std::string before = Hive();
  const win::Settings_t settings(SettingsKey());
  EXPECT_FALSE(settings.UseLocalTime().get());
  EXPECT_EQ(settings.UserUtcOffset().get(), glo::TimeSpan_t(3600));
  EXPECT_TRUE(settings.ShowUsbDebug().get());
  // When every value reads, constructing the settings leaves the file byte for byte as it was.
  EXPECT_EQ(Hive(), before);
}

TEST_F(RegistryTest, EachValueTypeRoundTripsThroughTheFile)
{
  const RegKey_t key = SettingsKey();
  // For each type, the first construction writes its default into an empty slot; the second, given
  // a different default, must find the stored value and keep it, which ConstRegValue_t then reads
  // without a default.
  for (bool value : {false, true}) {
    const std::u16string name = value ? u"True" : u"False";
    win::RegValue_t<bool>(key, name, value);   // stores the default
    win::RegValue_t<bool>(key, name, !value);  // reads it back and keeps it
    EXPECT_EQ(win::ConstRegValue_t<bool>(key, name, {}).get(), value);
  }
  for (double seconds : {0.0, -1.5, 3600.25, 1e300, 7.0}) {
    // The name is four times the seconds, so quarter seconds still give whole numbers: 7.0 becomes
    // Span28, the name looked for at the end, and 3600.25 becomes Span14401.
    const std::u16string name = u"Span" + glo::GLO_Decimal(static_cast<long long>(seconds * 4));
    win::RegValue_t<glo::TimeSpan_t>(key, name, glo::TimeSpan_t(seconds));
    win::RegValue_t<glo::TimeSpan_t>(key, name, glo::TimeSpan_t(99));
    EXPECT_EQ(win::ConstRegValue_t<glo::TimeSpan_t>(key, name, {}).get().Seconds(), seconds);
  }
  // A string value written as raw UTF-16 bytes with a null unit in the middle; reading stops at
  // that null, so the unit after it is dropped and the text is /opt.
  key.Write(u"Folder", win::RegSz, {'/', 0, 'o', 0, 'p', 0, 't', 0, 0, 0, 'x', 0});
  EXPECT_EQ(win::ConstRegValue_t<std::u16string>(key, u"Folder", {}).get(), u"/opt");
  EXPECT_NE(Hive().find("\"Span28\"=hex:00,00,00,00,00,00,1c,40\n"), std::string::npos);  // 7.0 as a double
}

TEST_F(RegistryTest, AnAbsentValueWithoutDefaultIsAnException)
{
  const win::ConstRegValue_t<std::u16string> value(SettingsKey(), u"InstallDir", {});
  // Absent and without a default, Value() reports that nothing is held rather than throwing.
  EXPECT_FALSE(value.Value());
  try {
    // Only get() throws, with a RegException_t whose message names the value as shown.
    value.get();
    FAIL() << "no exception";
  } catch (const win::RegException_t& error) {
    EXPECT_EQ(error.Message(), u"Reg name: '\\InstallDir'; ");
  }
  // RegValue_t without a default writes nothing when the value is absent, so the file never
  // mentions ShowDebug.
  const win::RegValue_t<bool> flag(SettingsKey(), u"ShowDebug", {});
  EXPECT_FALSE(flag.Value());
  EXPECT_EQ(Hive().find("ShowDebug"), std::string::npos);
}

TEST_F(RegistryTest, ATextValueOfAnotherTypeIsAnError)
{
  // Four binary bytes stored where a string is expected.
  HandEdit("\"InstallDir\"=hex:41,00,00,00\n");
  try {
    win::ConstRegValue_t<std::u16string>(SettingsKey(), u"InstallDir", {});
    FAIL() << "no exception";
  } catch (const win::RegError_t& error) {
    EXPECT_EQ(error.Code(), 0u);
    // Code 0 again; only the start of the message is compared, and here the name appears without
    // its key path.
    EXPECT_EQ(error.Message().substr(0, 25), u"Reg name: 'InstallDir'; S");
  }
}

TEST_F(RegistryTest, KeyPaths)
{
  // A single trailing backslash is accepted; Name is the last part, and Path joins the root name
  // to the whole path.
  const RegKey_t telvan(UserRoot(), u"Software\\Telvan\\", RegKey_t::KeyCreator_t());
  EXPECT_EQ(telvan.Name(), u"Telvan");
  EXPECT_EQ(telvan.Path(), u"HKEY_CURRENT_USER\\Software\\Telvan");
  const RegKey_t copy = telvan;
  // A copy refers to the same open handle rather than opening the key again.
  EXPECT_EQ(copy.Handle().Get(), telvan.Handle().Get());
  EXPECT_EQ(UserRoot().Name(), u"HKEY_CURRENT_USER");
  EXPECT_EQ(UserRoot().Path(), u"HKEY_CURRENT_USER");
  // An empty part, a leading backslash or an empty path fails an assertion rather than raising a
  // registry error.
  for (const char16_t* path : {u"Software\\\\Telvan", u"\\Software", u""})
    EXPECT_THROW(RegKey_t(UserRoot(), path, RegKey_t::KeyCreator_t()), glo::Assert_t) << Narrow(path);
}

TEST_F(RegistryTest, AMissingKeyOpenedForReadingIsAnError)
{
  const RegKey_t machine = RegKey_t::Root(u"HKEY_LOCAL_MACHINE", folder.Wide("system.reg"));
  try {
    // KeyReader_t opens without creating, so the walk stops at Software, the first missing part,
    // and that is the name the error reports.
    RegKey_t(machine, u"Software\\Telvan\\ErrorReporter", RegKey_t::KeyReader_t());
    FAIL() << "no exception";
  } catch (const win::RegError_t& error) {
    EXPECT_EQ(error.Code(), std::uint32_t(ENOENT));
    EXPECT_EQ(error.Message(),
              u"Reg name: 'HKEY_LOCAL_MACHINE\\Software'; System Error Code: 2\nNo such file or "
              u"directory\n");
  }
  // A failed read creates no hive file for that root.
  EXPECT_FALSE(std::filesystem::exists(folder / "system.reg"));
}

TEST_F(RegistryTest, AKeyOpenedForReadingCannotBeWritten)
{
  // Called for its side effect: the key chain must exist in user.reg before it can be opened for
  // reading.
  SettingsKey();
  const RegKey_t reader(UserRoot(), u"Software\\Telvan", RegKey_t::KeyReader_t());
  try {
    // Writing a value through a key opened for reading fails with the access-denied code.
    reader.Write(u"X", win::RegBinary, {1});
    FAIL() << "no exception";
  } catch (const win::RegError_t& error) {
    EXPECT_EQ(error.Code(), std::uint32_t(EACCES));
    EXPECT_EQ(error.Message().find(u"Reg name: 'HKEY_CURRENT_USER\\Software\\Telvan\\X'; "), 0u);
  }
  // Creating a subkey through it is refused as well.
  EXPECT_THROW(RegKey_t(reader, u"Sub", RegKey_t::KeyCreator_t()), win::RegError_t);
}

TEST_F(RegistryTest, AHandEditedFileIsReadWithoutRegardToCase)
{
  // The section and value names differ from the requested ones only in case, and there is no blank
  // line after the header.
  vtest::WriteFile(folder / "user.reg", Header +
                                            "[hkey_current_user\\SOFTWARE\\telvan\\VELMORA\\settings]\n"
                                            "\"showdebug\"=hex:01\n\"USELOCALTIME\"=hex:00\n");
  const win::Settings_t settings(SettingsKey());
  EXPECT_TRUE(settings.DebugTraceOn());
  EXPECT_FALSE(settings.UseLocalTime().get());
}

TEST_F(RegistryTest, AHiveThatDoesNotParseIsReportedAndKept)
{
  // The section header on the file's second line is never closed.
  const std::string broken = Header + "[HKEY_CURRENT_USER\\Software\n";
  vtest::WriteFile(folder / "user.reg", broken);
  try {
    win::Settings_t settings(SettingsKey());
    FAIL() << "no exception";
  } catch (const win::RegError_t& error) {
    EXPECT_EQ(error.Code(), std::uint32_t(EBADMSG));
    // The message names the hive file and the line, 2, at which parsing failed.
    EXPECT_NE(error.Message().find(folder.Wide("user.reg") + u":2'"), std::u16string::npos);
  }
  // The file is left as it was, so no defaults were written over it.
  EXPECT_EQ(Hive(), broken);
}

// Only a regular file of a size a hand-written hive could have is read as
// the hive; anything else standing there is a damaged hive, reported as one
// that does not parse and left as it was, and a FIFO never holds the reader
// up. A link to a good file is read, and written through.
TEST_F(RegistryTest, OnlyARegularFileIsReadAsTheHive)
{
  namespace fs = std::filesystem;
  // A hive that turns ShowDebug on, so the one readable case can be told apart from a hive holding
  // only defaults.
  const std::string good = Header + SettingsSection + "\"ShowDebug\"=hex:01\n";
  struct Case {
    const char* what;
    // Makes whatever stands at the hive path for this case.
    std::function<void(const fs::path& hive)> make;
    bool damaged;
  };
  const Case cases[] = {
      {"a FIFO", [](const fs::path& hive) { vtest::MakeFifo(hive); }, true},
      {"a link to /dev/zero", [](const fs::path& hive) { fs::create_symlink("/dev/zero", hive); }, true},
      {"a folder", [](const fs::path& hive) { fs::create_directory(hive); }, true},
      {"a hive past the size limit",
       [&good](const fs::path& hive) {
         vtest::WriteFile(hive, good);
         // One byte past the size limit of the hive reader, even though the text itself would
         // parse.
         fs::resize_file(hive, win::HiveFile_t::MaxBytes + 1);
       },
       true},
      {"a link to a good hive",
       [&good](const fs::path& hive) {
         vtest::WriteFile(hive.parent_path() / "kept/user.reg", good);
         // The link target is relative, so it resolves against the folder holding the link.
         fs::create_symlink("kept/user.reg", hive);
       },
       false},
  };
  for (const auto& c : cases) {
    // Each case gets a folder of its own, so nothing is left over from the case before.
    vtest::TempFolder run;
    const fs::path hive = run / "user.reg";
    c.make(hive);
    // Recorded before the hive is opened, to check afterwards that the thing at the path was
    // neither replaced nor followed.
    const fs::file_type type = fs::symlink_status(hive).type();
    auto settings = [&run] {
      // A fresh root on this case's file, since the fixture's root points at another folder.
      const RegKey_t root = RegKey_t::Root(u"HKEY_CURRENT_USER", run.Wide("user.reg"));
      return win::Settings_t(RegKey_t(root, u"Software\\Telvan\\Velmora\\Settings", RegKey_t::KeyCreator_t()))
          .DebugTraceOn();
    };
    if (c.damaged) {
      try {
        settings();
        ADD_FAILURE() << c.what << " was read";
      } catch (const win::RegError_t& error) {
        // Every damaged case yields the same bad-message error naming the hive path, whatever
        // stands there.
        EXPECT_EQ(error.Message(), u"Reg name: '" + run.Wide("user.reg") + u"'; System Error Code: 74\nBad message\n")
            << c.what;
      }
      EXPECT_EQ(fs::symlink_status(hive).type(), type) << c.what;
      if (type == fs::file_type::regular) {
        // Among the damaged cases only the oversized file is a regular one, and its size must be
        // unchanged.
        EXPECT_EQ(fs::file_size(hive), win::HiveFile_t::MaxBytes + 1);
      }
      continue;
    }
    EXPECT_TRUE(settings()) << c.what;
    EXPECT_TRUE(fs::is_symlink(hive)) << c.what;
    // The default UseLocalTime was written into the linked file after the existing value, and the
    // link is still a link.
    EXPECT_NE(vtest::ReadFile(run / "kept/user.reg").find("\"ShowDebug\"=hex:01\n\"UseLocalTime\"=hex:01\n"),
              std::string::npos)
        << c.what;
  }
}

TEST_F(RegistryTest, WritersInParallelLoseNothing)
{
  // Creates the key chain before the threads start, so each writer only adds values.
  SettingsKey();
  // Four writers of twenty values each: all eighty must be in the file at the end.
  constexpr int Writers = 4, Values = 20;
  std::vector<std::thread> writers;
  for (int w = 0; w < Writers; ++w)
    writers.emplace_back([this, w] {
      // Each writer has a hive object of its own, as another process would.
      const RegKey_t key = SettingsKey();
      for (int v = 0; v < Values; ++v)
        key.Write(u"W" + glo::GLO_Decimal(w) + u"V" + glo::GLO_Decimal(v), win::RegBinary, {1});
    });
  for (auto& writer : writers) writer.join();
  const std::string hive = Hive();
  // Finding every name with its byte shows that no writer's save dropped another writer's values.
  for (int w = 0; w < Writers; ++w)
    for (int v = 0; v < Values; ++v)
      EXPECT_NE(hive.find("\"W" + std::to_string(w) + "V" + std::to_string(v) + "\"=hex:01"), std::string::npos);
}

// The process-wide keys and settings come from the environment on first use,
// so this runs in a child process of its own.
TEST_F(RegistryTest, ProcessWideSettingsLiveInTheUsersConfigFolder)
{
  // The temporary folder serves as the user's config folder, and its machine subfolder as the
  // system config folder.
  const std::string config = folder.Path().string();
  // In the child, the machine hive is written under the system config folder before first use; the
  // settings must be one object whichever thread reaches them first, and the machine key and
  // InstallDir must come from that hive, with the exit code carrying the verdict.
  EXPECT_EXIT(
      {
        vtest::ScopedEnvironment environment;
        environment.Set("XDG_CONFIG_HOME", config).Set("XDG_CONFIG_DIRS", config + "/machine");
        vtest::WriteFile(
            config + "/machine/Telvan/system.reg",
            Header + "[HKEY_LOCAL_MACHINE\\Software\\Telvan\\ErrorReporter]\n\"InstallDir\"=\"/opt/er\"\n");
        // Two threads reach the settings first at once.
        const win::Settings_t* seen[2] = {};
        std::thread first([&] { seen[0] = &win::WIN_GetSettings(); });
        std::thread second([&] { seen[1] = &win::WIN_GetSettings(); });
        first.join();
        second.join();
        const bool ok = seen[0] == seen[1] &&
                        win::WIN_SettingsKey().Path() == u"HKEY_CURRENT_USER\\Software\\Telvan\\Velmora\\Settings" &&
                        win::WIN_LocalMachineMakerKey().Path() == u"HKEY_LOCAL_MACHINE\\Software\\Telvan" &&
                        win::WIN_ErrorReporterInstallDir().get() == u"/opt/er";
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // The child's defaults land in user.reg under the user config folder, which the parent can still
  // read after the child exits.
  EXPECT_NE(vtest::ReadFile(folder / "Telvan/user.reg").find(SettingsSection + "\"UseLocalTime\"=hex:01\n"),
            std::string::npos);
}

}  // namespace
