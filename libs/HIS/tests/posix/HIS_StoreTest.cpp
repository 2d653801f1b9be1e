/*
 * Tests Store_t, the local SQLite history: a record begun and then finished, listing with filters,
 * runs killed mid-write, concurrent writers, damaged or read-only files, records waiting to be
 * shared and the default path. Each test uses a store path two folders deep inside a fresh
 * temporary folder, so opening the store must create those folders.
 */
#include "HIS_Store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "HIS_Exceptions.h"
#include "HIS_Sqlite.h"
#include "SmallVolume.h"
#include "TempFolder.h"
#include "Unavailable.h"

namespace {

namespace fs = std::filesystem;

his::Record_t Transfer(const std::string& label, const std::string& cycle)
{
  his::Record_t r;
  r.station = "dispatch-1";
  r.user = "pilot";
  r.programVersion = "1.0.0.1";
  r.update.file = "/updates/na.vlm";
  r.update.cycle = cycle;
  r.card.label = label;
  r.card.uuid = "UUID-" + label;
  // Each label gets its own reader text so the reader filter can tell the cards apart.
  r.card.reader = label == "AVN" ? "/sys/block/sdb (sdb)" : "/sys/block/sdc (sdc)";
  return r;
}

// The outcome as the file holds it, not as a reader sees it.
std::string StoredOutcome(const std::string& path, const std::string& uuid)
{
  // Reads through a raw Database_t, bypassing Store_t, to show what was written to the file.
  his::Database_t database(path);
  auto query = database.Prepare("SELECT outcome FROM records WHERE uuid = ?");
  query.Bind(1, uuid);
  return query.Step() ? query.Text(0) : "none";
}

class Store : public ::testing::Test {
 protected:
  vtest::TempFolder data;
  std::string path = (data / "Telvan/Velmora/history.sqlite").string();
};

TEST_F(Store, ARecordIsStartedThenFinished)
{
  his::Store_t store(path);
  his::Record_t record = Transfer("AVN", "2612");
  record.started = "2026-11-15T09:30:00Z";
  {
    // Begin writes the record as Started and sets its id, here 1 as the first row, along with a
    // fresh uuid. Find accepts the id as text as well as the uuid.
    const auto run = store.Begin(record);
    EXPECT_EQ(record.id, 1);
    EXPECT_EQ(record.uuid.size(), 36u);
    const auto started = store.Find("1");
    ASSERT_TRUE(started);
    EXPECT_EQ(started->outcome, his::Outcome_t::Started);
    EXPECT_TRUE(started->ended.empty());
    record.outcome = his::Outcome_t::Complete;
    record.verified = true;
    record.kinds = {"navigation", "charts"};
    record.bytes = 123456;
    record.ended = "2026-11-15T09:31:12Z";
    store.Finish(record);
  }
  const auto found = store.Find(record.uuid);
  ASSERT_TRUE(found);
  // After Finish, every field read back matches what was written, compared as JSON.
  EXPECT_EQ(his::HIS_Json(*found), his::HIS_Json(record));
  // The user's alone, with its folder; kept in WAL.
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // Only permission bits are compared, and 0600 grants nothing beyond the owner.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((data / "Telvan/Velmora").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  his::Database_t database(path);
  auto mode = database.Prepare("PRAGMA journal_mode");
  mode.Step();
  EXPECT_EQ(mode.Text(0), "wal");
  auto version = database.Prepare("PRAGMA user_version");
  version.Step();
  // The store's schema leaves user_version at 1.
  EXPECT_EQ(version.Number(0), 1);
}

TEST_F(Store, ListsNewestFirstWithItsFilters)
{
  his::Store_t store(path);
  const struct {
    const char* label;
    const char* cycle;
    const char* started;
    his::Outcome_t outcome;
    const char* aircraft;
  } rows[] = {
      {"AVN", "2611", "2026-10-18T08:00:00Z", his::Outcome_t::Complete, "D-EABC"},
      {"AVN", "2612", "2026-11-15T08:00:00Z", his::Outcome_t::Failed, "D-EABC"},
      {"SPARE", "2612", "2026-11-15T09:00:00Z", his::Outcome_t::Complete, "N123AB"},
  };
  for (const auto& row : rows) {
    his::Record_t r = Transfer(row.label, row.cycle);
    r.started = row.started;
    r.aircraft = row.aircraft;
    const auto run = store.Begin(r);
    r.outcome = row.outcome;
    store.Finish(r);
  }
  const auto labels = [&store](const std::function<void(his::Filter_t&)>& set) {
    his::Filter_t filter;
    set(filter);
    std::string text;
    for (const auto& r : store.List(filter)) text += r.card.label + "/" + r.update.cycle + " ";
    return text;
  };
  // Records list by start time, newest first.
  EXPECT_EQ(labels([](his::Filter_t&) {}), "SPARE/2612 AVN/2612 AVN/2611 ");
  // A card filter matches the label, or the card uuid without regard to case. Aircraft and free
  // text also ignore case, and text may match part of a field, as n123 does in N123AB.
  EXPECT_EQ(labels([](his::Filter_t& f) { f.card = "AVN"; }), "AVN/2612 AVN/2611 ");
  EXPECT_EQ(labels([](his::Filter_t& f) { f.card = "uuid-spare"; }), "SPARE/2612 ");
  EXPECT_EQ(labels([](his::Filter_t& f) { f.aircraft = "d-eabc"; }), "AVN/2612 AVN/2611 ");
  EXPECT_EQ(labels([](his::Filter_t& f) { f.cycle = "2612"; }), "SPARE/2612 AVN/2612 ");
  EXPECT_EQ(labels([](his::Filter_t& f) { f.outcome = his::Outcome_t::Failed; }), "AVN/2612 ");
  EXPECT_EQ(labels([](his::Filter_t& f) { f.since = "2026-11-01T00:00:00Z"; }), "SPARE/2612 AVN/2612 ");
  EXPECT_EQ(labels([](his::Filter_t& f) { f.text = "n123"; }), "SPARE/2612 ");
  EXPECT_EQ(labels([](his::Filter_t& f) { f.limit = 1; }), "SPARE/2612 ");
  // Text is data: a quote or a pattern finds nothing, and breaks nothing.
  EXPECT_EQ(labels([](his::Filter_t& f) { f.card = "' OR 1=1 --"; }), "");
  EXPECT_EQ(labels([](his::Filter_t& f) { f.text = "%"; }), "");
  // The device path /dev/sdb finds the two records whose reader names sdb.
  EXPECT_EQ(labels([](his::Filter_t& f) { f.reader = "/dev/sdb"; }), "AVN/2612 AVN/2611 ");
  EXPECT_EQ(labels([](his::Filter_t& f) { f.reader = "sd_"; }), "");
  // LastOfCard gives the newest record for that card uuid, and nothing for an unknown one.
  ASSERT_TRUE(store.LastOfCard("UUID-AVN"));
  EXPECT_EQ(store.LastOfCard("UUID-AVN")->update.cycle, "2612");
  EXPECT_FALSE(store.LastOfCard("UUID-NONE"));
}

// A run killed while it writes a card leaves a started record that every
// reader, from then on, finds interrupted.
TEST_F(Store, AKilledRunReadsAsInterrupted)
{
  {
    // The store is made before forking so the child and the parent do not both create it.
    his::Store_t made(path);
  }
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    his::Store_t store(path);
    his::Record_t record = Transfer("AVN", "2612");
    const auto run = store.Begin(record);
    const char done = 1;
    // The child signals only after Begin returns, so the parent reads once the started record is
    // written. _exit skips the test framework's exit handlers in the forked copy.
    if (::write(ready[1], &done, 1) != 1) ::_exit(2);
    ::pause();
    ::_exit(0);
  }
  char done = 0;
  ASSERT_EQ(::read(ready[0], &done, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  his::Store_t store(path);
  ASSERT_EQ(store.List({}).size(), 1u);
  // While the child lives and holds its run, the record still reads as Started.
  EXPECT_EQ(store.List({})[0].outcome, his::Outcome_t::Started);
  const std::string uuid = store.List({})[0].uuid;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // SIGKILL runs no destructors, so the child never finishes its record. The next reader finds it
  // Interrupted, writes that outcome into the file and leaves the runs folder empty.
  EXPECT_EQ(store.Find(uuid)->outcome, his::Outcome_t::Interrupted);
  EXPECT_EQ(StoredOutcome(path, uuid), "interrupted");
  EXPECT_TRUE(fs::is_empty(data / "Telvan/Velmora/runs"));
}

TEST_F(Store, CardsProgrammedAtOnceEachKeepTheirRecord)
{
  {
    his::Store_t made(path);
  }
  std::vector<std::thread> runs;
  for (int card = 0; card < 8; ++card)
    runs.emplace_back([this, card] {
      // Each thread opens its own Store_t, so eight connections write 8 × 10 = 80 records.
      his::Store_t store(path);
      for (int i = 0; i < 10; ++i) {
        his::Record_t record = Transfer("CARD" + std::to_string(card), "2612");
        const auto run = store.Begin(record);
        record.outcome = his::Outcome_t::Complete;
        store.Finish(record);
      }
    });
  for (auto& run : runs) run.join();
  his::Store_t store(path);
  const auto records = store.List({});
  EXPECT_EQ(records.size(), 80u);
  for (const auto& r : records) EXPECT_EQ(r.outcome, his::Outcome_t::Complete);
}

// A file that is no store is set aside under a new name, never replaced.
TEST_F(Store, ADamagedStoreIsSetAside)
{
  // 8192 bytes of x are not an SQLite file.
  vtest::WriteFile(path, std::string(8192, 'x'));
  his::Store_t store(path);
  ASSERT_FALSE(store.SetAside().empty());
  EXPECT_EQ(store.SetAside().rfind(path + ".damaged-", 0), 0u) << store.SetAside();
  // The bad file is renamed to the path plus .damaged- and a suffix with its bytes unchanged, and
  // a new store is made in its place.
  EXPECT_EQ(vtest::ReadFile(store.SetAside()), std::string(8192, 'x'));
  his::Record_t record = Transfer("AVN", "2612");
  const auto run = store.Begin(record);
  EXPECT_EQ(store.List({}).size(), 1u);
  // A second open finds a good store and sets nothing aside.
  EXPECT_TRUE(his::Store_t(path).SetAside().empty());
}

// A store that cannot be written raises its reason, and keeps what it held.
TEST_F(Store, AStoreThatCannotBeWrittenSaysWhy)
{
  // The volume holds 1 << 20 bytes, that is 1 MiB.
  vtest::SmallVolume volume(1 << 20);
  VTEST_REQUIRE_MOUNTED(volume);
  const std::string there = (volume.Path() / "history.sqlite").string();
  {
    his::Store_t store(there);
    his::Record_t record = Transfer("AVN", "2611");
    const auto run = store.Begin(record);
    record.outcome = his::Outcome_t::Complete;
    store.Finish(record);
  }
  // Once the volume is read-only, either opening the store or beginning a record must throw with a
  // message, which is why both sit inside the try.
  ASSERT_EQ(::mount("tmpfs", volume.Path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
  try {
    his::Store_t store(there);
    his::Record_t record = Transfer("AVN", "2612");
    const auto run = store.Begin(record);
    FAIL() << "written";
  } catch (const his::HistoryError_t& error) {
    EXPECT_FALSE(error.Message().empty());
  }
  ASSERT_EQ(::mount("tmpfs", volume.Path().c_str(), "tmpfs", MS_REMOUNT, nullptr), 0);
  his::Store_t store(there);
  // After remounting writable, the earlier record is still there and the failed attempt left
  // nothing behind.
  ASSERT_EQ(store.List({}).size(), 1u);
  EXPECT_EQ(store.List({})[0].update.cycle, "2611");
}

TEST_F(Store, FinishedRecordsWaitToBeShared)
{
  his::Store_t store(path);
  his::Record_t first = Transfer("AVN", "2612");
  his::Record_t second = Transfer("SPARE", "2612");
  const auto run = store.Begin(first);
  {
    const auto done = store.Begin(second);
    second.outcome = his::Outcome_t::Stopped;
    store.Finish(second);
  }
  // The running one is not finished: it waits.
  ASSERT_EQ(store.Unshared().size(), 1u);
  EXPECT_EQ(store.Unshared()[0].uuid, second.uuid);
  // MarkShared takes the uuid and drops that record from Unshared.
  store.MarkShared(second.uuid);
  EXPECT_TRUE(store.Unshared().empty());
}

TEST(StorePath, FollowsXdgDataHome)
{
  const char* before = std::getenv("XDG_DATA_HOME");
  const std::string kept = before != nullptr ? before : "";
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  // An absolute XDG_DATA_HOME is used as the base. A relative one is ignored in favour of
  // HOME/.local/share.
  EXPECT_EQ(his::Store_t::DefaultPath(), "/data/home/Telvan/Velmora/history.sqlite");
  ::setenv("XDG_DATA_HOME", "relative", 1);
  EXPECT_EQ(his::Store_t::DefaultPath(),
            std::string(std::getenv("HOME")) + "/.local/share/Telvan/Velmora/history.sqlite");
  // The variable is restored, or unset, so later tests see the environment as it was.
  if (before != nullptr) {
    ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
