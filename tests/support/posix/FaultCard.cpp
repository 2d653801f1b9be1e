/*
 * Runs the velmora-faultcard daemon as a child and mounts its card in a fresh temporary folder,
 * which holds the backing folder, the mount point and the daemon's log side by side. The
 * constructor turns the options into the daemon's command line, then polls the mount table until
 * the card shows up, the daemon ends, or 10 s pass. Live, Reaped and Unmount work from the
 * daemon's process id and the mount table. Only the process that built the card unmounts it or
 * removes its folder.
 */
#include "FaultCard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "GLO_Text.h"
#include "Programs.h"
#include "TempFolder.h"

namespace vtest {
namespace {

// These are the names --fail-with takes. None gives an empty string, but the constructor passes a
// name only when a fault is set.
const char* FaultName(CardFault fault)
{
  switch (fault) {
    case CardFault::NoSpace:
      return "ENOSPC";
    case CardFault::IoError:
      return "EIO";
    case CardFault::ReadOnly:
      return "EROFS";
    case CardFault::NotPermitted:
      return "EPERM";
    case CardFault::Vanish:
      return "vanish";
    case CardFault::None:
      break;
  }
  return "";
}

// A field of the mount table without its octal escapes ("\040" a space).
std::string Unescaped(const std::string& field)
{
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // find_first_not_of gives the first non-octal character after the backslash, and it must come
    // at least four places on, or never. "\040" gives 0*64 + 4*8 + 0 = 32, a space.
    const bool escape = field[i] == '\\' && i + 3 < field.size() && field.find_first_not_of("01234567", i + 1) >= i + 4;
    if (escape) {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

bool OnPath(const std::string& program)
{
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// The daemon's complaint on one line.
std::string OneLine(std::string text)
{
  while (!text.empty() && text.back() == '\n') text.pop_back();
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

std::string FirstLine(const std::string& text)
{
  return text.substr(0, text.find('\n'));
}

}  // namespace

FaultCard::FaultCard(const FaultCardOptions& options) : owner_(::getpid())
{
  const std::string program = VTEST_FAULTCARD_PROGRAM;
  struct stat device;
  if (::access(program.c_str(), X_OK) != 0) {
    why_ = program + " is not built";
    return;
  }
  if (::stat("/dev/fuse", &device) != 0 || !S_ISCHR(device.st_mode)) {
    why_ = "/dev/fuse is missing here";
    return;
  }
  // As root, libfuse mounts without fusermount3; otherwise the program must be found on PATH.
  if (::geteuid() != 0 && !OnPath("fusermount3")) {
    why_ = "fusermount3 is not installed";
    return;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-faultcard-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    why_ = std::string("no temporary folder: ") + std::strerror(errno);
    return;
  }
  // As the mount table names it, without links on the way.
  folder_ = std::filesystem::canonical(pattern);
  backing_ = folder_ / "backing";
  root_ = folder_ / "card";
  log_ = folder_ / "daemon.log";
  std::filesystem::create_directory(backing_);
  std::filesystem::create_directory(root_);

  std::vector<std::string> arguments = {program,
                                        "--backing",
                                        backing_.string(),
                                        "--unit",
                                        std::to_string(options.unit),
                                        "--capacity",
                                        std::to_string(options.capacity)};
  if (options.rate != 0) arguments.insert(arguments.end(), {"--rate", std::to_string(options.rate)});
  if (options.readRate != 0) arguments.insert(arguments.end(), {"--read-rate", std::to_string(options.readRate)});
  if (options.renameDelay != 0)
    arguments.insert(arguments.end(), {"--rename-delay", std::to_string(options.renameDelay)});
  if (options.counterfeitAfter != 0)
    arguments.insert(arguments.end(), {"--counterfeit", std::to_string(options.counterfeitAfter)});
  if (!options.writebackCache) arguments.insert(arguments.end(), {"--writeback-cache", "no"});
  if (options.directIo) arguments.insert(arguments.end(), {"--direct-io", "yes"});
  if (options.fault != CardFault::None)
    arguments.insert(arguments.end(),
                     {"--fail-after", std::to_string(options.failAfter), "--fail-with", FaultName(options.fault)});
  if (options.failOnce) arguments.insert(arguments.end(), {"--fail-once", "yes"});
  arguments.push_back(root_.string());
  daemon_ = Spawn(arguments, log_.string());
  if (daemon_ < 0) {
    why_ = "velmora-faultcard cannot be started: " + std::string(std::strerror(errno));
    return;
  }
  // The card is looked for every 10 ms, up to 1000 times, until it is in the mount table or the
  // daemon has ended.
  for (int waited = 0; waited < 10000; waited += 10) {
    if (Live()) {
      mounted_ = true;
      return;
    }
    int status = 0;
    if (::waitpid(static_cast<pid_t>(daemon_), &status, WNOHANG) == daemon_) {
      daemon_ = -1;
      const std::string complaint = Log();
      // Exit status 2 is the daemon's answer to settings it cannot parse. The folder is removed
      // and the complaint's first line, its message, is thrown, so bad options come back as an
      // exception rather than as a reason in why_.
      if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        throw std::invalid_argument(FirstLine(complaint));
      }
      why_ = "the fault card cannot be mounted here: " + OneLine(complaint);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  why_ = "the fault card was not mounted within 10 s";
  // Unmount also ends a daemon still running.
  Unmount();
}

FaultCard::~FaultCard()
{
  // A child forked by a death test leaves its parent's card alone.
  if (owner_ != ::getpid()) return;
  Unmount();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

std::u16string FaultCard::Wide() const
{
  return glo::GLO_ToWide(root_.string(), glo::CodePageUtf8);
}

bool FaultCard::Live() const
{
  if (root_.empty()) return false;
  std::ifstream table("/proc/self/mountinfo");
  for (std::string line; std::getline(table, line);) {
    // "ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS ... - TYPE SOURCE ..."
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    fields >> id >> parent >> device >> root >> mountPoint;
    const std::size_t dash = line.find(" - ");
    // The mount point is unescaped before it is compared with root_, which is canonical. The 23
    // characters after " - " must be the type with its trailing space, so a longer type name does
    // not match.
    if (Unescaped(mountPoint) == root_.string() && dash != std::string::npos &&
        line.compare(dash + 3, 23, "fuse.velmora-faultcard ") == 0)
      return true;
  }
  return false;
}

bool FaultCard::Reaped(int milliseconds)
{
  // The check repeats every 10 ms until the daemon is reaped or the time is up; 0 gives one check
  // with no sleep. Once reaped, daemon_ is -1, so a later call returns true at once.
  for (int waited = 0; daemon_ > 0; waited += 10) {
    int status = 0;
    const pid_t ended = ::waitpid(static_cast<pid_t>(daemon_), &status, WNOHANG);
    // ECHILD: reaped by someone else, or children are not kept for waiting.
    if (ended == daemon_ || (ended < 0 && errno == ECHILD)) daemon_ = -1;
    if (daemon_ < 0 || waited >= milliseconds) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return daemon_ < 0;
}

bool FaultCard::WaitGone()
{
  return Reaped(10000) && !Live();
}

bool FaultCard::Unmount()
{
  if (owner_ != ::getpid()) return false;
  const std::string root = root_.string();
  // Unmounted, the daemon ends by itself. Detached while busy, it would
  // serve the files still open, so it is ended; so is one that hangs.
  bool detached = false;
  // A plain unmount comes first; only if it fails is the lazy one used, and then the daemon is not
  // waited for.
  if (Live() && !Run({"fusermount3", "-u", "--", root})) detached = Run({"fusermount3", "-u", "-z", "--", root});
  // The daemon gets 5 s to end by itself, then 2 s after SIGTERM, then 10 s after SIGKILL.
  if (!Reaped(detached ? 0 : 5000)) {
    ::kill(static_cast<pid_t>(daemon_), SIGTERM);
    if (!Reaped(2000)) {
      ::kill(static_cast<pid_t>(daemon_), SIGKILL);
      Reaped(10000);
    }
  }
  // A daemon ended by a signal may leave its mount behind.
  if (Live()) Run({"fusermount3", "-u", "-z", "--", root});
  mounted_ = false;
  // True once the card is out of the mount table, whether or not the daemon was reaped.
  return !Live();
}

std::string FaultCard::Log() const
{
  // Empty when the constructor stopped before it named the log.
  return log_.empty() ? std::string() : ReadFile(log_);
}

}  // namespace vtest
