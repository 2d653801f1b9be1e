/*
 * Sends finished records to a PostgreSQL table shared by stations, and reads them back. The
 * constructor refuses a connection string that holds a password, connects with fixed timeouts, and
 * builds or steps up the schema under an advisory lock, keeping its version in velmora_schema.
 * Connection_t wraps the libpq handle, and its Run and Script turn any failed statement into
 * HistoryError_t. Send inserts by UUID, ignoring one already there; List builds a filtered query
 * like the local store's; HIS_SendWaiting drives Send over the store's unshared records.
 */
#include "HIS_Shared.h"

#include <libpq-fe.h>

#include <cstdlib>

#include "GLO_Text.h"
#include "HIS_Exceptions.h"
#include "WIN_ResourceString.h"

namespace his {
namespace {

// "The shared history's connection carries a password..." and "...the
// role may not create them...".
constexpr std::uint32_t PasswordGiven = 2109;
// Message numbers for ResourceString_t; MayNotCreate is formatted with the role's name.
constexpr std::uint32_t MayNotCreate = 2110;

// The schema of each version, each step from the one before.
constexpr const char* Migrations[] = {
    "CREATE TABLE velmora_records ("
    " id bigserial PRIMARY KEY, uuid text NOT NULL UNIQUE, started text NOT NULL, ended text,"
    " outcome text NOT NULL, message text NOT NULL DEFAULT '', message_id bigint,"
    " verified boolean NOT NULL DEFAULT false, station text NOT NULL DEFAULT '', login text NOT NULL DEFAULT '',"
    " program_version text NOT NULL DEFAULT '', update_file text NOT NULL DEFAULT '',"
    " update_size bigint NOT NULL DEFAULT 0, update_crc32 bigint, update_device text NOT NULL DEFAULT '',"
    " update_database text NOT NULL DEFAULT '', update_cycle text NOT NULL DEFAULT '',"
    " update_configuration text NOT NULL DEFAULT '', update_script text NOT NULL DEFAULT '',"
    " card_reader text NOT NULL DEFAULT '', card_reader_model text NOT NULL DEFAULT '',"
    " card_reader_serial text NOT NULL DEFAULT '', card_device text NOT NULL DEFAULT '',"
    " card_label text NOT NULL DEFAULT '', card_uuid text NOT NULL DEFAULT '', card_capacity bigint NOT NULL DEFAULT 0,"
    " card_folder text NOT NULL DEFAULT '', kinds text NOT NULL DEFAULT '', bytes bigint NOT NULL DEFAULT 0,"
    " aircraft text NOT NULL DEFAULT '', note text NOT NULL DEFAULT '', received timestamptz NOT NULL DEFAULT now());"
    "CREATE INDEX velmora_records_started ON velmora_records (started);"
    "CREATE INDEX velmora_records_card_uuid ON velmora_records (card_uuid);",
};
// Compared with the largest version in velmora_schema, where 0 means there is no schema yet.
constexpr int Version = static_cast<int>(std::size(Migrations));
// Held while the schema is made, two stations never make it at once; taken
// before the transaction that looks, so that it sees what another made.
constexpr const char* SchemaLock = "SELECT pg_advisory_lock(7564616370)";
// The advisory lock belongs to the session and outlives the transaction, so this statement must
// run on success and on failure alike.
constexpr const char* SchemaUnlock = "SELECT pg_advisory_unlock(7564616370)";

// The shared columns in the order List reads them; there is no shared flag, and the user is kept
// as login. Send skips the leading "id, " by pointer offset, so id must stay first.
constexpr const char* Columns =
    "id, uuid, started, ended, outcome, message, message_id, verified, station, login, program_version,"
    " update_file, update_size, update_crc32, update_device, update_database, update_cycle,"
    " update_configuration, update_script, card_reader, card_reader_model, card_reader_serial, card_device,"
    " card_label, card_uuid, card_capacity, card_folder, kinds, bytes, aircraft, note";

struct ClearResult_t {
  void operator()(PGresult* result) const noexcept { ::PQclear(result); }
};
using Result_t = std::unique_ptr<PGresult, ClearResult_t>;

// libpq's last error text without its trailing newlines and blanks.
std::string Reason(const PGconn* connection)
{
  std::string reason = ::PQerrorMessage(connection);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  return reason;
}

}  // namespace

struct SharedHistory_t::Connection_t {
  struct Finish_t {
    void operator()(PGconn* connection) const noexcept { ::PQfinish(connection); }
  };
  std::unique_ptr<PGconn, Finish_t> handle;

