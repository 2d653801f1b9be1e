/*
 * Turns a Record_t into JSON and CSV text, with the small conversions both need. HIS_Json writes
 * the record directly, with null for empty optional texts and absent numbers. HIS_Fields lists the
 * record as optional texts in the order of HIS_CsvHeader, and HIS_CsvRow quotes them into one
 * line. Outcomes map to words through the Words table and kinds to and from one space-separated
 * text. Raw bytes become UTF-8 with \xNN escapes, and seconds become ISO 8601 UTC text.
 */
#include "HIS_Record.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "GLO_Text.h"

namespace his {
namespace {

// Indexed by the Outcome_t value, so its order is the enumeration's; both outcome functions rely
// on it.
constexpr const char* Words[] = {"started", "complete", "failed", "stopped", "interrupted"};

std::string JsonNumber(std::uint64_t number)
{
  return std::to_string(number);
}

template <typename T>
std::string JsonOptional(const std::optional<T>& value)
{
  return value ? std::to_string(*value) : "null";
}

std::string JsonOrNull(const std::string& text)
{
  // An empty text is written as null, so JSON does not tell an empty text from an unset one.
  return text.empty() ? "null" : HIS_JsonText(text);
}

std::string CsvCell(const std::string& text)
{
  std::string cell = text;
  // A spreadsheet runs these as formulas.
  if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@'))
    cell.insert(cell.begin(), '\'');
  // Quoting is applied only when needed: a comma, quote, CR or LF forces it, and quotes inside are
  // doubled, so a"b becomes "a""b". The formula guard comes first, so -5 is written '-5.
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

const char* HIS_OutcomeWord(Outcome_t outcome) noexcept
{
  return Words[static_cast<int>(outcome)];
}

std::optional<Outcome_t> HIS_OutcomeOfWord(std::string_view word) noexcept
{
  // 5 is the count of Words; the match is exact and case-sensitive, and an unknown word gives
  // nullopt.
  for (int i = 0; i < 5; ++i)
    if (word == Words[i]) return static_cast<Outcome_t>(i);
  return std::nullopt;
}

std::string HIS_JsonText(std::string_view text)
{
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + '"';
}

std::string HIS_KindsText(const std::vector<std::string>& kinds)
{
  std::string text;
  // Kinds are joined by single spaces; HIS_KindsOf splits them back.
  for (const auto& kind : kinds) text += (text.empty() ? "" : " ") + kind;
  return text;
}

std::vector<std::string> HIS_KindsOf(const std::string& text)
{
  std::vector<std::string> kinds;
  for (std::size_t start = 0; start < text.size();) {
    // A missing space gives npos, which min turns into the end of the text. Empty pieces from
    // repeated or trailing spaces are skipped, so "a  b " gives a and b.
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) kinds.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return kinds;
}

std::string HIS_Utf8(std::string_view bytes)
{
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t start = i;
    char32_t ignored = 0;
    // Valid sequences are copied as their bytes. Each byte that starts none becomes the four
    // characters \xNN in upper case, and scanning resumes at the next byte.
    if (glo::GLO_NextStrictUtf8(bytes, i, ignored)) {
      text.append(bytes.substr(start, i - start));
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(bytes[i++]));
      text += escaped;
    }
  }
  return text;
}

std::string HIS_UtcText(std::int64_t secondsSinceEpoch)
{
  const std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm utc{};
  ::gmtime_r(&time, &utc);
  char text[32];
  // Year, month, day, T, time and Z: 20 characters for four-digit years, within the 32-byte
  // buffer.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string HIS_Json(const Record_t& r)
{
  std::string kinds;
  // Kinds become a JSON array of strings, separated by commas.
  for (const auto& kind : r.kinds) kinds += (kinds.empty() ? "" : ",") + HIS_JsonText(kind);
  // The key order is fixed; id, sizes, capacity and bytes are bare numbers, and verified is a JSON
  // boolean.
  return "{\"id\":" + std::to_string(r.id) + ",\"uuid\":" + HIS_JsonText(r.uuid) +
         ",\"started\":" + HIS_JsonText(r.started) + ",\"ended\":" + JsonOrNull(r.ended) +
         ",\"outcome\":" + HIS_JsonText(HIS_OutcomeWord(r.outcome)) + ",\"message\":" + JsonOrNull(r.message) +
         ",\"message_id\":" + JsonOptional(r.messageId) + ",\"verified\":" + (r.verified ? "true" : "false") +
         ",\"station\":" + HIS_JsonText(r.station) + ",\"user\":" + HIS_JsonText(r.user) +
         ",\"program_version\":" + HIS_JsonText(r.programVersion) +
         ",\"update\":{\"file\":" + JsonOrNull(r.update.file) + ",\"size\":" + JsonNumber(r.update.size) +
         ",\"crc32\":" + JsonOptional(r.update.crc32) + ",\"device\":" + JsonOrNull(r.update.device) +
         ",\"database\":" + JsonOrNull(r.update.database) + ",\"cycle\":" + JsonOrNull(r.update.cycle) +
         ",\"configuration\":" + JsonOrNull(r.update.configuration) + ",\"script\":" + JsonOrNull(r.update.script) +
         "},\"card\":{\"reader\":" + JsonOrNull(r.card.reader) + ",\"reader_model\":" + JsonOrNull(r.card.readerModel) +
         ",\"reader_serial\":" + JsonOrNull(r.card.readerSerial) + ",\"device\":" + JsonOrNull(r.card.device) +
         ",\"label\":" + JsonOrNull(r.card.label) + ",\"uuid\":" + JsonOrNull(r.card.uuid) +
         ",\"capacity\":" + JsonNumber(r.card.capacity) + ",\"folder\":" + JsonOrNull(r.card.folder) + "},\"kinds\":[" +
         kinds + "],\"bytes\":" + JsonNumber(r.bytes) + ",\"aircraft\":" + JsonOrNull(r.aircraft) +
         ",\"note\":" + JsonOrNull(r.note) + "}";
}

// 31 column names, in the order in which HIS_Fields returns the values.
std::string HIS_CsvHeader()
{
  return "id,uuid,started,ended,outcome,message,message_id,verified,station,user,program_version,"
         "update_file,update_size,update_crc32,update_device,update_database,update_cycle,"
         "update_configuration,update_script,card_reader,card_reader_model,card_reader_serial,card_device,"
         "card_label,card_uuid,card_capacity,card_folder,kinds,bytes,aircraft,note";
}

std::vector<std::optional<std::string>> HIS_Fields(const Record_t& r)
{
  // Numbers are always present. Only absent optional numbers and an empty end time give nullopt;
  // other empty texts stay present as "".
  const auto number = [](std::uint64_t value) { return std::optional<std::string>(std::to_string(value)); };
  const auto optional = [](const std::optional<std::uint32_t>& value) {
    return value ? std::optional<std::string>(std::to_string(*value)) : std::nullopt;
  };
  return {std::to_string(r.id),
          r.uuid,
          r.started,
          r.ended.empty() ? std::nullopt : std::optional<std::string>(r.ended),
          HIS_OutcomeWord(r.outcome),
          r.message,
          optional(r.messageId),
          r.verified ? "true" : "false",
          r.station,
          r.user,
          r.programVersion,
          r.update.file,
          number(r.update.size),
          optional(r.update.crc32),
          r.update.device,
          r.update.database,
          r.update.cycle,
          r.update.configuration,
          r.update.script,
          r.card.reader,
          r.card.readerModel,
          r.card.readerSerial,
          r.card.device,
          r.card.label,
          r.card.uuid,
          number(r.card.capacity),
          r.card.folder,
          HIS_KindsText(r.kinds),
          number(r.bytes),
          r.aircraft,
          r.note};
}

std::string HIS_CsvRow(const Record_t& r)
{
  std::string row;
  bool first = true;
  for (const auto& field : HIS_Fields(r)) {
    // An absent field becomes an empty cell, the same as an empty text; the row has no line
    // ending.
    row += (first ? "" : ",") + CsvCell(field.value_or(""));
    first = false;
  }
  return row;
}

}  // namespace his
