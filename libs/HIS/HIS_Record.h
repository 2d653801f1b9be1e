#pragma once
// One record of the card history: what a transfer put onto which card,
// when, by whom, and how it ended. Every text is UTF-8; bytes that were not
// (a card's label, a file's name) are kept as "\xNN" escapes (HIS_Utf8).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace his {

enum class Outcome_t { Started, Complete, Failed, Stopped, Interrupted };

// "started", "complete", "failed", "stopped", "interrupted".
const char* HIS_OutcomeWord(Outcome_t outcome) noexcept;
std::optional<Outcome_t> HIS_OutcomeOfWord(std::string_view word) noexcept;

// The update file, or for a configuration card the configuration file and
// the script that prepared the card.
struct UpdateOf_t {
  std::string file;
  std::uint64_t size = 0;
  // The signature the update file carries.
  std::optional<std::uint32_t> crc32;
  std::string device;
  std::string database;
  std::string cycle;
  std::string configuration;
  std::string script;
};

// The card: its reader and what the card itself tells, or the folder that
// stood for it.
struct CardOf_t {
  std::string reader;
  std::string readerModel;
  std::string readerSerial;
  std::string device;
  std::string label;
  // The file system's UUID or serial number.
  std::string uuid;
  std::uint64_t capacity = 0;
  std::string folder;
};

struct Record_t {
  // This store's number for it, and its name everywhere it is shared.
  std::int64_t id = 0;
  std::string uuid;
  // UTC, "YYYY-MM-DDTHH:MM:SSZ"; ended is empty while it runs.
  std::string started;
  std::string ended;
  Outcome_t outcome = Outcome_t::Started;
  // The failure's text as the user was shown it, and its message number.
  std::string message;
  std::optional<std::uint32_t> messageId;
  // Every file was read back and matched.
  bool verified = false;
  std::string station;
  std::string user;
  std::string programVersion;
  UpdateOf_t update;
  CardOf_t card;
  std::vector<std::string> kinds;
  std::uint64_t bytes = 0;
  std::string aircraft;
  std::string note;
  // Sent to the shared history.
  bool shared = false;
};

// The bytes as UTF-8: each byte that is not part of a valid UTF-8 sequence
// becomes "\xNN" (two hex digits).
std::string HIS_Utf8(std::string_view bytes);

// The kinds as the stores keep them, apart by blanks, and back.
std::string HIS_KindsText(const std::vector<std::string>& kinds);
std::vector<std::string> HIS_KindsOf(const std::string& text);

// The UTF-8 text as a JSON string, quotes included.
std::string HIS_JsonText(std::string_view text);

// The time as the records keep it: UTC, "YYYY-MM-DDTHH:MM:SSZ".
std::string HIS_UtcText(std::int64_t secondsSinceEpoch);

// A new record's UUID (version 4), from the system's random source.
std::string HIS_NewUuid();

// The record as one JSON object, on one line, with the fields named as the
// history's users know them.
std::string HIS_Json(const Record_t& record);

// The record's fields in the order of the CSV header's columns, each as
// text; an absent one (no end yet, no message number) as none.
std::vector<std::optional<std::string>> HIS_Fields(const Record_t& record);

// The CSV header line, and the record as one RFC 4180 row (without its line
// end). A cell that a spreadsheet would take for a formula (a leading "=",
// "+", "-" or "@") is kept as text by a leading "'".
std::string HIS_CsvHeader();
std::string HIS_CsvRow(const Record_t& record);

}  // namespace his
