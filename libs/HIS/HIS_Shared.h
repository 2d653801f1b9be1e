#pragma once
// The history that stations share: a PostgreSQL server, reached through
// libpq with a connection string or URI, to which each finished record is
// sent after the station's own store has it, keyed by its UUID so that
// sending it twice never makes two rows. Passwords come from libpq's own
// files (~/.pgpass, the service file), never from the connection string.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "GLO_NonCopyable.h"
#include "HIS_Record.h"
#include "HIS_Store.h"

namespace his {

class SharedHistory_t : public glo::NonCopyable_t {
 public:
  // How long connecting, and each statement, may take.
  static constexpr std::chrono::seconds Timeout{5};

  // The connection string the user set: VELMORA_SHARED_HISTORY where it is
  // set (even empty, which shares nothing), else the setting given.
  static std::string ConnectionOf(const std::string& setting);

  // Connects, and makes the shared schema where it is missing, under an
  // advisory lock so that two stations never make it at once. Raises
  // HistoryError_t: a connection string that carries a password, a server
  // that is down, refuses or times out, a role that may not make the
  // schema; each with a plain reason.
  explicit SharedHistory_t(const std::string& connection);
  ~SharedHistory_t();

  // Sends the record; one sent before stays as it is.
  void Send(const Record_t& record);
  // Every station's records, newest first.
  std::vector<Record_t> List(const Filter_t& filter);

 private:
  struct Connection_t;
  std::unique_ptr<Connection_t> connection_;
};

// Sends the finished records of the store that have not gone yet, oldest
// first, and marks each sent; returns how many went. Raises HistoryError_t
// at the first that cannot go: those after it wait for the next time.
std::size_t HIS_SendWaiting(Store_t& store, SharedHistory_t& shared);

}  // namespace his
