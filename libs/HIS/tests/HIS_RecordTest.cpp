/*
 * Tests the record's text forms: escaping of bytes that are not UTF-8, JSON and CSV output,
 * outcome words, new uuids and UTC text. Sample fills every field so the JSON test covers each
 * name.
 */
#include "HIS_Record.h"

#include <gtest/gtest.h>

#include <set>

namespace {

his::Record_t Sample()
{
  his::Record_t r;
  r.id = 7;
  r.uuid = "0f8e2c1a-3b4d-4e5f-8a9b-0c1d2e3f4a5b";
  r.started = "2026-11-15T09:30:00Z";
  r.ended = "2026-11-15T09:31:12Z";
  r.outcome = his::Outcome_t::Complete;
  r.verified = true;
  r.station = "dispatch-1";
  r.user = "pilot";
  r.programVersion = "1.0.0.1";
  // In the JSON below the crc value appears in decimal, 3735928559. The two empty strings here,
  // like the card's empty folder, come out as null.
  r.update = {"/updates/na.vlm", 1234, 0xDEADBEEF, "Skyline 400", "North Atlantic", "2612", "", ""};
  r.card = {
      "sdq (Generic STORAGE DEVICE)", "STORAGE DEVICE", "000000001", "/dev/sdq1", "AVN", "1A2B-3C4D", 8000000000, ""};
  r.kinds = {"navigation", "charts"};
  r.bytes = 4096;
  return r;
}

TEST(Record, TextThatIsNotUtf8KeepsItsBytesAsEscapes)
{
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain", "plain"},
      {"K\xC3\xBC"
       "chenflug",
       "K\xC3\xBC"
       "chenflug"},
      {"LABEL\xFF", "LABEL\\xFF"},
      // A Latin-1 umlaut, a sequence cut short, an overlong one, a surrogate.
      {"M\xFCnchen", "M\\xFCnchen"},
      {"\xE2\x82", "\\xE2\\x82"},
      {"\xC0\xAF", "\\xC0\\xAF"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"\xF0\x9F\x9B\xA9", "\xF0\x9F\x9B\xA9"},
  };
  // Valid multi-byte sequences pass unchanged. Each byte that cannot start or continue one becomes
  // a backslash, an x and two uppercase hex digits.
  for (const auto& c : cases) EXPECT_EQ(his::HIS_Utf8(c.bytes), c.text) << c.text;
}

TEST(Record, JsonHasEveryFieldByItsName)
{
  EXPECT_EQ(his::HIS_Json(Sample()),
            "{\"id\":7,\"uuid\":\"0f8e2c1a-3b4d-4e5f-8a9b-0c1d2e3f4a5b\",\"started\":\"2026-11-15T09:30:00Z\","
            "\"ended\":\"2026-11-15T09:31:12Z\",\"outcome\":\"complete\",\"message\":null,\"message_id\":null,"
            "\"verified\":true,\"station\":\"dispatch-1\",\"user\":\"pilot\",\"program_version\":\"1.0.0.1\","
            "\"update\":{\"file\":\"/updates/na.vlm\",\"size\":1234,\"crc32\":3735928559,\"device\":\"Skyline 400\","
            "\"database\":\"North Atlantic\",\"cycle\":\"2612\",\"configuration\":null,\"script\":null},"
            "\"card\":{\"reader\":\"sdq (Generic STORAGE DEVICE)\",\"reader_model\":\"STORAGE DEVICE\","
            "\"reader_serial\":\"000000001\",\"device\":\"/dev/sdq1\",\"label\":\"AVN\",\"uuid\":\"1A2B-3C4D\","
            "\"capacity\":8000000000,\"folder\":null},\"kinds\":[\"navigation\",\"charts\"],\"bytes\":4096,"
            "\"aircraft\":null,\"note\":null}");
}

// A hostile label, note and aircraft stay data in every output.
TEST(Record, HostileTextStaysText)
{
  his::Record_t r = Sample();
  r.card.label = his::HIS_Utf8("\"; DROP TABLE records; --\xFF");
  r.note = "line one\nline \"two\"\t=1+1";
  r.aircraft = "=HYPERLINK(\"http://x\")";
  r.update.cycle = "-2612";
  const std::string json = his::HIS_Json(r);
  // The backslash of the \xFF escape is itself escaped in JSON, so it appears doubled.
  EXPECT_NE(json.find("\"label\":\"\\\"; DROP TABLE records; --\\\\xFF\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"note\":\"line one\\u000aline \\\"two\\\"\\u0009=1+1\""), std::string::npos) << json;
  EXPECT_EQ(json.find('\n'), std::string::npos);
  const std::string row = his::HIS_CsvRow(r);
  // In CSV, a field holding a quote or newline is wrapped in quotes with its inner quotes doubled.
  // A field starting with = or - gets a leading apostrophe, and -2612 needs no quotes.
  EXPECT_NE(row.find(",\"'=HYPERLINK(\"\"http://x\"\")\","), std::string::npos) << row;
  EXPECT_NE(row.find(",'-2612,"), std::string::npos) << row;
  EXPECT_NE(row.find(",\"line one\nline \"\"two\"\"\t=1+1\""), std::string::npos) << row;
  // The label starts with a quote rather than one of those signs, so it is only quoted.
  EXPECT_NE(row.find(",\"\"\"; DROP TABLE records; --\\xFF\","), std::string::npos) << row;
}

TEST(Record, CsvRowHasAColumnForEachHeader)
{
  const auto count = [](const std::string& line) { return std::count(line.begin(), line.end(), ','); };
  // Counting commas works only while no Sample field holds a comma of its own.
  EXPECT_EQ(count(his::HIS_CsvRow(Sample())), count(his::HIS_CsvHeader()));
  EXPECT_EQ(his::HIS_CsvRow(Sample()).rfind("7,0f8e2c1a-3b4d-4e5f-8a9b-0c1d2e3f4a5b,2026-11-15T09:30:00Z,", 0), 0u);
}

TEST(Record, OutcomesHaveTheirWords)
{
  for (const auto outcome : {his::Outcome_t::Started, his::Outcome_t::Complete, his::Outcome_t::Failed,
                             his::Outcome_t::Stopped, his::Outcome_t::Interrupted})
    EXPECT_EQ(his::HIS_OutcomeOfWord(his::HIS_OutcomeWord(outcome)), outcome);
  EXPECT_EQ(his::HIS_OutcomeWord(his::Outcome_t::Interrupted), std::string("interrupted"));
  // An unknown word gives an empty result rather than a default outcome.
  EXPECT_FALSE(his::HIS_OutcomeOfWord("done"));
}

TEST(Record, UuidsAreVersionFourAndNew)
{
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string uuid = his::HIS_NewUuid();
    ASSERT_EQ(uuid.size(), 36u);
    EXPECT_EQ(uuid[14], '4');
    EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos);
    EXPECT_TRUE(seen.insert(uuid).second);
  }
  // Zero seconds is the Unix epoch.
  EXPECT_EQ(his::HIS_UtcText(0), "1970-01-01T00:00:00Z");
}

}  // namespace
