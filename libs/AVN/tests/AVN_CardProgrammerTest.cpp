/*
 * Runs HalcyonDcp_t through whole transfers onto a folder that stands for a card. ProgramUpdate or
 * ProgramConfiguration writes files beside the old ones under temporary names, Flush and ReadBack
 * check what the card holds, Commit puts the files in place and Finish lets another transfer take
 * the card; Program hands a fresh programmer to avntest::Programmed for cases needing no step by
 * hand. The fixture keeps card and update folders, one stop event and recorders whose phases,
 * steps and dialog texts are compared as strings. Most refusals are checked by comparing the
 * card's files before and after.
 */
#include "AVN_HalcyonDcp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "AVN_ChartUpdateDb.h"
#include "AVN_Exceptions.h"
#include "AVN_Recorders.h"
#include "AVN_UpdateRegionFile.h"
#include "FaultCard.h"
#include "LoopCard.h"
#include "ScopedEnvironment.h"
#include "SmallVolume.h"
#include "TempFolder.h"
#include "Unavailable.h"
#include "UpdateFileBuilder.h"
#include "WIN_CardNotReady.h"
#include "WIN_Error.h"
#include "WIN_ResourceString.h"
#include "WIN_Utilities.h"

namespace {

namespace fs = std::filesystem;
using vtest::Bytes;

Bytes Filled(std::size_t size, unsigned char value)
{
  return Bytes(size, value);
}

// A chart index of 160 bytes with its cycle number at 145.
Bytes ChartIndex(std::uint32_t cycle)
{
  // Every other byte is 'i'; the cycle goes in low byte first at 145 to 148, so cycle 40 puts 0x28
  // at 145 and zeros after it.
  Bytes index(160, 'i');
  for (int i = 0; i < 4; ++i) index[145 + i] = static_cast<unsigned char>(cycle >> (8 * i));
  return index;
}

std::string Text(const Bytes& bytes)
{
  return std::string(bytes.begin(), bytes.end());
}

// The temporary copies of blocks in the program's temporary folder.
std::set<std::string> TemporaryCopies()
{
  std::set<std::string> copies;
  const std::string folder = glo::GLO_ToNarrow(win::WIN_GetAppTempFolder(), glo::CodePageUtf8);
  // rfind from position 0 matches only at the start, so this keeps the names that begin with rgn.
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("rgn", 0) == 0) copies.insert(entry.path().string());
  return copies;
}

class CardProgrammer : public ::testing::Test {
 protected:
  vtest::TempFolder card;
  vtest::TempFolder updates;
  win::Event_t stop{true, false};
  // Records each phase as "phase N/range" and each step as "step n"; the cases compare those
  // strings.
  avntest::RecordingProgress_t progress;
  avntest::RecordingDialog_t dialog;

  void SetUp() override { win::WIN_SetResourceModule(nullptr); }

  // Writes the update file with the block (beside the other updates
  // unless a path is given) and loads it.
  avn::VlmsDatabase_t& Update(const vtest::RegionBlock& block, std::optional<fs::path> path = {})
  {
    vtest::UpdateFile file;
    file.region = block.Build();
    const Bytes bytes = file.Build();
    // Without a path the file is always updates/nav.vlm, written over by the next call.
    const fs::path at = path.value_or(updates / "nav.vlm");
    vtest::WriteFile(at, Text(bytes));
    // Every call loads into the one member, so a reference kept from an earlier call now sees this
    // file.
    update_.Load(glo::GLO_FileNameToWide(at.string()));
    return update_;
  }
  void Program(const vtest::RegionBlock& block)
  {
    // A new programmer for each call.
    avntest::Programmed(card.Wide(), progress, [&](avn::HalcyonDcp_t& programmer) {
      programmer.ProgramUpdate(Update(block), stop, progress, dialog);
    });
  }
  std::vector<std::string> CardFiles() const { return vtest::FilesBelow(card.Path()); }

 private:
  // A member, so the reference Update returns outlives the call.
  avn::VlmsDatabase_t update_;
};

TEST_F(CardProgrammer, WritesThePartialChartUpdateFirstThenByKind)
{
  // An old index of cycle 39, an old terrain file under another name, and a chart beside the
  // update file for the chart kind to take.
  vtest::WriteFile(card / "sl_tpc/sl_tpc.dat", Text(ChartIndex(39)));
  vtest::WriteFile(card / "trn.dat", "old terrain");
  vtest::WriteFile(updates / "charts/new.tpc", "chart");
  // Given in the order 33, 1, 4, 21.
  Program(vtest::RegionBlock()
              .Database(33, Filled(30, 't'))
              .Database(1, Filled(10, 'a'))
              .Database(4, Filled(5, 'u'))
              .Database(21, ChartIndex(40)));
  // Each database shows its length (data and trailer) as the range of its
  // "preparing" phase.
  std::vector<std::string> preparing;
  for (const auto& phase : progress.Phases())
    if (phase.rfind("phase 2/", 0) == 0) preparing.push_back(phase);
  // Kind 21 comes first, 164 being its 160 bytes and a 4-byte trailer; then by kind, 1 with 14 and
  // 33 with 34; unsupported kind 4 has no such phase.
  EXPECT_EQ(preparing, (std::vector<std::string>{"phase 2/164", "phase 2/14", "phase 2/34"}));
  // trn.dat is gone: the new terrain database takes its own name and the old file is erased.
  EXPECT_EQ(CardFiles(), (std::vector<std::string>{"ldr_sys/avtn_db.bin", "sl_tpc/charts/new.tpc", "sl_tpc/sl_tpc.dat",
                                                   "terrain.tdb"}));
  EXPECT_EQ(vtest::ReadFile(card / "ldr_sys/avtn_db.bin"), Text(vtest::WithTrailer(Filled(10, 'a'))));
  ASSERT_FALSE(dialog.texts.empty());
  // The count is of all four databases of the block, the unsupported one included.
  EXPECT_EQ(dialog.texts.front().second, "Transferring Data (update 1 of 4)");
  EXPECT_EQ(dialog.texts.back().second, "Transferring Data (update 4 of 4)");
}

