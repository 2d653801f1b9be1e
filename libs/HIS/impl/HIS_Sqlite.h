#pragma once
// The few parts of SQLite the history uses: a connection and its prepared
// statements, each owned, with every failure raised as HistoryError_t.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace his {

class Statement_t;

class Database_t {
 public:
  // Opens (making it where missing) the database file for reading and
  // writing. Raises HistoryError_t.
  explicit Database_t(const std::string& path);
  ~Database_t();
  Database_t(Database_t&&) noexcept;
  Database_t& operator=(Database_t&&) noexcept;

  // Runs statements that take no parameters and give no rows.
  void Execute(const char* sql);
  Statement_t Prepare(std::string_view sql);
  std::int64_t LastRowId() const noexcept;
  std::int64_t Changes() const noexcept;

  // Raises HistoryError_t for a result code other than those given as fine.
  void Check(int code, int fine1, int fine2 = -1) const;

 private:
  struct Close_t {
    void operator()(sqlite3* database) const noexcept;
  };
  std::unique_ptr<sqlite3, Close_t> handle_;
};

class Statement_t {
 public:
  Statement_t(const Database_t& database, sqlite3_stmt* statement) noexcept;

  // Binds the parameter at index (from 1); an empty optional binds NULL.
  Statement_t& Bind(int index, std::string_view text);
  Statement_t& Bind(int index, std::int64_t number);
  Statement_t& BindNull(int index);
  // Moves to the next row; false after the last.
  bool Step();
  // The columns of the current row, from 0.
  std::string Text(int column) const;
  std::int64_t Number(int column) const;
  bool IsNull(int column) const;

 private:
  struct Finalize_t {
    void operator()(sqlite3_stmt* statement) const noexcept;
  };
  const Database_t* database_;
  std::unique_ptr<sqlite3_stmt, Finalize_t> handle_;
};

// Whether the result code says the file is no database or a damaged one.
bool HIS_IsDamaged(int code) noexcept;

}  // namespace his
