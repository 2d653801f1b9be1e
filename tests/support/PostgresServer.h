#pragma once
// A PostgreSQL server of a test's own: a cluster made by initdb in a fresh
// folder, run as an unprivileged user (nobody, when the test runs as root),
// reached only through its socket in that folder, with no TCP port. It can
// be stopped and started again, as a server that goes down and comes back.
// A machine without the server's programs, or that cannot run them, leaves
// it not running, with the reason (Why), for VTEST_UNAVAILABLE.

#include <filesystem>
#include <string>

#include "TempFolder.h"

namespace vtest {

class PostgresServer {
 public:
  PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;
  ~PostgresServer();

  bool Running() const noexcept { return pid_ > 0; }
  const std::string& Why() const noexcept { return why_; }
  // A libpq connection string for the server's superuser and database.
  std::string Connection() const;
  // The same for a role of the given name, made here without the right to
  // create anything in the database.
  std::string ConnectionAs(const std::string& role);

  // Stops the server (fast shutdown) and waits for it; starts it again.
  void Stop();
  bool Start();

 private:
  TempFolder folder_;
  std::filesystem::path data_;
  std::string why_;
  int pid_ = -1;
};

}  // namespace vtest