TEST_F(CardProgrammer, VerifiesEverySupportedDatabaseBeforeTheCardChanges)
{
  vtest::WriteFile(card / "ldr_sys/avtn_db.bin", "old");
  Bytes damaged = vtest::WithTrailer(Filled(600000, 'd'));
  // One byte changed in the middle of the data, behind its trailer, so the checksum cannot match.
  damaged[300000] ^= 1;
  EXPECT_THROW(Program(vtest::RegionBlock().Database(3, Filled(10, 'b')).DatabaseAsIs(1, damaged)),
               avn::BadRegionFile_t);
  EXPECT_EQ(CardFiles(), (std::vector<std::string>{"ldr_sys/avtn_db.bin"}));
  // The old file is unchanged and nothing is added.
  EXPECT_EQ(vtest::ReadFile(card / "ldr_sys/avtn_db.bin"), "old");
  // The verification ran through every byte of the first database.
  EXPECT_NE(std::find(progress.events.begin(), progress.events.end(), "phase 8/14"), progress.events.end());
}

TEST_F(CardProgrammer, SkipsUnsupportedKindsUnverified)
{
  // Kind 4 is given as is, without a trailer, and is neither verified nor written.
  Program(vtest::RegionBlock().DatabaseAsIs(4, Filled(8, 'x')).Database(79, Filled(3, 'p')));
  EXPECT_EQ(CardFiles(), (std::vector<std::string>{"air_sport.xpt"}));
}

TEST_F(CardProgrammer, AnUpdateWithNothingForACardIsRefusedAndWritesNothing)
{
  const std::string nothing =
      "The update holds no database that can be written to a storage device, so nothing was written.  Please "
      "return to Telvan's website and download the update for your aviation product.";
  vtest::WriteFile(card / "ldr_sys/avtn_db.bin", "old");
  // An empty block and a block with only an unsupported kind are refused alike.
  for (const auto& block : {vtest::RegionBlock(), vtest::RegionBlock().DatabaseAsIs(4, Filled(8, 'x'))}) {
    try {
      Program(block);
      ADD_FAILURE() << "programmed";
    } catch (const avn::UpdateRefused_t& refused) {
      EXPECT_EQ(glo::GLO_ToNarrow(refused.Message(), glo::CodePageUtf8), nothing);
    }
    EXPECT_EQ(CardFiles(), (std::vector<std::string>{"ldr_sys/avtn_db.bin"}));
    // Not even the transfer dialog shows a text.
    EXPECT_TRUE(dialog.texts.empty());
  }
}

TEST_F(CardProgrammer, TwoDatabasesForOnePlaceOnTheCardAreRefusedBeforeTheCardChanges)
{
  vtest::WriteFile(card / "sl_tpc/sl_tpc.dat", Text(ChartIndex(39)));
  vtest::WriteFile(updates / "charts/new.tpc", "chart");
  struct Case {
    std::uint32_t first, second;  // in the block's order
    bool refused;
  };
  const Case cases[] = {
      {20, 36, true},
      {36, 20, true},
      {21, 36, true},
      {36, 21, true},
      // The one pair that shares its file on purpose: the partial chart
      // update is written first, then the full chart set replaces it.
      {21, 20, false},
      {20, 21, false},
      // A card keeps one terrain database: each erases the others.
      {33, 34, true},
      {52, 35, true},
  };
  const std::string again =
      ".  Please return to Telvan's website, download the update again, and repeat this process.  If you continue to "
      "experience problems, please contact Telvan support.";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second));
    const auto block = vtest::RegionBlock()
                           .Database(1, Filled(10, 'a'))
                           .Database(c.first, ChartIndex(40))
                           .Database(c.second, ChartIndex(41));
    // The pair that may share the index file is run step by step, and the card is then restored
    // for the next case.
    if (!c.refused) {
      avn::HalcyonDcp_t programmer(card.Wide());
      programmer.ProgramUpdate(Update(block), stop, progress, dialog);
      programmer.Flush();
      EXPECT_NO_THROW(programmer.ReadBack(stop, progress));
      programmer.Commit(progress, stop);
      // Kind 20's index ends in sl_tpc.dat whatever the order: 40 when it comes first, 41 when it
      // comes second.
      EXPECT_EQ(vtest::ReadFile(card / "sl_tpc/sl_tpc.dat"),
                Text(vtest::WithTrailer(ChartIndex(c.first == 20 ? 40 : 41))));
      fs::remove_all(card / "ldr_sys");
      fs::remove_all(card / "sl_tpc/charts");
      vtest::WriteFile(card / "sl_tpc/sl_tpc.dat", Text(ChartIndex(39)));
      continue;
    }
    try {
      Program(block);
      ADD_FAILURE() << "programmed";
    } catch (const avn::UpdateRefused_t& refused) {
      const std::string kinds = std::to_string(c.first) + " and " + std::to_string(c.second);
      // A pair with a kind below 33 is refused for sharing the index file; two terrain kinds get
      // the terrain text.
      EXPECT_EQ(glo::GLO_ToNarrow(refused.Message(), glo::CodePageUtf8),
                c.first < 33 || c.second < 33
                    ? "The update holds two databases for the same file on the storage device, "
                      "\"sl_tpc/sl_tpc.dat\": kinds " +
                          kinds + again
                    : "The update holds two terrain databases, of kinds " + kinds +
                          ", but the storage device keeps only one" + again);
    }
    // Only the old index remains; the kind 1 database before the pair is not written either.
    EXPECT_EQ(CardFiles(), (std::vector<std::string>{"sl_tpc/sl_tpc.dat"}));
    EXPECT_EQ(vtest::ReadFile(card / "sl_tpc/sl_tpc.dat"), Text(ChartIndex(39)));
  }
}

// A card that leaves its reader after it was taken leaves its folder
// behind, bare, on the system disk: that folder is never written.
TEST_F(CardProgrammer, TheFolderATakenCardLeftBehindIsNotWritten)
{
  vtest::LoopCard taken("LEFT");
  if (!taken.Mounted()) VTEST_UNAVAILABLE(taken.Why());
  avn::HalcyonDcp_t programmer(taken.Wide());
  const std::u16string absent = u"There is no storage card in /dev/sdq.";
  // The programmer is told which device must stay mounted and what to say when it is not.
  programmer.RequireMountOf(taken.DeviceNumber(), absent);
  ASSERT_TRUE(taken.TakeOut());
  try {
    programmer.ProgramUpdate(Update(vtest::RegionBlock().Database(1, Filled(10, 'a'))), stop, progress, dialog);
    ADD_FAILURE() << "the folder left behind was written";
  } catch (const win::CardNotReady_t& refused) {
    EXPECT_EQ(refused.Message(), absent);
  }
  // Nothing was put in the bare folder.
  EXPECT_TRUE(fs::is_empty(taken.Root()));
}

