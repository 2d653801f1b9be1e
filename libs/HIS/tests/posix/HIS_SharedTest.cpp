/*
 * Tests sending finished local records to a shared PostgreSQL history through SharedHistory_t and
 * HIS_SendWaiting, against a test server. Each test keeps a local Store_t in a temporary folder.
 * Rows counts the server's records over a fresh connection.
 */
#include "HIS_Shared.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "GLO_Text.h"
#include "HIS_Exceptions.h"
#include "PostgresServer.h"
#include "TempFolder.h"
#include "Unavailable.h"
#include "WIN_ResourceString.h"

namespace {

his::Record_t Finished(const std::string& label, his::Outcome_t outcome)
{
  his::Record_t r;
  r.station = "dispatch-1";
  r.user = "pilot";
  r.update.cycle = "2612";
  r.card.label = label;
  r.card.uuid = "UUID-" + label;
  r.outcome = outcome;
  return r;
}

class Shared : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // The refusals are the program's own texts.
    win::WIN_SetResourceModule(nullptr);
    // Without a server, tests are reported unavailable rather than failed.
    if (!server.Running()) VTEST_UNAVAILABLE(server.Why());
  }
  std::size_t Rows()
  {
    his::SharedHistory_t shared(server.Connection());
    return shared.List({}).size();
  }
  vtest::PostgresServer server;
  vtest::TempFolder data;
  his::Store_t store{(data / "history.sqlite").string()};
};

// Sent once, never twice: again, or after the server went down and came
// back.
TEST_F(Shared, EachRecordReachesTheServerOnce)
{
  for (const auto outcome : {his::Outcome_t::Complete, his::Outcome_t::Failed}) {
    his::Record_t record = Finished("AVN", outcome);
    const auto run = store.Begin(record);
    record.outcome = outcome;
    store.Finish(record);
  }
  {
    his::SharedHistory_t shared(server.Connection());
    // Two finished records go out once, and marking them shared makes a second pass send none.
    EXPECT_EQ(his::HIS_SendWaiting(store, shared), 2u);
    EXPECT_EQ(his::HIS_SendWaiting(store, shared), 0u);
    // A record sent again, as after a send whose mark was lost, stays one.
    shared.Send(store.List({})[0]);
  }
  // The repeated Send left the server's count at two.
  EXPECT_EQ(Rows(), 2u);

  his::Record_t late = Finished("SPARE", his::Outcome_t::Started);
  {
    const auto run = store.Begin(late);
    late.outcome = his::Outcome_t::Complete;
    store.Finish(late);
  }
  server.Stop();
  // With the server down, connecting throws and the finished record stays in Unshared until a
  // later send.
  EXPECT_THROW(his::SharedHistory_t shared(server.Connection()), his::HistoryError_t);
  ASSERT_EQ(store.Unshared().size(), 1u);
  ASSERT_TRUE(server.Start());
  his::SharedHistory_t shared(server.Connection());
  EXPECT_EQ(his::HIS_SendWaiting(store, shared), 1u);
  const auto records = shared.List({});
  ASSERT_EQ(records.size(), 3u);
  // The newest record lists first.
  EXPECT_EQ(records[0].uuid, late.uuid);
  his::Filter_t spare;
  // The card filter matches the card's uuid regardless of case.
  spare.card = "uuid-spare";
  EXPECT_EQ(shared.List(spare).size(), 1u);
}

// Hostile text comes back as it went.
TEST_F(Shared, TextIsData)
{
  his::Record_t record = Finished(his::HIS_Utf8("x'); DROP TABLE velmora_records; --\xFF"), his::Outcome_t::Started);
  record.note = "=1+1\nline \"two\"";
  record.aircraft = "D-EABC; $1";
  {
    const auto run = store.Begin(record);
    record.outcome = his::Outcome_t::Complete;
    record.verified = true;
    store.Finish(record);
  }
  his::SharedHistory_t shared(server.Connection());
  his::HIS_SendWaiting(store, shared);
  const auto records = shared.List({});
  ASSERT_EQ(records.size(), 1u);
  his::Record_t back = records[0];
  // The server's id and shared flag differ from the local copy's, so they are copied over before
  // the rest is compared as JSON.
  back.id = record.id;
  back.shared = false;
  EXPECT_EQ(his::HIS_Json(back), his::HIS_Json(*store.Find(record.uuid)));
}

// Two stations that meet an empty server at once make its schema once.
TEST_F(Shared, TwoStationsMakeTheSchemaOnce)
{
  std::vector<std::thread> stations;
  std::atomic<int> made = 0;
  for (int i = 0; i < 4; ++i)
    stations.emplace_back([&] {
      try {
        his::SharedHistory_t shared(server.Connection());
        ++made;
      } catch (const his::HistoryError_t& error) {
        ADD_FAILURE() << glo::GLO_ToNarrow(error.Message(), glo::CodePageUtf8);
      }
    });
  for (auto& station : stations) station.join();
  // All four concurrent connections must succeed, none failing while another creates the schema.
  EXPECT_EQ(made, 4);
}

TEST_F(Shared, RefusalsArePlain)
{
  try {
    his::SharedHistory_t shared(server.Connection() + " password=secret");
    FAIL() << "connected";
  } catch (const his::HistoryError_t& error) {
    // A refused login surfaces the program's resource text, not the server's wording. A rejected
    // role gets the role name filled in.
    EXPECT_EQ(error.Message(), win::ResourceString_t(2109, GLO_HERE).Text());
  }
  try {
    his::SharedHistory_t shared(server.ConnectionAs("clerk"));
    FAIL() << "connected";
  } catch (const his::HistoryError_t& error) {
    EXPECT_EQ(error.Message(), win::ResourceString_t(2110, GLO_HERE).Format(u"clerk", GLO_HERE));
  }
}

TEST(SharedConnection, TheEnvironmentWins)
{
  ::unsetenv("VELMORA_SHARED_HISTORY");
  EXPECT_EQ(his::SharedHistory_t::ConnectionOf("host=set"), "host=set");
  ::setenv("VELMORA_SHARED_HISTORY", "", 1);
  // Once set, even to an empty value, the variable overrides the argument.
  EXPECT_EQ(his::SharedHistory_t::ConnectionOf("host=set"), "");
  ::setenv("VELMORA_SHARED_HISTORY", "postgresql:///fleet", 1);
  EXPECT_EQ(his::SharedHistory_t::ConnectionOf("host=set"), "postgresql:///fleet");
  ::unsetenv("VELMORA_SHARED_HISTORY");
}

}  // namespace