  // Runs the statement with its parameters (each text, or NULL for an
  // absent one); raises HistoryError_t unless it succeeds.
  Result_t Run(const std::string& sql, const std::vector<std::optional<std::string>>& parameters = {})
  {
    std::vector<const char*> values;
    // A null pointer is how libpq receives an SQL NULL; the strings stay alive through the call
    // because parameters is held by reference.
    for (const auto& parameter : parameters) values.push_back(parameter ? parameter->c_str() : nullptr);
    // No types, lengths or formats are given, so each parameter goes as text and the server infers
    // its type; result format 0 asks for text back.
    return Checked(Result_t(::PQexecParams(handle.get(), sql.c_str(), static_cast<int>(values.size()), nullptr,
                                           values.data(), nullptr, nullptr, 0)));
  }

  // Runs statements of the program's own that take no parameters.
  Result_t Script(const char* sql) { return Checked(Result_t(::PQexec(handle.get(), sql))); }

  Result_t Checked(Result_t result)
  {
    const auto status = ::PQresultStatus(result.get());
    // Anything other than a finished command or returned rows counts as failure.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      const char* state = ::PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
      // SQLSTATE 42501 is PostgreSQL's lacking-privilege code; it gets the message naming the
      // connected role, other failures get libpq's own text.
      if (state != nullptr && std::string(state) == "42501")
        throw HistoryError_t(
            GLO_HERE,
            glo::GLO_ToNarrow(win::ResourceString_t(MayNotCreate, GLO_HERE)
                                  .Format(glo::GLO_ToWide(::PQuser(handle.get()), glo::CodePageUtf8), GLO_HERE),
                              glo::CodePageUtf8));
      throw HistoryError_t(GLO_HERE, Reason(handle.get()));
    }
    return result;
  }
};

std::string SharedHistory_t::ConnectionOf(const std::string& setting)
{
  // A set variable wins even when empty, so an empty one turns sharing off whatever the setting
  // says.
  if (const char* variable = std::getenv("VELMORA_SHARED_HISTORY")) return variable;
  return setting;
}