TEST_F(CardProgrammer, ReadsBackEveryFileItLeftOnTheCard)
{
  vtest::WriteFile(card / "sl_tpc/sl_tpc.dat", Text(ChartIndex(39)));
  vtest::WriteFile(card / "sl_tpc/charts/gone.tpc", "old chart");
  vtest::WriteFile(updates / "charts/new.tpc", "chart");
  vtest::WriteFile(updates / "north/a.jnx", "raster");
  avn::HalcyonDcp_t programmer(card.Wide());
  programmer.ProgramUpdate(Update(vtest::RegionBlock()
                                      .Database(1, Filled(10, 'a'))
                                      .Database(21, ChartIndex(40))
                                      .Database(20, ChartIndex(41))
                                      .Database(26, Filled(7, 'r'))),
                           stop, progress, dialog);
  const auto written = [&] {
    std::vector<std::string> names;
    for (const auto& file : programmer.Written().Files())
      names.push_back(glo::GLO_ToNarrow(file.card.substr(card.Wide().size() + 1), glo::CodePageUtf8));
    return names;
  };
  // Read back under the names they were written to, beside the old ones.
  EXPECT_EQ(written(), (std::vector<std::string>{"ldr_sys/avtn_db.bin.velmora-new", "sl_tpc/sl_tpc.dat.velmora-new",
                                                 "sl_tpc/charts/new.tpc.velmora-new", "rasters/rasters.xml.velmora-new",
                                                 "rasters/north/a.jnx.velmora-new"}));
  programmer.Flush();
  // Cleared so that only the read-back's phase is compared.
  progress.events.clear();
  programmer.ReadBack(stop, progress);
  // One read-back phase over every byte written: 14 for kind 1 with its trailer, 164 for the
  // index, 5 and 6 for the chart and raster copied as they are, and 11 for kind 26's 7 bytes with
  // trailer in rasters.xml.
  EXPECT_EQ(progress.Phases(), std::vector<std::string>{"phase 12/" + std::to_string(14 + 164 + 5 + 11 + 6)});
  // The partial chart update's files went with the chart folder that the
  // full chart set replaced.
  programmer.Commit(progress, stop);
  EXPECT_EQ(written(), (std::vector<std::string>{"ldr_sys/avtn_db.bin", "sl_tpc/sl_tpc.dat", "sl_tpc/charts/new.tpc",
                                                 "rasters/rasters.xml", "rasters/north/a.jnx"}));
  // gone.tpc has gone with the old chart folder.
  EXPECT_EQ(CardFiles(), (std::vector<std::string>{"ldr_sys/avtn_db.bin", "rasters/north/a.jnx", "rasters/rasters.xml",
                                                   "sl_tpc/charts/new.tpc", "sl_tpc/sl_tpc.dat"}));
}

