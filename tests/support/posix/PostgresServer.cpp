/*
 * Runs a throwaway PostgreSQL server for a test, with its data and its Unix socket inside the
 * fixture's temporary folder. The constructor finds the newest installed server programs, runs
 * initdb on the data folder and then calls Start. Any failed step stores a reason in why_ and
 * returns early, leaving the server stopped. When the process runs as root, each server program
 * runs as "nobody", because the PostgreSQL server programs do not run as root. Start and Stop can
 * bring the server up and down again, and the destructor stops it.
 */
#include "PostgresServer.h"

#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace vtest {
namespace {

// The folder of the server's programs of the newest version installed.
std::filesystem::path ServerPrograms()
{
  // best starts empty and keeps the lexically greatest folder that holds bin/initdb, so
  // "/usr/lib/postgresql/16" wins over ".../15". If the base folder is missing, the error code
  // ends the loop at once and the result is an empty path.
  std::filesystem::path best;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ignored))
    if (std::filesystem::exists(entry.path() / "bin/initdb") && entry.path() > best) best = entry.path() / "bin";
  return best;
}

// Runs the program as the user (none: as this process is) and waits for
// it; its exit status, or -1.
int RunAs(const passwd* user, const std::vector<std::string>& arguments, bool wait, int* pid = nullptr)
{
  // In the child, the group is set before the user because after setuid the gid can no longer be
  // changed. The exit codes 126, 125 and 127 mark a failed switch, a failed redirect and a failed
  // execv. When wait is false, pid must point somewhere: the child is left unreaped for the caller
  // to wait on.
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (user != nullptr && (::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0)) ::_exit(126);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Quiet: a failure shows in what the test sees.
    if (::freopen("/dev/null", "w", stdout) == nullptr || ::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(125);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (!wait) {
    *pid = child;
    return 0;
  }
  int status = 0;
  // A child killed by a signal also gives -1.
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

const passwd* Unprivileged()
{
  // Returns null when the process is not root, which means run as this process. If getpwnam finds
  // no "nobody", it also returns null.
  return ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
}

}  // namespace

// data_ is built from folder_, so folder_ must be declared before data_.
PostgresServer::PostgresServer() : data_(folder_.Path() / "data")
{
  const std::filesystem::path programs = ServerPrograms();
  if (programs.empty()) {
    why_ = "the PostgreSQL server is not installed (scripts/setup.sh installs it)";
    return;
  }
  const passwd* user = Unprivileged();
  // The folder is given to the unprivileged user so that initdb, running as that user, can create
  // data_ inside it.
  if (user != nullptr && ::chown(folder_.Path().c_str(), user->pw_uid, user->pw_gid) != 0) {
    why_ = "the server's folder cannot be given to nobody";
    return;
  }
  if (RunAs(user,
            {(programs / "initdb").string(), "-D", data_.string(), "-A", "trust", "-U", "velmora", "--no-sync", "-E",
             "UTF8", "--locale=C"},
            true) != 0) {
    why_ = "initdb failed in " + folder_.Path().string();
    return;
  }
  Start();
}

PostgresServer::~PostgresServer()
{
  Stop();
}

std::string PostgresServer::Connection() const
{
  // A host that is a folder path makes the client use the Unix socket there, and port 5432 matches
  // the socket name that Start waits for.
  return "host=" + folder_.Path().string() + " port=5432 user=velmora dbname=postgres";
}

std::string PostgresServer::ConnectionAs(const std::string& role)
{
  const std::filesystem::path programs = ServerPrograms();
  // The psql result is ignored, so a role that already exists still yields a connection string.
  RunAs(Unprivileged(),
        {(programs / "psql").string(), "-q", "-h", folder_.Path().string(), "-U", "velmora", "-d", "postgres", "-c",
         "CREATE ROLE " + role + " LOGIN; REVOKE CREATE ON SCHEMA public FROM PUBLIC"},
        true);
  return "host=" + folder_.Path().string() + " port=5432 user=" + role + " dbname=postgres";
}

void PostgresServer::Stop()
{
  // SIGINT asks the server for a fast shutdown. Resetting pid_ makes a second call do nothing.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGINT);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool PostgresServer::Start()
{
  if (pid_ > 0) return true;
  const std::filesystem::path programs = ServerPrograms();
  int pid = -1;
  // The server listens on no TCP address, only on the socket under -k, and -F turns off fsync.
  RunAs(Unprivileged(),
        {(programs / "postgres").string(), "-D", data_.string(), "-k", folder_.Path().string(), "-c",
         "listen_addresses=", "-p", "5432", "-F"},
        false, &pid);
  const std::filesystem::path socket = folder_.Path() / ".s.PGSQL.5432";
  // Polls at most 300 times, 50 ms apart, which is about 15 s. Both the socket file and a zero
  // exit from pg_isready are needed. A server that exits early is caught by the WNOHANG wait and
  // ends the loop.
  for (int tries = 0; tries < 300; ++tries) {
    if (std::filesystem::exists(socket) &&
        RunAs(nullptr, {(programs / "pg_isready").string(), "-q", "-h", folder_.Path().string()}, true) == 0) {
      // pid_ is set only once the server answers, so a failed start leaves Stop with nothing to
      // do.
      pid_ = pid;
      return true;
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  why_ = "the PostgreSQL server did not start in " + folder_.Path().string();
  return false;
}

}  // namespace vtest