SharedHistory_t::SharedHistory_t(const std::string& connection) : connection_(std::make_unique<Connection_t>())
{
  // Passwords stay in libpq's own files, never in a setting or a line.
  char* error = nullptr;
  // Parsing first finds a password whether written as key=value or in a URI; a string libpq cannot
  // parse is reported with its reason.
  PQconninfoOption* options = ::PQconninfoParse(connection.c_str(), &error);
  if (options == nullptr) {
    const std::string reason = error != nullptr ? error : "the connection string cannot be read";
    ::PQfreemem(error);
    throw HistoryError_t(GLO_HERE, reason);
  }
  bool password = false;
  for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option)
    if (std::string(option->keyword) == "password" && option->val != nullptr && option->val[0] != '\0') password = true;
  ::PQconninfoFree(options);
  if (password)
    throw HistoryError_t(GLO_HERE,
                         glo::GLO_ToNarrow(win::ResourceString_t(PasswordGiven, GLO_HERE).Text(), glo::CodePageUtf8));

  // With Timeout at 5 seconds, connect_timeout is "5" and the server is asked for
  // statement_timeout=5000 milliseconds.
  const std::string timeout = std::to_string(Timeout.count());
  const std::string statementTimeout = "-c statement_timeout=" + std::to_string(Timeout.count() * 1000);
  const char* keywords[] = {"dbname", "connect_timeout", "options", "application_name", nullptr};
  const char* values[] = {connection.c_str(), timeout.c_str(), statementTimeout.c_str(), "velmora", nullptr};
  // The whole user string goes in as dbname with expand_dbname 1, so libpq reads it as a full
  // connection string or URI alongside the keywords set here.
  connection_->handle.reset(::PQconnectdbParams(keywords, values, 1));
  // libpq returns no object only when it cannot allocate one; a failed connection is caught by the
  // status check after it.
  if (connection_->handle == nullptr) throw HistoryError_t(GLO_HERE, "out of memory");
  if (::PQstatus(connection_->handle.get()) != CONNECTION_OK)
    throw HistoryError_t(GLO_HERE, Reason(connection_->handle.get()));

  // 0 when velmora_schema does not exist (to_regclass gives NULL), else its largest version; libpq
  // gives booleans as "t" or "f".
  const auto version = [this] {
    const Result_t there = connection_->Run("SELECT to_regclass('velmora_schema') IS NOT NULL");
    if (std::string(::PQgetvalue(there.get(), 0, 0)) != "t") return 0;
    const Result_t found = connection_->Run("SELECT coalesce(max(version), 0) FROM velmora_schema");
    return std::atoi(::PQgetvalue(found.get(), 0, 0));
  };
  if (version() == Version) return;
  // The lock is taken before BEGIN and the version read again inside, so a station that waited
  // sees the steps another station made.
  connection_->Run(SchemaLock);
  try {
    connection_->Run("BEGIN");
    int found = version();
    if (found > Version)
      throw HistoryError_t(GLO_HERE, "the shared history was made by a newer version of the program");
    if (found == 0) connection_->Run("CREATE TABLE velmora_schema (version integer NOT NULL)");
    // Script uses PQexec, which accepts several statements in one string where PQexecParams does
    // not.
    for (; found < Version; ++found) connection_->Script(Migrations[found]);
    // Delete then insert keeps exactly one version row.
    connection_->Run("DELETE FROM velmora_schema");
    connection_->Run("INSERT INTO velmora_schema (version) VALUES ($1)", {std::to_string(Version)});
    connection_->Run("COMMIT");
  } catch (...) {
    // Plain PQexec rather than Run, so a failing rollback or unlock does not throw over the error
    // being passed on.
    Result_t rollback(::PQexec(connection_->handle.get(), "ROLLBACK"));
    Result_t unlock(::PQexec(connection_->handle.get(), SchemaUnlock));
    throw;
  }
  connection_->Run(SchemaUnlock);
}

SharedHistory_t::~SharedHistory_t() = default;

void SharedHistory_t::Send(const Record_t& record)
{
  // Every field but this station's number for it.
  std::vector<std::optional<std::string>> fields = HIS_Fields(record);
  // The first field is this store's own number; the server assigns its own id.
  fields.erase(fields.begin());
  // Columns + 4 starts past "id, ", leaving 30 columns for 30 placeholders, which relies on
  // HIS_Fields giving the rest in this order. ON CONFLICT on the unique uuid makes a repeated send
  // do nothing.
  connection_->Run(
      std::string("INSERT INTO velmora_records (") + (Columns + 4) +
          ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20,"
          " $21, $22, $23, $24, $25, $26, $27, $28, $29, $30) ON CONFLICT (uuid) DO NOTHING",
      fields);
}

