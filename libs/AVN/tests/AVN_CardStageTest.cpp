#include "AVN_CardStage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "AVN_Recorders.h"
#include "TempFolder.h"
#include "WIN_ConfinedFolder.h"

namespace {

namespace fs = std::filesystem;

using Files_t = std::map<std::string, std::string>;

Files_t FilesOf(const fs::path& folder)
{
  Files_t files;
  for (const auto& name : vtest::FilesBelow(folder)) files[name] = vtest::ReadFile(folder / name);
  return files;
}

void Put(const fs::path& folder, const Files_t& files)
{
  for (const auto& [name, bytes] : files) vtest::WriteFile(folder / name, bytes);
}

// What a transfer cut off at some point leaves on the card, and what the
// next transfer makes of it before it writes.
TEST(CardStage, TheNextTransferFinishesWhatWasReadyAndRemovesTheRest)
{
  struct Case {
    const char* when;
    Files_t left;
    std::vector<std::string> named;
    Files_t repaired;
  };
  const Case cases[] = {
      {"while writing",
       {{"ldr_sys/avtn_db.bin", "old"}, {"ldr_sys/avtn_db.bin.velmora-new", "ne"}},
       {"ldr_sys/avtn_db.bin.velmora-new"},
       {{"ldr_sys/avtn_db.bin", "old"}}},
      // Nothing was put in place yet: what was written goes, with a ready
      // list cut short.
      {"while listing the files ready",
       {{"ldr_sys/avtn_db.bin", "old"},
        {"ldr_sys/avtn_db.bin.velmora-new", "new"},
        {"terrain.tdb", "old terrain"},
        {"terrain.tdb.velmora-new", "new terrain"},
        {".velmora-ready", "ldr_sys/avtn_db.bin\nterrain.tdb\n= "},
        {".velmora-remove", "trn.dat\n"},
        {"trn.dat", "old alternate"}},
       {".velmora-ready", ".velmora-remove", "ldr_sys/avtn_db.bin.velmora-new", "terrain.tdb.velmora-new"},
       {{"ldr_sys/avtn_db.bin", "old"}, {"terrain.tdb", "old terrain"}, {"trn.dat", "old alternate"}}},
      // Every new file was whole and listed ready: they are put in place
      // (those the list names), and the old ones listed go.
      {"while putting them in place",
       {{"sl_tpc/charts/a.tpc", "new a"},
        {"sl_tpc/charts/b.tpc", "old b"},
        {"sl_tpc/charts/b.tpc.velmora-new", "new b"},
        {"sl_tpc/charts/old.tpc", "old chart"},
        {"rasters/north/x.jnx.velmora-new", "new x"},
        {"rasters/north/y.jnx.velmora-new", "not listed"},
        {".velmora-ready", "sl_tpc/charts/a.tpc\nsl_tpc/charts/b.tpc\nrasters/north/x.jnx\n../outside\n= 4\n"},
        {".velmora-remove", "sl_tpc/charts/old.tpc\n../outside\n"}},
       {".velmora-ready", ".velmora-remove", "rasters/north/x.jnx.velmora-new", "rasters/north/y.jnx.velmora-new",
        "sl_tpc/charts/b.tpc.velmora-new"},
       {{"sl_tpc/charts/a.tpc", "new a"}, {"sl_tpc/charts/b.tpc", "new b"}, {"rasters/north/x.jnx", "new x"}}},
      {"while removing the old files",
       {{"terrain.tdb", "new terrain"}, {".velmora-ready", "terrain.tdb\n= 1\n"}},
       {".velmora-ready"},
       {{"terrain.tdb", "new terrain"}}},
      // What a transfer of an earlier version, which marked each file ready
      // on its own, left. Nothing was put in place yet: what was written
      // goes.
      {"while marking the files ready, by an earlier version",
       {{"ldr_sys/avtn_db.bin", "old"},
        {"ldr_sys/avtn_db.bin.velmora-ready", "new"},
        {"terrain.tdb", "old terrain"},
        {"terrain.tdb.velmora-new", "new terrain"},
        {"trn.dat", "old alternate"},
        {".velmora-remove", "trn.dat\n"}},
       {".velmora-remove", "ldr_sys/avtn_db.bin.velmora-ready", "terrain.tdb.velmora-new"},
       {{"ldr_sys/avtn_db.bin", "old"}, {"terrain.tdb", "old terrain"}, {"trn.dat", "old alternate"}}},
      // Every new file was whole: they are put in place, and the old ones
      // listed go.
      {"while putting them in place, by an earlier version",
       {{"sl_tpc/charts/a.tpc", "new a"},
        {"sl_tpc/charts/b.tpc.velmora-ready", "new b"},
        {"sl_tpc/charts/old.tpc", "old chart"},
        {"rasters/north/x.jnx.velmora-ready", "new x"},
        {"unit7.ini.velmora-ready", "new unit"},
        {".velmora-remove", "sl_tpc/charts/old.tpc\n../outside\n"}},
       {".velmora-remove", "rasters/north/x.jnx.velmora-ready", "sl_tpc/charts/b.tpc.velmora-ready",
        "unit7.ini.velmora-ready"},
       {{"sl_tpc/charts/a.tpc", "new a"},
        {"sl_tpc/charts/b.tpc", "new b"},
        {"rasters/north/x.jnx", "new x"},
        {"unit7.ini", "new unit"}}},
      {"after the last one", {{"terrain.tdb", "new terrain"}}, {}, {{"terrain.tdb", "new terrain"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    vtest::TempFolder card;
    Put(card.Path(), c.left);
    // Only the folders where transfers write are looked at.
    vtest::WriteFile(card / "notes/mine.txt.velmora-new", "the user's");
    std::vector<std::string> named;
    for (const auto& name : avn::AVN_LeftoverNames(card.Wide()))
      named.push_back(glo::GLO_ToNarrow(name, glo::CodePageUtf8));
    EXPECT_EQ(named, c.named);
    avn::AVN_RepairCard(card.Wide());
    Files_t expected = c.repaired;
    expected["notes/mine.txt.velmora-new"] = "the user's";
    EXPECT_EQ(FilesOf(card.Path()), expected);
    EXPECT_TRUE(avn::AVN_LeftoverNames(card.Wide()).empty());
  }
}

// A stage that is given up removes what it wrote and the folders it made
// for it, and nothing of the card's own.
TEST(CardStage, AnAbandonedStageLeavesTheCardAsItWas)
{
  vtest::TempFolder card;
  const Files_t before{{"sl_tpc/charts/old.tpc", "old chart"}, {"sl_tpc/sl_tpc.dat", "old index"}};
  Put(card.Path(), before);
  const win::ConfinedFolder_t confined(card.Wide());
  {
    avn::CardStage_t stage(card.Wide());
    stage.Replace(card.Wide() + u"/sl_tpc/");
    for (const char16_t* name : {u"/sl_tpc/sl_tpc.dat", u"/sl_tpc/charts/new.tpc", u"/.System/AVTN/avtn_db.bin"})
      vtest::WriteFile(glo::GLO_ToNarrow(stage.File(card.Wide() + name), glo::CodePageUtf8), "half");
    stage.RemoveAfter(card.Wide() + u"/sl_tpc/charts/old.tpc");
  }
  EXPECT_EQ(FilesOf(card.Path()), before);
  EXPECT_FALSE(fs::exists(card / ".System"));
}

// A committed stage: the new set in place of the old one, the old set's
// other files gone with the folders they leave empty, the files given to
// go removed.
TEST(CardStage, ACommittedStageReplacesTheSetAndRemovesWhatItReplaced)
{
  vtest::TempFolder card;
  Put(card.Path(), {{"rasters/rasters.xml", "old index"},
                    {"rasters/north/x.jnx", "old x"},
                    {"rasters/south/y.jnx", "old y"},
                    {"terrain.tdb", "old"},
                    {"trn.dat", "old terrain"},
                    {"mine.txt", "the user's"}});
  const win::ConfinedFolder_t confined(card.Wide());
  avn::CardStage_t stage(card.Wide());
  stage.Replace(card.Wide() + u"/rasters/");
  for (const char16_t* name : {u"/rasters/rasters.xml", u"/rasters/north/x.jnx", u"/terrain.tdb"})
    vtest::WriteFile(glo::GLO_ToNarrow(stage.File(card.Wide() + name), glo::CodePageUtf8), "new");
  stage.RemoveAfter(card.Wide() + u"/trn.dat");
  EXPECT_EQ(stage.Final(card.Wide() + u"/rasters/north/x.jnx.velmora-new"), card.Wide() + u"/rasters/north/x.jnx");
  avntest::RecordingProgress_t progress;
  int syncs = 0;
  win::Event_t stop(true, false);
  stage.Commit(progress, stop, [&syncs] { ++syncs; });
  EXPECT_EQ(syncs, 1);
  EXPECT_EQ(FilesOf(card.Path()), (Files_t{{"mine.txt", "the user's"},
                                           {"rasters/north/x.jnx", "new"},
                                           {"rasters/rasters.xml", "new"},
                                           {"terrain.tdb", "new"}}));
  EXPECT_FALSE(fs::exists(card / "rasters/south"));
  // The renames count as transferring; south/y.jnx and trn.dat as erased
  // bytes.
  EXPECT_EQ(progress.Phases(), (std::vector<std::string>{"phase 10/3", "phase 4/16"}));
}

// The card is synced once every new file is ready and before any is put in
// place: what the sync makes durable is a card that the next transfer
// either finishes or undoes, never one with some places replaced.
TEST(CardStage, TheCardIsSyncedWhenEveryFileIsReadyAndNoneIsInPlace)
{
  vtest::TempFolder card;
  const Files_t before{{"ldr_sys/avtn_db.bin", "old nav"}, {"terrain.tdb", "old terrain"}};
  Put(card.Path(), before);
  const win::ConfinedFolder_t confined(card.Wide());
  avn::CardStage_t stage(card.Wide());
  for (const auto& [name, bytes] : before)
    vtest::WriteFile(
        glo::GLO_ToNarrow(stage.File(card.Wide() + u"/" + glo::GLO_FileNameToWide(name)), glo::CodePageUtf8), "new");
  avntest::RecordingProgress_t progress;
  win::Event_t stop(true, false);
  int syncs = 0;
  bool committed = false;
  stage.Commit(
      progress, stop,
      [&] {
        ++syncs;
        EXPECT_EQ(vtest::ReadFile(card / ".velmora-ready"), "ldr_sys/avtn_db.bin\nterrain.tdb\n= 2\n");
        for (const auto& [name, bytes] : before) {
          EXPECT_EQ(vtest::ReadFile(card / (name + ".velmora-new")), "new") << name;
          EXPECT_EQ(vtest::ReadFile(card / name), bytes) << name;
        }
        EXPECT_FALSE(committed);
      },
      [&] { committed = true; });
  EXPECT_EQ(syncs, 1);
  EXPECT_TRUE(committed);
  EXPECT_EQ(FilesOf(card.Path()), (Files_t{{"ldr_sys/avtn_db.bin", "new"}, {"terrain.tdb", "new"}}));
}

// A place of a replaced folder that was free when the folder was listed,
// and is taken by the time the new file goes there, is replaced all the
// same.
TEST(CardStage, APlaceTakenAfterTheListingIsReplaced)
{
  vtest::TempFolder card;
  Put(card.Path(), {{"rasters/north/x.jnx", "old x"}});
  const win::ConfinedFolder_t confined(card.Wide());
  avn::CardStage_t stage(card.Wide());
  stage.Replace(card.Wide() + u"/rasters/");
  for (const char16_t* name : {u"/rasters/north/x.jnx", u"/rasters/north/y.jnx"})
    vtest::WriteFile(glo::GLO_ToNarrow(stage.File(card.Wide() + name), glo::CodePageUtf8), "new");
  avntest::RecordingProgress_t progress;
  win::Event_t stop(true, false);
  stage.Commit(
      progress, stop, [] {}, [&] { vtest::WriteFile(card / "rasters/north/y.jnx", "taken"); });
  EXPECT_EQ(FilesOf(card.Path()), (Files_t{{"rasters/north/x.jnx", "new"}, {"rasters/north/y.jnx", "new"}}));
}

// A stop, or a refusal at the commit point, leaves the card as it was: the
// ready list and the list of old files go with the new files.
TEST(CardStage, AStopBeforeTheCommitPointLeavesTheCardAsItWas)
{
  for (const bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "stopped" : "refused at the commit point");
    vtest::TempFolder card;
    const Files_t before{{"rasters/north/x.jnx", "old x"}, {"rasters/south/y.jnx", "old y"}, {"trn.dat", "old"}};
    Put(card.Path(), before);
    const win::ConfinedFolder_t confined(card.Wide());
    {
      avn::CardStage_t stage(card.Wide());
      stage.Replace(card.Wide() + u"/rasters/");
      vtest::WriteFile(glo::GLO_ToNarrow(stage.File(card.Wide() + u"/rasters/north/x.jnx"), glo::CodePageUtf8), "new");
      stage.RemoveAfter(card.Wide() + u"/trn.dat");
      avntest::RecordingProgress_t progress;
      win::Event_t stop(true, stopped);
      EXPECT_THROW(stage.Commit(
                       progress, stop, [] {}, [] { throw glo::Terminate_t(GLO_HERE); }),
                   glo::Terminate_t);
      EXPECT_FALSE(stage.Committed());
    }
    EXPECT_EQ(FilesOf(card.Path()), before);
  }
}

}  // namespace
