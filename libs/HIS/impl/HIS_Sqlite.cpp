/*
 * Wraps the SQLite C API in two owning types. Database_t holds a connection and turns any
 * unexpected result code into HistoryError_t through Check. Statement_t holds a prepared statement
 * and a pointer back to its Database_t, so its binds and steps report errors the same way. A
 * caller opens a Database_t, then either runs plain SQL with Execute or gets a Statement_t from
 * Prepare. With a statement it binds parameters and calls Step until it returns false, reading the
 * columns of each row in between.
 */
#include "HIS_Sqlite.h"

#include <sqlite3.h>

#include "HIS_Exceptions.h"

namespace his {

void Database_t::Close_t::operator()(sqlite3* database) const noexcept
{
  ::sqlite3_close_v2(database);
}

void Statement_t::Finalize_t::operator()(sqlite3_stmt* statement) const noexcept
{
  ::sqlite3_finalize(statement);
}

Database_t::Database_t(const std::string& path)
{
  sqlite3* database = nullptr;
  const int code = ::sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // The handle is owned before the code is checked because SQLite can hand back a connection even
  // when opening fails. Once handle_ holds it, the throw below still closes it, and the error
  // message is read from it first.
  handle_.reset(database);
  if (code != SQLITE_OK)
    throw HistoryError_t(GLO_HERE, database != nullptr ? ::sqlite3_errmsg(database) : ::sqlite3_errstr(code), code);
  ::sqlite3_extended_result_codes(database, 0);
}

Database_t::~Database_t() = default;
Database_t::Database_t(Database_t&&) noexcept = default;
Database_t& Database_t::operator=(Database_t&&) noexcept = default;

void Database_t::Check(int code, int fine1, int fine2) const
{
  // fine2 defaults to -1, which no SQLite result uses, so one-argument calls accept only fine1.
  if (code == fine1 || code == fine2) return;
  throw HistoryError_t(GLO_HERE, ::sqlite3_errmsg(handle_.get()), code);
}

void Database_t::Execute(const char* sql)
{
  Check(::sqlite3_exec(handle_.get(), sql, nullptr, nullptr, nullptr), SQLITE_OK);
}

Statement_t Database_t::Prepare(std::string_view sql)
{
  sqlite3_stmt* statement = nullptr;
  Check(::sqlite3_prepare_v2(handle_.get(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr), SQLITE_OK);
  // The statement keeps this object's address, so the Database_t must outlive it and must not be
  // moved while it lives.
  return Statement_t(*this, statement);
}

std::int64_t Database_t::LastRowId() const noexcept
{
  return ::sqlite3_last_insert_rowid(handle_.get());
}

std::int64_t Database_t::Changes() const noexcept
{
  return ::sqlite3_changes(handle_.get());
}

Statement_t::Statement_t(const Database_t& database, sqlite3_stmt* statement) noexcept
    : database_(&database), handle_(statement)
{
}

Statement_t& Statement_t::Bind(int index, std::string_view text)
{
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end once the call returns.
  database_->Check(
      ::sqlite3_bind_text(handle_.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT),
      SQLITE_OK);
  return *this;
}

Statement_t& Statement_t::Bind(int index, std::int64_t number)
{
  database_->Check(::sqlite3_bind_int64(handle_.get(), index, number), SQLITE_OK);
  return *this;
}

Statement_t& Statement_t::BindNull(int index)
{
  database_->Check(::sqlite3_bind_null(handle_.get(), index), SQLITE_OK);
  return *this;
}

bool Statement_t::Step()
{
  const int code = ::sqlite3_step(handle_.get());
  database_->Check(code, SQLITE_ROW, SQLITE_DONE);
  return code == SQLITE_ROW;
}

std::string Statement_t::Text(int column) const
{
  const auto* text = ::sqlite3_column_text(handle_.get(), column);
  // A NULL column yields an empty string, the same as empty text, and IsNull tells the two apart.
  // The length is asked after the text so it counts the converted text, and bytes after an
  // embedded NUL are kept.
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<std::size_t>(::sqlite3_column_bytes(handle_.get(), column)));
}

std::int64_t Statement_t::Number(int column) const
{
  return ::sqlite3_column_int64(handle_.get(), column);
}

bool Statement_t::IsNull(int column) const
{
  return ::sqlite3_column_type(handle_.get(), column) == SQLITE_NULL;
}

bool HIS_IsDamaged(int code) noexcept
{
  return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

}  // namespace his