std::vector<Record_t> SharedHistory_t::List(const Filter_t& filter)
{
  std::string sql = std::string("SELECT ") + Columns + " FROM velmora_records WHERE true";
  std::vector<std::optional<std::string>> values;
  // Each value is pushed once and every "?" in its condition becomes the same $n: a card filter,
  // being first, is "$1" twice, and a reader filter after it is "$2" three times.
  const auto where = [&](const std::string& condition, const std::string& value) {
    if (value.empty()) return;
    values.push_back(value);
    std::string text = condition;
    for (std::size_t at; (at = text.find('?')) != std::string::npos;)
      text.replace(at, 1, "$" + std::to_string(values.size()));
    sql += text;
  };
  where(" AND (card_label = ? OR lower(card_uuid) = lower(?))", filter.card);
  // A reader's name is text, never a pattern.
  where(" AND (card_reader = ? OR card_device = ? OR strpos(card_reader, '(' || replace(?, '/dev/', '') || ')') > 0)",
        filter.reader);
  where(" AND lower(aircraft) = lower(?)", filter.aircraft);
  where(" AND update_cycle = ?", filter.cycle);
  where(" AND outcome = ?", filter.outcome ? HIS_OutcomeWord(*filter.outcome) : "");
  where(" AND started >= ?", filter.since);
  where(
      " AND strpos(lower(concat_ws(' ', uuid, started, outcome, message, station, login, update_file,"
      " update_device, update_database, update_cycle, update_configuration, card_reader, card_device, card_label,"
      " card_uuid, card_folder, kinds, aircraft, note)), lower(?)) > 0",
      filter.text);
  sql += " ORDER BY started DESC, id DESC";
  if (filter.limit) sql += " LIMIT " + std::to_string(*filter.limit);
  const Result_t result = connection_->Run(sql, values);
  std::vector<Record_t> records;
  const int rows = ::PQntuples(result.get());
  for (int row = 0; row < rows; ++row) {
    const auto text = [&](int column) { return std::string(::PQgetvalue(result.get(), row, column)); };
    const auto null = [&](int column) { return ::PQgetisnull(result.get(), row, column) != 0; };
    // A NULL comes back as an empty string and reads as 0.
    const auto number = [&](int column) { return std::strtoull(::PQgetvalue(result.get(), row, column), nullptr, 10); };
    Record_t r;
    int c = 0;
    r.id = static_cast<std::int64_t>(number(c++));
    r.uuid = text(c++);
    r.started = text(c++);
    r.ended = text(c++);
    r.outcome = HIS_OutcomeOfWord(text(c++)).value_or(Outcome_t::Failed);
    r.message = text(c++);
    if (!null(c)) r.messageId = static_cast<std::uint32_t>(number(c));
    ++c;
    r.verified = text(c++) == "t";
    r.station = text(c++);
    r.user = text(c++);
    r.programVersion = text(c++);
    r.update.file = text(c++);
    r.update.size = number(c++);
    if (!null(c)) r.update.crc32 = static_cast<std::uint32_t>(number(c));
    ++c;
    r.update.device = text(c++);
    r.update.database = text(c++);
    r.update.cycle = text(c++);
    r.update.configuration = text(c++);
    r.update.script = text(c++);
    r.card.reader = text(c++);
    r.card.readerModel = text(c++);
    r.card.readerSerial = text(c++);
    r.card.device = text(c++);
    r.card.label = text(c++);
    r.card.uuid = text(c++);
    r.card.capacity = number(c++);
    r.card.folder = text(c++);
    r.kinds = HIS_KindsOf(text(c++));
    r.bytes = number(c++);
    r.aircraft = text(c++);
    r.note = text(c++);
    // Anything read from the shared history has by that fact been shared.
    r.shared = true;
    records.push_back(std::move(r));
  }
  return records;
}

std::size_t HIS_SendWaiting(Store_t& store, SharedHistory_t& shared)
{
  // A record is marked only after its send succeeds; a crash between the two sends it again later,
  // which ON CONFLICT turns into nothing.
  std::size_t sent = 0;
  for (const auto& record : store.Unshared()) {
    shared.Send(record);
    store.MarkShared(record.uuid);
    ++sent;
  }
  return sent;
}

}  // namespace his
