/*
 * Keeps the station's transfer records in a SQLite file, with one lock file per running record in
 * a "runs" folder beside it. The constructor opens the file, sets aside one found damaged and
 * begins a new one, then steps the schema up by user_version. Begin inserts a record as "started"
 * and returns the Run_t holding its lock; Finish later overwrites what the run learned. Every
 * reader calls Settle first, which stores each started record whose lock nobody holds as
 * "interrupted". Unshared and MarkShared are the pair HIS_SendWaiting uses to pass records on.
 */
#include "HIS_Store.h"

#include <cstdlib>
#include <ctime>

#include "HIS_Exceptions.h"
#include "HIS_RunLock.h"
#include "HIS_Sqlite.h"
#include "HIS_StoreFiles.h"

namespace his {
namespace {

// The schema of each version, each step from the one before; user_version
// is the number of steps taken.
constexpr const char* Migrations[] = {
    "CREATE TABLE records ("
    " id INTEGER PRIMARY KEY, uuid TEXT NOT NULL UNIQUE, started TEXT NOT NULL, ended TEXT,"
    " outcome TEXT NOT NULL, message TEXT NOT NULL DEFAULT '', message_id INTEGER,"
    " verified INTEGER NOT NULL DEFAULT 0, station TEXT NOT NULL DEFAULT '', user TEXT NOT NULL DEFAULT '',"
    " program_version TEXT NOT NULL DEFAULT '',"
    " update_file TEXT NOT NULL DEFAULT '', update_size INTEGER NOT NULL DEFAULT 0, update_crc32 INTEGER,"
    " update_device TEXT NOT NULL DEFAULT '', update_database TEXT NOT NULL DEFAULT '',"
    " update_cycle TEXT NOT NULL DEFAULT '', update_configuration TEXT NOT NULL DEFAULT '',"
    " update_script TEXT NOT NULL DEFAULT '',"
    " card_reader TEXT NOT NULL DEFAULT '', card_reader_model TEXT NOT NULL DEFAULT '',"
    " card_reader_serial TEXT NOT NULL DEFAULT '', card_device TEXT NOT NULL DEFAULT '',"
    " card_label TEXT NOT NULL DEFAULT '', card_uuid TEXT NOT NULL DEFAULT '',"
    " card_capacity INTEGER NOT NULL DEFAULT 0, card_folder TEXT NOT NULL DEFAULT '',"
    " kinds TEXT NOT NULL DEFAULT '', bytes INTEGER NOT NULL DEFAULT 0, aircraft TEXT NOT NULL DEFAULT '',"
    " note TEXT NOT NULL DEFAULT '', shared INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX records_started ON records (started);"
    "CREATE INDEX records_card_uuid ON records (card_uuid);"
    "CREATE INDEX records_outcome ON records (outcome);",
};
// The schema version this program expects, which is the count of migration steps; Migrate compares
// user_version against it.
constexpr int Version = static_cast<int>(std::size(Migrations));

// How long a write waits for another's, in milliseconds.
constexpr int BusyTimeout = 5000;

// One list of column names serves both the insert and the selects; RecordOf reads columns by
// position in exactly this order, so a column added here must be read there in the same place.
constexpr const char* Columns =
    "id, uuid, started, ended, outcome, message, message_id, verified, station, user, program_version,"
    " update_file, update_size, update_crc32, update_device, update_database, update_cycle,"
    " update_configuration, update_script, card_reader, card_reader_model, card_reader_serial, card_device,"
    " card_label, card_uuid, card_capacity, card_folder, kinds, bytes, aircraft, note, shared";

// Builds a record from the current row of a query that selected Columns, moving the index c in
// step with that list.
Record_t RecordOf(const Statement_t& row)
{
  Record_t r;
  int c = 0;
  r.id = row.Number(c++);
  r.uuid = row.Text(c++);
  r.started = row.Text(c++);
  r.ended = row.Text(c++);
  // A word that matches no outcome reads as Failed rather than raising.
  r.outcome = HIS_OutcomeOfWord(row.Text(c++)).value_or(Outcome_t::Failed);
  r.message = row.Text(c++);
  // A NULL stays an absent message number; c is advanced apart from the read because the read is
  // conditional.
  if (!row.IsNull(c)) r.messageId = static_cast<std::uint32_t>(row.Number(c));
  ++c;
  r.verified = row.Number(c++) != 0;
  r.station = row.Text(c++);
  r.user = row.Text(c++);
  r.programVersion = row.Text(c++);
  r.update.file = row.Text(c++);
  r.update.size = static_cast<std::uint64_t>(row.Number(c++));
  if (!row.IsNull(c)) r.update.crc32 = static_cast<std::uint32_t>(row.Number(c));
  ++c;
  r.update.device = row.Text(c++);
  r.update.database = row.Text(c++);
  r.update.cycle = row.Text(c++);
  r.update.configuration = row.Text(c++);
  r.update.script = row.Text(c++);
  r.card.reader = row.Text(c++);
  r.card.readerModel = row.Text(c++);
  r.card.readerSerial = row.Text(c++);
  r.card.device = row.Text(c++);
  r.card.label = row.Text(c++);
  r.card.uuid = row.Text(c++);
  r.card.capacity = static_cast<std::uint64_t>(row.Number(c++));
  r.card.folder = row.Text(c++);
  r.kinds = HIS_KindsOf(row.Text(c++));
  r.bytes = static_cast<std::uint64_t>(row.Number(c++));
  r.aircraft = row.Text(c++);
  r.note = row.Text(c++);
  r.shared = row.Number(c++) != 0;
  return r;
}

// "a/b/history.sqlite" gives "a/b"; a bare name with no slash gives "."; "/x" gives an empty
// string, so its runs folder is "/runs".
std::string FolderOf(const std::string& path)
{
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string NowText()
{
  return HIS_UtcText(static_cast<std::int64_t>(std::time(nullptr)));
}

// Drops dashes and colons, so "YYYY-MM-DDTHH:MM:SSZ" becomes "YYYYMMDDTHHMMSSZ" for use in a file
// name.
std::string Compact(const std::string& utc)
{
  std::string compact;
  for (char c : utc)
    if (c != '-' && c != ':') compact += c;
  return compact;
}

}  // namespace

Run_t::Run_t(std::unique_ptr<RunLock_t> lock) noexcept : lock_(std::move(lock)) {}
Run_t::~Run_t() = default;

// Only an error that HIS_IsDamaged accepts leads to setting the file aside; any other error, and
// any error from the second Open, leaves the constructor.
Store_t::Store_t(const std::string& path) : path_(path), runs_(FolderOf(path) + "/runs")
{
  HIS_MakeFolders(FolderOf(path_));
  try {
    Open();
  } catch (const HistoryError_t& error) {
    if (!HIS_IsDamaged(error.Code())) throw;
    database_.reset();
    // Kept for whoever can save what it holds; never silently replaced.
    setAside_ = path_ + ".damaged-" + Compact(NowText());
    HIS_MoveStore(path_, setAside_);
    Open();
  }
}

Store_t::~Store_t() = default;

// An XDG_DATA_HOME that is not an absolute path is treated as unset; with HOME unset as well, the
// path starts at "/.local/share".
std::string Store_t::DefaultPath()
{
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string folder;
  if (data != nullptr && data[0] == '/') {
    folder = data;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home != nullptr ? home : "") + "/.local/share";
  }
  return folder + "/Telvan/Velmora/history.sqlite";
}

void Store_t::Open()
{
  // Made here first, so that the database and its journals are the
  // user's alone.
  HIS_MakeOwnFile(path_);
  database_ = std::make_unique<Database_t>(path_);
  // The busy timeout is set first so that the journal change and the migration after it wait up to
  // five seconds for another connection's lock.
  database_->Execute(("PRAGMA busy_timeout = " + std::to_string(BusyTimeout)).c_str());
  database_->Execute("PRAGMA journal_mode = WAL");
  Migrate();
}

void Store_t::Migrate()
{
  // The version is read first outside any transaction, so a store that is already current opens
  // without taking the write lock.
  auto version = database_->Prepare("PRAGMA user_version");
  version.Step();
  const int found = static_cast<int>(version.Number(0));
  if (found == Version) return;
  if (found > Version) throw HistoryError_t(GLO_HERE, path_ + ": made by a newer version of the program");
  // BEGIN IMMEDIATE takes the write lock at once, so two runs opening an old store take turns; the
  // version is read again inside because the other run may have taken the steps while this one
  // waited.
  database_->Execute("BEGIN IMMEDIATE");
  try {
    // Another run may have taken the steps meanwhile.
    auto again = database_->Prepare("PRAGMA user_version");
    again.Step();
    // Steps run from the version found: with user_version 0 and one step, only step 0 runs. The
    // new version is written in the same transaction, so a failing step leaves both schema and
    // number as they were.
    for (int step = static_cast<int>(again.Number(0)); step < Version; ++step) database_->Execute(Migrations[step]);
    database_->Execute(("PRAGMA user_version = " + std::to_string(Version)).c_str());
    database_->Execute("COMMIT");
  } catch (...) {
    database_->Execute("ROLLBACK");
    throw;
  }
}

// A started time the caller set is kept; the UUID, end and outcome are always overwritten.
std::unique_ptr<Run_t> Store_t::Begin(Record_t& record)
{
  record.uuid = HIS_NewUuid();
  if (record.started.empty()) record.started = NowText();
  record.ended.clear();
  record.outcome = Outcome_t::Started;
  // The lock comes first: a reader never finds the record without it.
  auto run = std::make_unique<Run_t>(std::make_unique<RunLock_t>(runs_, record.uuid));
  // id is NULL so SQLite picks the row number, ended is NULL, outcome is the literal 'started' and
  // shared is 0; the remaining 28 placeholders are bound below in column order.
  auto insert = database_->Prepare(std::string("INSERT INTO records (") + Columns +
                                   ") VALUES (NULL, ?, ?, NULL, 'started', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                                   " ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
  // Binds an optional number as an integer or as NULL, for the message number and the CRC.
  const auto optional = [&insert](int index, const std::optional<std::uint32_t>& number) {
    if (number) {
      insert.Bind(index, static_cast<std::int64_t>(*number));
    } else {
      insert.BindNull(index);
    }
  };
  insert.Bind(1, record.uuid).Bind(2, record.started).Bind(3, record.message);
  optional(4, record.messageId);
  insert.Bind(5, static_cast<std::int64_t>(record.verified))
      .Bind(6, record.station)
      .Bind(7, record.user)
      .Bind(8, record.programVersion)
      .Bind(9, record.update.file)
      .Bind(10, static_cast<std::int64_t>(record.update.size));
  optional(11, record.update.crc32);
  insert.Bind(12, record.update.device)
      .Bind(13, record.update.database)
      .Bind(14, record.update.cycle)
      .Bind(15, record.update.configuration)
      .Bind(16, record.update.script)
      .Bind(17, record.card.reader)
      .Bind(18, record.card.readerModel)
      .Bind(19, record.card.readerSerial)
      .Bind(20, record.card.device)
      .Bind(21, record.card.label)
      .Bind(22, record.card.uuid)
      .Bind(23, static_cast<std::int64_t>(record.card.capacity))
      .Bind(24, record.card.folder)
      .Bind(25, HIS_KindsText(record.kinds))
      .Bind(26, static_cast<std::int64_t>(record.bytes))
      .Bind(27, record.aircraft)
      .Bind(28, record.note);
  insert.Step();
  // Finish finds the row again by this number.
  record.id = database_->LastRowId();
  return run;
}

// Only what a run can change is rewritten: how it ended, what it wrote, and the card's label, UUID
// and capacity. Everything else stays as Begin wrote it.
void Store_t::Finish(const Record_t& record)
{
  auto update = database_->Prepare(
      "UPDATE records SET ended = ?, outcome = ?, message = ?, message_id = ?, verified = ?, kinds = ?, bytes = ?,"
      " card_label = ?, card_uuid = ?, card_capacity = ? WHERE id = ?");
  // An empty end is stamped with the current time.
  update.Bind(1, record.ended.empty() ? NowText() : record.ended)
      .Bind(2, HIS_OutcomeWord(record.outcome))
      .Bind(3, record.message);
  if (record.messageId) {
    update.Bind(4, static_cast<std::int64_t>(*record.messageId));
  } else {
    update.BindNull(4);
  }
  update.Bind(5, static_cast<std::int64_t>(record.verified))
      .Bind(6, HIS_KindsText(record.kinds))
      .Bind(7, static_cast<std::int64_t>(record.bytes))
      .Bind(8, record.card.label)
      .Bind(9, record.card.uuid)
      .Bind(10, static_cast<std::int64_t>(record.card.capacity))
      .Bind(11, record.id);
  update.Step();
  // No changed row means no record has this number, and nothing was written.
  if (database_->Changes() != 1) throw HistoryError_t(GLO_HERE, "record " + std::to_string(record.id) + " is gone");
}

void Store_t::Settle()
{
  // All uuids are gathered before any update, so the select has finished before the rows it read
  // are changed.
  auto started = database_->Prepare("SELECT uuid FROM records WHERE outcome = 'started'");
  std::vector<std::string> gone;
  while (started.Step())
    if (const std::string uuid = started.Text(0); !HIS_RunHeld(runs_, uuid)) gone.push_back(uuid);
  for (const auto& uuid : gone) {
    // The outcome test keeps a run that finished between the lock check and this update from being
    // marked interrupted.
    database_->Prepare("UPDATE records SET outcome = 'interrupted' WHERE uuid = ? AND outcome = 'started'")
        .Bind(1, uuid)
        .Step();
    HIS_ForgetRun(runs_, uuid);
  }
}

std::vector<Record_t> Store_t::List(const Filter_t& filter)
{
  Settle();
  // "WHERE 1" lets every condition below start with AND.
  std::string sql = std::string("SELECT ") + Columns + " FROM records WHERE 1";
  std::vector<std::string> values;
  // Adds a condition only for a non-empty value and pushes the value once per placeholder, so
  // values stays in placeholder order: the card filter adds two copies, the reader filter three.
  const auto where = [&](const char* condition, const std::string& value, int uses = 1) {
    if (value.empty()) return;
    sql += condition;
    for (int i = 0; i < uses; ++i) values.push_back(value);
  };
  where(" AND (card_label = ? OR card_uuid = ? COLLATE NOCASE)", filter.card, 2);
  // The reader by its id, its card's device, or its kernel name with or
  // without "/dev/"; a name is text, never a pattern.
  where(" AND (card_reader = ? OR card_device = ? OR instr(card_reader, '(' || replace(?, '/dev/', '') || ')') > 0)",
        filter.reader, 3);
  where(" AND aircraft = ? COLLATE NOCASE", filter.aircraft);
  where(" AND update_cycle = ?", filter.cycle);
  where(" AND outcome = ?", filter.outcome ? HIS_OutcomeWord(*filter.outcome) : "");
  where(" AND started >= ?", filter.since);
  // The texts are joined with blanks and the lowered filter sought in the lowered whole, so a
  // match can span two fields.
  if (!filter.text.empty()) {
    sql +=
        " AND instr(lower(uuid || ' ' || started || ' ' || outcome || ' ' || message || ' ' || station || ' ' ||"
        " user || ' ' || update_file || ' ' || update_device || ' ' || update_database || ' ' || update_cycle ||"
        " ' ' || update_configuration || ' ' || card_reader || ' ' || card_device || ' ' || card_label || ' ' ||"
        " card_uuid || ' ' || card_folder || ' ' || kinds || ' ' || aircraft || ' ' || note), lower(?)) > 0";
    values.push_back(filter.text);
  }
  sql += " ORDER BY started DESC, id DESC";
  if (filter.limit) sql += " LIMIT " + std::to_string(*filter.limit);
  auto query = database_->Prepare(sql);
  // Placeholders are numbered from 1 in the order their values were pushed.
  for (std::size_t i = 0; i < values.size(); ++i) query.Bind(static_cast<int>(i + 1), values[i]);
  std::vector<Record_t> records;
  while (query.Step()) records.push_back(RecordOf(query));
  return records;
}

std::optional<Record_t> Store_t::Find(const std::string& idOrUuid)
{
  Settle();
  // Only digits, at most 18 of them, are read as a store number, which always fits an int64, so
  // stoll cannot overflow; "42" finds row 42, and anything else, such as a UUID, is matched as a
  // UUID regardless of case.
  const bool number =
      !idOrUuid.empty() && idOrUuid.size() < 19 && idOrUuid.find_first_not_of("0123456789") == std::string::npos;
  auto query = database_->Prepare(std::string("SELECT ") + Columns + " FROM records WHERE " +
                                  (number ? "id = ?" : "uuid = ? COLLATE NOCASE"));
  if (number) {
    query.Bind(1, static_cast<std::int64_t>(std::stoll(idOrUuid)));
  } else {
    query.Bind(1, idOrUuid);
  }
  if (!query.Step()) return std::nullopt;
  return RecordOf(query);
}

std::optional<Record_t> Store_t::LastOfCard(const std::string& uuid)
{
  // An empty UUID returns at once, without settling.
  if (uuid.empty()) return std::nullopt;
  Settle();
  auto query = database_->Prepare(std::string("SELECT ") + Columns +
                                  " FROM records WHERE card_uuid = ? COLLATE NOCASE ORDER BY started DESC, id DESC"
                                  " LIMIT 1");
  query.Bind(1, uuid);
  if (!query.Step()) return std::nullopt;
  return RecordOf(query);
}

std::vector<Record_t> Store_t::Unshared()
{
  // Settling first lets records of dead runs come out as interrupted and be sent, while running
  // ones are left out; ordering by id gives insertion order.
  Settle();
  auto query = database_->Prepare(std::string("SELECT ") + Columns +
                                  " FROM records WHERE shared = 0 AND outcome <> 'started' ORDER BY id");
  std::vector<Record_t> records;
  while (query.Step()) records.push_back(RecordOf(query));
  return records;
}

void Store_t::MarkShared(const std::string& uuid)
{
  // A uuid matching no record changes nothing and raises nothing.
  database_->Prepare("UPDATE records SET shared = 1 WHERE uuid = ?").Bind(1, uuid).Step();
}

}  // namespace his