TEST_F(CardProgrammer, ACardFileChangedAfterItWasWrittenFailsTheReadBackNamingIt)
{
  vtest::WriteFile(updates / "charts/new.tpc", "chart");
  const std::string unit7 = "[unit]\nid=7\n";
  vtest::WriteFile(updates / "unit7.ini", unit7);
  struct Case {
    const char* file;
    std::function<void(avn::HalcyonDcp_t&)> program;
  };
  const Case cases[] = {
      {"ldr_sys/avtn_db.bin",
       [&](avn::HalcyonDcp_t& programmer) {
         programmer.ProgramUpdate(
             Update(vtest::RegionBlock().Database(1, Filled(10, 'a')).Database(20, ChartIndex(40))), stop, progress,
             dialog);
       }},
      {"sl_tpc/charts/new.tpc",
       [&](avn::HalcyonDcp_t& programmer) {
         programmer.ProgramUpdate(Update(vtest::RegionBlock().Database(20, ChartIndex(40))), stop, progress, dialog);
       }},
      {"cfg/unit7.ini",
       [&](avn::HalcyonDcp_t& programmer) {
         programmer.ProgramConfiguration(stop, progress, 1, updates.Wide("unit7.ini"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    avn::HalcyonDcp_t programmer(card.Wide());
    c.program(programmer);
    programmer.Flush();
    // Of the same length, with one byte changed, where it waits to be put
    // in place.
    const fs::path written = card / (std::string(c.file) + ".velmora-new");
    // Read, change, write back: the length stays, so only the content can tell.
    std::string bytes = vtest::ReadFile(written);
    bytes[0] ^= 1;
    vtest::WriteFile(written, bytes);
    try {
      programmer.ReadBack(stop, progress);
      ADD_FAILURE() << "read back";
    } catch (const avn::CardReadBackFailed_t& failed) {
      // The text names the card file by its final name, not the temporary one.
      EXPECT_EQ(glo::GLO_ToNarrow(failed.Message(), glo::CodePageUtf8),
                std::string("\"") + c.file +
                    "\" on the storage device does not hold what was written to it.  The storage device may be "
                    "damaged or counterfeit.  Please use another storage device and try again.");
    }
  }
}

TEST_F(CardProgrammer, ACounterfeitCardFailsTheReadBack)
{
  vtest::FaultCardOptions options;
  // Set to go wrong past 400000 bytes: kind 1's 300004 bytes and the 164 of the index stay below,
  // terrain.tdb's 600004 do not.
  options.counterfeitAfter = 400000;
  vtest::FaultCard fake(options);
  VTEST_REQUIRE_MOUNTED(fake);
  vtest::WriteFile(updates / "charts/new.tpc", "chart");
  avn::HalcyonDcp_t programmer(fake.Wide());
  programmer.ProgramUpdate(Update(vtest::RegionBlock()
                                      .Database(1, Filled(300000, 'a'))
                                      .Database(20, ChartIndex(40))
                                      .Database(33, Filled(600000, 't'))),
                           stop, progress, dialog);
  programmer.Flush();
  try {
    programmer.ReadBack(stop, progress);
    ADD_FAILURE() << "read back";
  } catch (const avn::CardReadBackFailed_t& failed) {
    // The first two files fit what it keeps; the third does not.
    EXPECT_EQ(glo::GLO_ToNarrow(failed.Message(), glo::CodePageUtf8),
              "\"terrain.tdb\" on the storage device does not hold what was written to it.  The storage device may "
              "be damaged or counterfeit.  Please use another storage device and try again.");
  }
}

TEST_F(CardProgrammer, TheEndOfTheBlockInsideARecordHeader)
{
  struct Case {
    Bytes tail;
    bool damaged;
  };
  // After a kind 79 database: nothing, or a whole 4-byte length with nothing after it, ends the
  // block; a length cut to 1 or 3 bytes, or a full record header with no record after it, is
  // damage.
  const Case cases[] = {
      {{}, false},
      {vtest::Le32(9), false},  // cut after the length field
      {{0x09}, true},
      {{0x09, 0x00, 0x00}, true},  // cut inside it
      {vtest::Join({vtest::Le32(15), {'R'}, vtest::Le16(79)}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail.size());
    vtest::RegionBlock block;
    block.Database(79, Filled(3, 'p')).Raw(c.tail);
    if (c.damaged)
      EXPECT_THROW(Program(block), avn::BadRegionFile_t);
    else
      EXPECT_NO_THROW(Program(block));
  }
}

TEST_F(CardProgrammer, AStopDuringTheCopyOfTheBlockLeavesNoTemporaryFile)
{
  const auto before = TemporaryCopies();
  std::set<std::string> during;
  // At the first step the copy of the block exists: the folder is listed then and the transfer
  // stopped.
  progress.AtStep(1, [&] {
    during = TemporaryCopies();
    stop.Set();
  });
  EXPECT_THROW(Program(vtest::RegionBlock().Database(1, Filled(2000000, 'a'))), glo::Terminate_t);
  // Exactly one new copy during the transfer.
  EXPECT_EQ(during.size(), before.size() + 1);
  // Afterwards every older copy is still there and the new one is gone.
  for (const auto& copy : during) EXPECT_EQ(fs::exists(copy), before.count(copy) == 1) << copy;
  EXPECT_TRUE(CardFiles().empty());
}

TEST_F(CardProgrammer, TheChecksumOfADatabaseIsTakenAsTheBlockIsCopied)
{
  Program(vtest::RegionBlock().Database(1, Filled(6000000, 'a')));
  // 12 steps copy the block; the verification then has its answer at once.
  const std::vector<std::string> expected = {"phase 8/6000004", "step 6000004"};
  const auto verifying = std::find(progress.events.begin(), progress.events.end(), expected[0]);
  ASSERT_NE(verifying, progress.events.end());
  EXPECT_EQ(std::vector<std::string>(verifying, verifying + 2), expected);
  EXPECT_EQ(
      std::count_if(progress.events.begin(), verifying, [](const std::string& e) { return e.rfind("step", 0) == 0; }),
      12);
  EXPECT_EQ(vtest::ReadFile(card / "ldr_sys/avtn_db.bin"), Text(vtest::WithTrailer(Filled(6000000, 'a'))));
}

TEST_F(CardProgrammer, AStopDuringTheVerificationEndsTheTransfer)
{
  // A later database of a kind already there is verified by reading the
  // block again: 23 steps copy the block, the 24th verifies the first
  // database, the 26th is the second of the reading.
  progress.AtStep(26, [&] { stop.Set(); });
  // Both databases are kind 1, so the second is verified by reading the block again.
  EXPECT_THROW(Program(vtest::RegionBlock().Database(1, Filled(6000000, 'a')).Database(1, Filled(6000000, 'a'))),
               glo::Terminate_t);
  EXPECT_EQ(progress.Phases().back(), "phase 8/6000004");
  // The stop took effect in the re-read, whose last reported step is of 524288 bytes.
  EXPECT_EQ(progress.events.back(), "step 524288");
  // The card is left empty.
  EXPECT_TRUE(CardFiles().empty());
}

TEST_F(CardProgrammer, ConfigurationFilesGoToTheFolderOfTheirRunMode)
{
  vtest::WriteFile(updates / "unit7.ini", "[unit]\nid=7\n");
  avn::HalcyonDcp_t programmer(card.Wide());
  programmer.ProgramConfiguration(stop, progress, 1, updates.Wide("unit7.ini"));
  programmer.ProgramConfiguration(stop, progress, 2, updates.Wide("unit7.ini"));
  // Each 12-byte file has a preparing phase and a second phase, 10, over the same 12 bytes.
  EXPECT_EQ(progress.Phases(), (std::vector<std::string>{"phase 2/12", "phase 10/12", "phase 2/12", "phase 10/12"}));
  programmer.Commit(progress, stop);
  // Run mode 1 put its copy in cfg/, run mode 2 at the root.
  EXPECT_EQ(CardFiles(), (std::vector<std::string>{"cfg/unit7.ini", "unit7.ini"}));
  EXPECT_EQ(vtest::ReadFile(card / "cfg/unit7.ini"), "[unit]\nid=7\n");
  try {
    programmer.ProgramConfiguration(stop, progress, 1, updates.Wide("missing.ini"));
    FAIL() << "no exception";
  } catch (const win::FileError_t& error) {
    // A missing source reports its errno as the code, and nothing is made on the card.
    EXPECT_EQ(error.Code(), static_cast<std::uint32_t>(ENOENT));
  }
  EXPECT_FALSE(fs::exists(card / "cfg/missing.ini"));
}

// An old copy that is read-only: the new file takes its place, and the
// user can change or delete it afterwards like any other file of the card.
TEST_F(CardProgrammer, AConfigurationFileReplacesAReadOnlyOldCopy)
{
  vtest::WriteFile(card / "unit7.ini", "old unit");
  // Read-only for everyone.
  fs::permissions(card / "unit7.ini", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  vtest::WriteFile(updates / "unit7.ini", "[unit]\nid=7\n");
  avntest::Programmed(card.Wide(), progress, [&](avn::HalcyonDcp_t& programmer) {
    programmer.ProgramConfiguration(stop, progress, 2, updates.Wide("unit7.ini"));
  });
  EXPECT_EQ(CardFiles(), std::vector<std::string>{"unit7.ini"});
  EXPECT_EQ(vtest::ReadFile(card / "unit7.ini"), "[unit]\nid=7\n");
  // The owner may write the new copy.
  EXPECT_NE(fs::status(card / "unit7.ini").permissions() & fs::perms::owner_write, fs::perms::none);
}

// The text of a refusal, as the user is shown it.
std::string Refusal(std::uint32_t message, const std::vector<std::u16string>& arguments)
{
  // Formats resource message number message with the arguments, the text a refusal carries.
  return glo::GLO_ToNarrow(win::ResourceString_t(message, GLO_HERE).Format(arguments, GLO_HERE), glo::CodePageUtf8);
}

template <class Exception>
std::string MessageOf(const std::function<void()>& run)
{
  try {
    run();
  } catch (const Exception& error) {
    return glo::GLO_ToNarrow(error.Message(), glo::CodePageUtf8);
  }
  return "no exception";
}

TEST_F(CardProgrammer, WhatStandsInTheWayIsRefusedBeforeTheCardChanges)
{
  struct Case {
    const char* what;
    std::function<void(const fs::path& card, const fs::path& elsewhere)> plant;
    std::u16string named;
  };
  // Each case puts something of the wrong kind where a file or folder of the update goes; links
  // point into elsewhere.
  const Case cases[] = {
      {"a file where a folder belongs", [](auto& c, auto&) { vtest::WriteFile(c / "ldr_sys", "mine"); }, u"ldr_sys"},
      {"a link where a folder belongs", [](auto& c, auto& e) { fs::create_directory_symlink(e, c / "ldr_sys"); },
       u"ldr_sys"},
      {"a folder where a file belongs", [](auto& c, auto&) { fs::create_directories(c / "ldr_sys/avtn_db.bin/x"); },
       u"ldr_sys/avtn_db.bin"},
      {"a link where a file belongs",
       [](auto& c, auto& e) {
         fs::create_directories(c / "ldr_sys");
         fs::create_symlink(e / "target", c / "ldr_sys/avtn_db.bin");
       },
       u"ldr_sys/avtn_db.bin"},
      {"a link in place of the chart folder that is erased",
       [](auto& c, auto& e) { fs::create_directory_symlink(e, c / "sl_tpc"); }, u"sl_tpc"},
  };
  vtest::WriteFile(updates / "charts/a.tpc", "chart");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh folders for each case, so no plant remains from the one before.
    vtest::TempFolder target, elsewhere;
    vtest::WriteFile(elsewhere / "target", "not the card's");
    c.plant(target.Path(), elsewhere.Path());
    const auto before = vtest::FilesBelow(target.Path());
    avn::VlmsDatabase_t& update =
        Update(vtest::RegionBlock().Database(1, Filled(10, 'a')).Database(20, ChartIndex(40)));
    EXPECT_EQ(MessageOf<avn::CardRefused_t>([&] {
                avntest::Programmed(target.Wide(), progress, [&](avn::HalcyonDcp_t& programmer) {
                  programmer.ProgramUpdate(update, stop, progress, dialog);
                });
              }),
              Refusal(2041, {c.named}));
    EXPECT_EQ(vtest::FilesBelow(target.Path()), before);
    // Link targets are neither written nor erased.
    EXPECT_EQ(vtest::FilesBelow(elsewhere.Path()), std::vector<std::string>{"target"});
    EXPECT_EQ(vtest::ReadFile(elsewhere / "target"), "not the card's");
  }
}

// What stands where a chart or a temporary name goes, and names the card
// cannot take beside their temporary ones: refused before the card changes.
TEST_F(CardProgrammer, EveryFileAndItsTemporaryNamesAreCheckedBeforeTheCardChanges)
{
  // 245 characters fit a name of 255, but not with a temporary suffix added after them.
  const std::string longName(245, 'l');
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::vector<std::string> charts;
    std::string message;
  };
  // The first two are in the way (2041); the last two are names the transfer cannot use (2055):
  // one already ends as a temporary name does, one grows too long with its suffix.
  const Case cases[] = {
      {"a file where the chart folder belongs",
       [&] { vtest::WriteFile(card / "sl_tpc/charts", "x"); },
       {"a.tpc"},
       Refusal(2041, {u"sl_tpc/charts"})},
      {"a folder of the user's under a temporary name",
       [&] { fs::create_directories(card / "sl_tpc/charts/a.tpc.velmora-new"); },
       {"a.tpc"},
       Refusal(2041, {u"sl_tpc/charts/a.tpc.velmora-new"})},
      {"a chart under a temporary name",
       [] {},
       {"plan.velmora-ready"},
       Refusal(2055, {u"sl_tpc/charts/plan.velmora-ready"})},
      {"a name too long for its temporary name",
       [] {},
       {longName},
       Refusal(2055, {u"sl_tpc/charts/" + glo::GLO_FileNameToWide(longName)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty card with an old index and its own charts beside the update.
    fs::remove_all(card.Path());
    fs::create_directories(card.Path());
    fs::remove_all(updates / "charts");
    vtest::WriteFile(card / "sl_tpc/sl_tpc.dat", "old index");
    c.plant();
    for (const auto& chart : c.charts) vtest::WriteFile(updates / "charts" / chart, "chart");
    const auto before = CardFiles();
    avn::VlmsDatabase_t& update = Update(vtest::RegionBlock().Database(20, ChartIndex(40)));
    EXPECT_EQ(MessageOf<avn::CardRefused_t>([&] {
                avntest::Programmed(card.Wide(), progress, [&](avn::HalcyonDcp_t& programmer) {
                  programmer.ProgramUpdate(update, stop, progress, dialog);
                });
              }),
              c.message);
    EXPECT_EQ(CardFiles(), before);
  }
}

// Names are looked up as they are on a card that tells case apart: a file
// whose name differs in case is another file.
TEST_F(CardProgrammer, AFileThatDiffersInCaseIsAnotherFile)
{
  vtest::WriteFile(card / "Terrain.TDB", "someone's");
  Program(vtest::RegionBlock().Database(33, Filled(30, 't')));
  // Both spellings are kept side by side: the new file did not replace the other.
  EXPECT_EQ(CardFiles(), (std::vector<std::string>{"Terrain.TDB", "terrain.tdb"}));
  EXPECT_EQ(vtest::ReadFile(card / "Terrain.TDB"), "someone's");
}

TEST_F(CardProgrammer, AnUpdateKeptInAFolderThatItErasesIsRefused)
{
  // The update lies in the chart folder of the card, with its charts.
  vtest::WriteFile(card / "sl_tpc/charts/a.tpc", "chart");
  // The update file itself lies under sl_tpc/, which the full chart set erases.
  avn::VlmsDatabase_t& charts = Update(vtest::RegionBlock().Database(20, ChartIndex(40)), card / "sl_tpc/nav.vlm");
  EXPECT_EQ(MessageOf<avn::CardRefused_t>([&] {
              avntest::Programmed(card.Wide(), progress, [&](avn::HalcyonDcp_t& programmer) {
                programmer.ProgramUpdate(charts, stop, progress, dialog);
              });
            }),
            Refusal(2042, {u"sl_tpc/"}));
  // The card, update file included, stays as it was.
  EXPECT_EQ(CardFiles(), (std::vector<std::string>{"sl_tpc/charts/a.tpc", "sl_tpc/nav.vlm"}));
}

TEST_F(CardProgrammer, AnUpdateAtTheCardRootTakesNoneOfTheCardsOwnFolders)
{
  // The card's rasters, charts and what a cut-off transfer left are no
  // rasters beside the update; maps/ is.
  vtest::WriteFile(card / "rasters/old.jnx", "old raster");
  vtest::WriteFile(card / "sl_tpc/charts/c.jnx", "chart");
  vtest::WriteFile(card / "maps/n.jnx", "raster");
  vtest::WriteFile(card / "maps/n.jnx.velmora-new", "half a raster");
  // Kind 26 from an update at the card root: only maps/ is taken, and the leftover under its
  // temporary name is left out.
  avn::VlmsDatabase_t& rasters = Update(vtest::RegionBlock().Database(26, Filled(8, 'x')), card / "nav.vlm");
  avntest::Programmed(card.Wide(), progress, [&](avn::HalcyonDcp_t& programmer) {
    programmer.ProgramUpdate(rasters, stop, progress, dialog);
  });
  // The raster lands as rasters/maps/n.jnx; the user's maps/ folder, the leftover and the chart
  // stay.
  EXPECT_EQ(CardFiles(),
            (std::vector<std::string>{"maps/n.jnx", "maps/n.jnx.velmora-new", "nav.vlm", "rasters/maps/n.jnx",
                                      "rasters/rasters.xml", "sl_tpc/charts/c.jnx"}));
  // The next transfer takes the same files.
  avntest::Programmed(card.Wide(), progress, [&](avn::HalcyonDcp_t& programmer) {
    programmer.ProgramUpdate(rasters, stop, progress, dialog);
  });
  EXPECT_EQ(vtest::ReadFile(card / "rasters/maps/n.jnx"), "raster");
}

TEST_F(CardProgrammer, ChartsAndRastersThatAreLinksAreADamagedUpdate)
{
  vtest::TempFolder secrets;
  vtest::WriteFile(secrets / "shadow", "secret");
  vtest::WriteFile(card / "sl_tpc/charts/old.tpc", "old chart");
  const auto before = CardFiles();
  struct Case {
    const char* link;
    unsigned kind;
  };
  vtest::WriteFile(secrets / "folder/shadow.tpc", "secret");
  // A linked chart file, a linked raster file, and the whole chart folder linked.
  for (const Case c : {Case{"charts/a.tpc", 20}, Case{"north/a.jnx", 26}, Case{"charts", 20}}) {
    SCOPED_TRACE(c.link);
    vtest::TempFolder beside;
    fs::create_directories((beside / c.link).parent_path());
    if (std::string(c.link) == "charts")
      fs::create_directory_symlink(secrets / "folder", beside / c.link);
    else
      fs::create_symlink(secrets / "shadow", beside / c.link);
    avn::VlmsDatabase_t& update = Update(vtest::RegionBlock().Database(c.kind, ChartIndex(40)), beside / "nav.vlm");
    // Refused as a damaged update, and nothing of the card changes.
    EXPECT_THROW(avntest::Programmed(
                     card.Wide(), progress,
                     [&](avn::HalcyonDcp_t& programmer) { programmer.ProgramUpdate(update, stop, progress, dialog); }),
                 avn::BadRegionFile_t);
    EXPECT_EQ(CardFiles(), before);
  }
}

TEST_F(CardProgrammer, OneTransferHoldsTheCardUntilItFinishes)
{
  avn::HalcyonDcp_t first(card.Wide());
  first.ProgramUpdate(Update(vtest::RegionBlock().Database(1, Filled(10, 'a'))), stop, progress, dialog);
  avn::HalcyonDcp_t second(card.Wide());
  // Update reloads the same member, now with 'b'.
  avn::VlmsDatabase_t& other = Update(vtest::RegionBlock().Database(1, Filled(10, 'b')));
  // Refused while first holds the card.
  EXPECT_EQ(MessageOf<avn::CardRefused_t>([&] { second.ProgramUpdate(other, stop, progress, dialog); }),
            Refusal(2040, {}));
  first.Commit(progress, stop);
  // first still leaves 'a', the data it took before the reload.
  EXPECT_EQ(vtest::ReadFile(card / "ldr_sys/avtn_db.bin"), Text(vtest::WithTrailer(Filled(10, 'a'))));
  first.Finish();
  // After first.Finish the second transfer may take the card.
  second.ProgramUpdate(other, stop, progress, dialog);
  second.Commit(progress, stop);
  EXPECT_EQ(vtest::ReadFile(card / "ldr_sys/avtn_db.bin"), Text(vtest::WithTrailer(Filled(10, 'b'))));
}

// An update file replaced by another valid one since it was loaded, or
// written in place, is told as changed, not as damaged; the card stays
// as it was.
TEST_F(CardProgrammer, AnUpdateFileChangedSinceItWasLoadedIsToldAsChanged)
{
  for (const bool replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "replaced" : "written in place");
    avn::VlmsDatabase_t& loaded = Update(vtest::RegionBlock().Database(1, Filled(10, 'a')));
    vtest::UpdateFile other;
    other.region = vtest::RegionBlock().Database(1, Filled(20, 'b')).Build();
    const fs::path at = updates / "nav.vlm";
    // Renamed over the loaded file, or written through its name.
    if (replaced) {
      vtest::WriteFile(updates / "other.vlm", Text(other.Build()));
      fs::rename(updates / "other.vlm", at);
    } else {
      vtest::WriteFile(at, Text(other.Build()));
    }
    avn::HalcyonDcp_t programmer(card.Wide());
    // Refused as changed, with the card untouched.
    EXPECT_THROW(programmer.ProgramUpdate(loaded, stop, progress, dialog), avn::UpdateFileChanged_t);
    EXPECT_TRUE(CardFiles().empty());
  }
}

// A job stopped before its first change keeps no other from the card, even
// while it is still there: a worker given up, still copying the block onto
// a slow disk, must not refuse the next press.
TEST_F(CardProgrammer, AJobStoppedBeforeItChangedTheCardHoldsNothing)
{
  avn::HalcyonDcp_t first(card.Wide());
  // Already set, so the first transfer ends at once with Terminate_t.
  win::Event_t stopped(true, true);
  EXPECT_THROW(
      first.ProgramUpdate(Update(vtest::RegionBlock().Database(1, Filled(10, 'a'))), stopped, progress, dialog),
      glo::Terminate_t);
  avn::HalcyonDcp_t second(card.Wide());
  // A second programmer takes the card at once, and its data lands.
  second.ProgramUpdate(Update(vtest::RegionBlock().Database(1, Filled(10, 'b'))), stop, progress, dialog);
  second.Commit(progress, stop);
  EXPECT_EQ(vtest::ReadFile(card / "ldr_sys/avtn_db.bin"), Text(vtest::WithTrailer(Filled(10, 'b'))));
}

TEST_F(CardProgrammer, ACardReplacedUnderTheTransferIsNotFinished)
{
  vtest::TempFolder moved;
  avn::HalcyonDcp_t programmer(card.Wide());
  programmer.ProgramUpdate(Update(vtest::RegionBlock().Database(1, Filled(10, 'a'))), stop, progress, dialog);
  // Another folder now stands where the card was, as after an unmount.
  fs::rename(card.Path(), moved / "card");
  fs::create_directory(card.Path());
  try {
    programmer.Finish();
    FAIL() << "no exception";
  } catch (const win::FileError_t& error) {
    // Finish meets another folder, reports ENODEV and puts nothing in it.
    EXPECT_EQ(error.Code(), static_cast<std::uint32_t>(ENODEV));
  }
  EXPECT_TRUE(CardFiles().empty());
}

TEST_F(CardProgrammer, ACardThatIsNoFolderIsRefused)
{
  vtest::WriteFile(card / "file", "not a card");
  try {
    avn::HalcyonDcp_t(card.Wide("file"))
        .ProgramUpdate(Update(vtest::RegionBlock().Database(1, Filled(10, 'a'))), stop, progress, dialog);
    FAIL() << "no exception";
  } catch (const win::FileError_t& error) {
    // A card path that is a file is refused with ENOTDIR, and the file is left as it was.
    EXPECT_EQ(error.Code(), static_cast<std::uint32_t>(ENOTDIR));
  }
  EXPECT_EQ(vtest::ReadFile(card / "file"), "not a card");
}

TEST_F(CardProgrammer, AConfigurationFileMustBeARegularFile)
{
  vtest::WriteFile(updates / "real.ini", "[unit]\n");
  fs::create_symlink(updates / "real.ini", updates / "link.ini");
  fs::create_directory(updates / "folder.ini");
  // A link to a real file and a folder, both named like configuration files, are refused alike.
  for (const char* name : {"link.ini", "folder.ini"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(MessageOf<avn::CardRefused_t>([&] {
                avntest::Programmed(card.Wide(), progress, [&](avn::HalcyonDcp_t& programmer) {
                  programmer.ProgramConfiguration(stop, progress, 2, updates.Wide(name));
                });
              }),
              Refusal(2043, {updates.Wide(name)}));
  }
  EXPECT_TRUE(CardFiles().empty());
}

// Cards of exactly known free space.
class SmallCard : public CardProgrammer {
 protected:
  void SetUp() override
  {
    CardProgrammer::SetUp();
    VTEST_REQUIRE_MOUNTED(volume);
  }
  // A volume of 65536 free bytes in units of 4096.
  vtest::SmallVolume volume{65536};
};

TEST_F(SmallCard, AnUpdateMustFitTheCardCountingTheFilesItReplaces)
{
  avn::HalcyonDcp_t programmer(volume.Wide());
  EXPECT_EQ(programmer.FreeSpace(), 65536u);
  // Exactly the free space is enough.
  avn::VlmsDatabase_t& fits = Update(vtest::RegionBlock().Database(79, Filled(65536 - 4, 'f')));
  programmer.ProgramUpdate(fits, stop, progress, dialog);
  programmer.Commit(progress, stop);
  EXPECT_EQ(fs::file_size(volume.Path() / "air_sport.xpt"), 65536u);
  // Replacing that file, 4096 bytes more do not fit; the card keeps its file.
  avn::VlmsDatabase_t& tooBig = Update(vtest::RegionBlock().Database(79, Filled(65536 + 4096 - 4, 'g')));
  try {
    programmer.ProgramUpdate(tooBig, stop, progress, dialog);
    FAIL() << "no exception";
  } catch (const avn::InsufficientCardFreeSpace_t& shortage) {
    EXPECT_EQ(shortage.Needed(), 65536u + 4096u);
    EXPECT_EQ(shortage.Available(), 65536u);
  }
  EXPECT_EQ(vtest::ReadFile(volume.Path() / "air_sport.xpt"), Text(vtest::WithTrailer(Filled(65536 - 4, 'f'))));
}

TEST_F(SmallCard, EveryFileTakesWholeAllocationUnits)
{
  // Twenty charts of one byte take twenty blocks of 4 KiB, the index one
  // more and the list that marks them ready another: more than the card
  // holds, although their bytes would fit many times.
  for (int i = 0; i < 20; ++i) vtest::WriteFile(updates / ("charts/c" + std::to_string(i) + ".tpc"), "c");
  // An old chart the full chart set would erase, so its unit counts as available.
  vtest::WriteFile(volume.Path() / "sl_tpc/charts/old.tpc", "old");
  try {
    avn::HalcyonDcp_t(volume.Wide())
        .ProgramUpdate(Update(vtest::RegionBlock().Database(20, ChartIndex(40))), stop, progress, dialog);
    FAIL() << "no exception";
  } catch (const avn::InsufficientCardFreeSpace_t& shortage) {
    // 20 charts, the index and the list: 22 units, 90112 bytes, against 65536.
    EXPECT_EQ(shortage.Needed(), 22u * 4096u);
    EXPECT_EQ(shortage.Available(), 65536u);
  }
  // Only the old chart remains.
  EXPECT_EQ(vtest::FilesBelow(volume.Path()), std::vector<std::string>{"sl_tpc/charts/old.tpc"});
}

TEST_F(SmallCard, EveryFolderMadeTakesItsUnits)
{
  // ldr_sys/ takes a block of its own: 15 blocks of data fit beside it,
  // 16 do not.
  for (const std::size_t blocks : {15u, 16u}) {
    SCOPED_TRACE(blocks);
    fs::remove_all(volume.Path() / "ldr_sys");
    // 15 blocks make 61436 bytes and a 4-byte trailer, 15 units, plus one for ldr_sys: all 16 free
    // units; 16 blocks need 17.
    avn::VlmsDatabase_t& update = Update(vtest::RegionBlock().Database(1, Filled(blocks * 4096 - 4, 'a')));
    try {
      avntest::Programmed(volume.Wide(), progress, [&](avn::HalcyonDcp_t& programmer) {
        programmer.ProgramUpdate(update, stop, progress, dialog);
      });
      EXPECT_EQ(blocks, 15u);
      EXPECT_EQ(fs::file_size(volume.Path() / "ldr_sys/avtn_db.bin"), 15u * 4096u);
    } catch (const avn::InsufficientCardFreeSpace_t& shortage) {
      EXPECT_EQ(blocks, 16u);
      EXPECT_EQ(shortage.Needed(), 17u * 4096u);
      EXPECT_EQ(shortage.Available(), 65536u);
      // When refused, not even the folder is made.
      EXPECT_TRUE(vtest::FilesBelow(volume.Path()).empty());
    }
  }
}

TEST_F(SmallCard, ALinkFreesNothing)
{
  // A link among the terrain alternates to a large file elsewhere: erasing
  // it frees nothing on the card.
  vtest::TempFolder elsewhere;
  vtest::WriteFile(elsewhere / "large", std::string(1 << 20, 'l'));
  fs::create_symlink(elsewhere / "large", volume.Path() / "terrain_9as.tdb");
  try {
    avn::HalcyonDcp_t(volume.Wide())
        .ProgramUpdate(Update(vtest::RegionBlock().Database(33, Filled(100000, 't'))), stop, progress, dialog);
    FAIL() << "no exception";
  } catch (const avn::InsufficientCardFreeSpace_t& shortage) {
    // Only the free 65536 count; the 1 MiB behind the link does not.
    EXPECT_EQ(shortage.Available(), 65536u);
  }
  // The link stays, the refusal coming first.
  EXPECT_TRUE(fs::is_symlink(volume.Path() / "terrain_9as.tdb"));
}

TEST_F(SmallCard, APartialChartUpdateFreesOnlyTheChartsItReplaces)
{
  vtest::WriteFile(volume.Path() / "sl_tpc/sl_tpc.dat", Text(ChartIndex(39)));
  for (int i = 0; i < 10; ++i)
    vtest::WriteFile(volume.Path() / ("sl_tpc/charts/c" + std::to_string(i) + ".tpc"), std::string(4096, 'o'));
  vtest::WriteFile(updates / "charts/c0.tpc", std::string(4096, 'n'));
  vtest::WriteFile(updates / "charts/new.tpc", std::string(4096, 'n'));
  avn::SlPartialTpcUpdateDb_t partial(21, 0, 164, updates.Wide() + u"/", u"2604");
  std::uint64_t available = 0, needed = 0;
  // Units of 4096, as on this volume.
  partial.AllocationUnit = 4096;
  // Adds what this update needs and what it frees on the card to the two totals.
  partial.AddSpaceFull(volume.Wide(), available, needed);
  EXPECT_EQ(needed, 3u * 4096u);     // the index and two charts
  // c0.tpc replaces its old copy and frees a unit; new.tpc frees none, and c1 to c9 stay.
  EXPECT_EQ(available, 2u * 4096u);  // the old index and c0.tpc
}

TEST_F(SmallCard, AConfigurationFileMustFitBesideItsOldCopy)
{
  // The old copy takes 15 units, leaving one free.
  vtest::WriteFile(volume.Path() / "unit7.ini", std::string(61440, 'o'));
  vtest::WriteFile(updates / "unit7.ini", std::string(8192, 'n'));
  try {
    avntest::Programmed(volume.Wide(), progress, [&](avn::HalcyonDcp_t& programmer) {
      programmer.ProgramConfiguration(stop, progress, 2, updates.Wide("unit7.ini"));
    });
    FAIL() << "no exception";
  } catch (const avn::InsufficientCardFreeSpace_t& shortage) {
    EXPECT_EQ(shortage.Needed(), 8192u);
    // The new copy needs 2 units; only the one free unit counts, the old copy not yet being freed.
    EXPECT_EQ(shortage.Available(), 4096u);
  }
}

TEST_F(SmallCard, AConfigurationFileFitsInExactlyTheFreeUnits)
{
  // Rounded up to whole units of 4 KiB, both take the 64 KiB free.
  for (std::size_t size : {65536 - 4095, 65536}) {
    SCOPED_TRACE(size);
    vtest::WriteFile(updates / "unit7.ini", std::string(size, 'n'));
    avntest::Programmed(volume.Wide(), progress, [&](avn::HalcyonDcp_t& programmer) {
      programmer.ProgramConfiguration(stop, progress, 2, updates.Wide("unit7.ini"));
    });
    EXPECT_EQ(fs::file_size(volume.Path() / "unit7.ini"), size);
    fs::remove(volume.Path() / "unit7.ini");
  }
  // One byte more needs a unit more.
  vtest::WriteFile(updates / "unit7.ini", std::string(65537, 'n'));
  try {
    avntest::Programmed(volume.Wide(), progress, [&](avn::HalcyonDcp_t& programmer) {
      programmer.ProgramConfiguration(stop, progress, 2, updates.Wide("unit7.ini"));
    });
    FAIL() << "no exception";
  } catch (const avn::InsufficientCardFreeSpace_t& shortage) {
    // 65537 bytes round up to 17 units, 69632 bytes.
    EXPECT_EQ(shortage.Needed(), 65536u + 4096u);
    EXPECT_EQ(shortage.Available(), 65536u);
  }
  EXPECT_TRUE(vtest::FilesBelow(volume.Path()).empty());
}

// The temporary folder is read once per process, so each case runs in a
// process of its own, on the small drive the test made (the child runs the
// test from its start, and must not make one of its own).
TEST_F(CardProgrammer, TheComputersDriveMustHoldTheBlock)
{
  // Each EXPECT_EXIT child runs the test again from its start.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::optional<vtest::SmallVolume> drive;
  // Only the parent makes the small drive; the child finds its path in the variable set below.
  if (std::getenv("VELMORA_TEST_DRIVE") == nullptr) {
    drive.emplace(65536);
    VTEST_REQUIRE_MOUNTED(*drive);
  }
  vtest::ScopedEnvironment environment;
  if (drive) environment.Set("VELMORA_TEST_DRIVE", drive->Path().string());
  const auto outcome = [&](std::size_t regionSize) {
    // In the child, the temporary folder is put on the small drive.
    setenv("TMPDIR", std::getenv("VELMORA_TEST_DRIVE"), 1);
    // A block of exactly regionSize bytes: its header, a database, and an
    // unsupported one that pads it.
    const std::size_t header = vtest::RegionBlock().Build().size() + 2 * 15;
    vtest::RegionBlock block;
    // 100 bytes with a 4-byte trailer for kind 79, the rest as is in kind 4, so the block is
    // exactly regionSize bytes.
    block.Database(79, Filled(100, 'p')).DatabaseAsIs(4, Filled(regionSize - header - 104, 'x'));
    try {
      Program(block);
      // Exit code 0 when the block fits.
      std::exit(0);
    } catch (const avn::InsufficientDriveFreeSpace_t& shortage) {
      // 3 when the shortage reports the block's size against the drive's 65536, 4 when the numbers
      // differ.
      std::exit(shortage.Needed() == regionSize && shortage.Available() == 65536 ? 3 : 4);
    }
  };
  // A block of 65536 bytes fits the 65536 free; one byte more does not.
  EXPECT_EXIT(outcome(65536), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(outcome(65537), ::testing::ExitedWithCode(3), "");
}

}  // namespace
