/*
 * Starts a private dbus-daemon for a test, listening on an abstract Unix socket with a policy that
 * lets anyone own names, send messages and eavesdrop. The constructor writes the config into the
 * given folder, spawns the daemon with its output captured in a file, and reads back the address
 * it prints. If the daemon cannot start, why_ holds the reason. Stop kills and reaps the daemon,
 * and the destructor calls it.
 */
#include "PrivateBus.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "Programs.h"

namespace vtest {

PrivateBus::PrivateBus(const TempFolder& folder)
{
  using namespace std::chrono_literals;
  // The pid and this counter keep socket names apart across processes and buses: the second bus in
  // pid 4242 gets "...-4242-2".
  static std::atomic<int> buses{0};
  const std::string config = (folder / "bus.conf").string();
  WriteFile(config, "<busconfig><listen>unix:abstract=velmora-test-" + std::to_string(::getpid()) + "-" +
                        std::to_string(++buses) +
                        "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                        "<allow own=\"*\"/><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                        "<allow eavesdrop=\"true\"/></policy></busconfig>");
  const std::string output = (folder / "bus.out").string();
  pid_ = Spawn({"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config, "--print-address"}, output);
  if (pid_ < 0) {
    why_ = "dbus-daemon cannot start here";
    return;
  }
  // It prints the address once it listens.
  for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
    const std::string printed = ReadFile(output);
    // Waiting for the newline keeps a partly written address from being taken.
    if (!printed.empty() && printed.back() == '\n') {
      address_ = printed.substr(0, printed.find('\n'));
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
  why_ = "dbus-daemon did not start: " + ReadFile(output);
}

PrivateBus::~PrivateBus()
{
  Stop();
}

void PrivateBus::Stop()
{
  if (pid_ <= 0) return;
  ::kill(static_cast<pid_t>(pid_), SIGKILL);
  int status = 0;
  // Retries only while the wait is interrupted by a signal.
  while (::waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace vtest
