/*
 * Reads and rewrites a settings file of the hive format and finds where the user's and the
 * machine's files lie. Read opens the file through WIN_OpenOwnFile, reads it in chunks no larger
 * than MaxBytes in total and hands the text to Hive_t::Parse. Update serializes changes: it takes
 * an exclusive flock on a sibling ".lock" file, reads the hive, lets the caller change it, then
 * writes a temporary file beside the target, syncs it, renames it over the target and syncs the
 * folder.
 */
#include "WIN_HiveFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GLO_Text.h"
#include "WIN_Handle.h"
#include "WIN_OwnFile.h"
#include "WIN_RegException.h"
#include "WIN_Retry.h"

namespace win {
namespace {

std::string SystemName(const std::u16string& path)
{
  return glo::GLO_FileNameToNarrow(path);
}

std::u16string WidePath(const std::string& path)
{
  return glo::GLO_FileNameToWide(path);
}

// Examples: "/a/b" gives "/a", "/a" gives "/" (a slash at 0 keeps one character), and "a" gives
// ".".
std::string Folder(const std::string& path)
{
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// Creates the folder and the folders above it that are missing.
bool MakeFolders(const std::string& folder)
{
  struct stat status;
  if (::stat(folder.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  if (errno != ENOENT) return false;
  // The recursion ends at "/" or ".", which are their own Folder; parents are made before the
  // child.
  if (folder != Folder(folder) && !MakeFolders(Folder(folder))) return false;
  // EEXIST counts as success, as another process may make the folder between the stat and the
  // mkdir.
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const std::string& bytes)
{
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = WIN_Retry([&] { return ::write(fd, bytes.data() + done, bytes.size() - done); });
    // A short write moves done forward and the loop writes the rest.
    if (wrote < 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// The file a link at the path leads to, so that a write replaces the file
// the user linked there and keeps the link; else the path itself, a
// dangling link included.
std::string WriteTarget(const std::string& path)
{
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
  // realpath resolves the whole chain of links; when it fails (a dangling link) the path itself is
  // written.
  const std::unique_ptr<char, decltype(&std::free)> target(::realpath(path.c_str(), nullptr), &std::free);
  return target ? std::string(target.get()) : path;
}

std::string Home()
{
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) return user->pw_dir;
  return "/";
}

}  // namespace

Hive_t HiveFile_t::Read() const
{
  OwnFile_t own = WIN_OpenOwnFile(SystemName(path_));
  if (own.damaged) throw RegError_t(GLO_HERE, path_, EBADMSG);
  if (!own.file.IsValid()) {
    // A missing file reads as an empty hive, so a first Update starts from nothing.
    if (own.error == ENOENT) return {};
    throw RegError_t(GLO_HERE, path_, static_cast<std::uint32_t>(own.error));
  }
  // The limit holds for what is read, not for the size the file reports: a
  // file may grow while it is read, and some report none (those of /proc).
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = WIN_Retry([&] { return ::read(own.file.Get(), buffer, sizeof buffer); });
    if (got < 0) throw RegError_t(GLO_HERE, path_, static_cast<std::uint32_t>(errno));
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // The check runs after each chunk, so up to MaxBytes plus one buffer is held before the throw.
    if (text.size() > MaxBytes) throw RegError_t(GLO_HERE, path_, EBADMSG);
  }
  return Hive_t::Parse(text, path_);
}

void HiveFile_t::Update(const std::function<bool(Hive_t&)>& change, const std::u16string& failureName) const
{
  const std::string path = SystemName(path_);
  auto fail = [&failureName]() { throw RegError_t(GLO_HERE, failureName, static_cast<std::uint32_t>(errno)); };
  if (!MakeFolders(Folder(path))) fail();
  // The lock is on a separate file because the rename gives the hive a new inode; a lock on the
  // hive itself would guard only the old one. The flock is held for the rest of the call.
  Handle_t lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock.IsValid()) fail();
  if (WIN_Retry([&] { return ::flock(lock.Get(), LOCK_EX); }) != 0) fail();

  Hive_t hive = Read();
  // A change that returns false writes nothing and makes no temporary file.
  if (!change(hive)) return;

  const std::string target = WriteTarget(path);
  // The temporary name is the target plus ".XXXXXX", so it lies in the same folder and the rename
  // stays on one file system.
  std::vector<char> temporary(target.begin(), target.end());
  for (char c : std::string(".XXXXXX")) temporary.push_back(c);
  temporary.push_back('\0');
  Handle_t file(::mkstemp(temporary.data()));
  if (!file.IsValid()) fail();
  if (!WriteAll(file.Get(), hive.Serialize()) || ::fsync(file.Get()) != 0 ||
      ::rename(temporary.data(), target.c_str()) != 0) {
    // errno is saved because unlink may overwrite it before fail reads it.
    const int error = errno;
    ::unlink(temporary.data());
    errno = error;
    fail();
  }
  // The rename itself becomes durable with the folder.
  Handle_t folder(::open(Folder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.IsValid()) ::fsync(folder.Get());
}

std::u16string WIN_UserHivePath()
{
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as is an unset one.
  std::string folder = config != nullptr && *config == '/' ? config : Home() + "/.config";
  return WidePath(folder + "/Telvan/user.reg");
}

std::u16string WIN_MachineHivePath()
{
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  // Only the first entry counts: "/opt/xdg:/etc/xdg" gives "/opt/xdg"; an empty or relative one
  // falls back to /etc/xdg.
  std::string first = dirs != nullptr ? std::string(dirs).substr(0, std::string(dirs).find(':')) : std::string();
  if (first.empty() || first.front() != '/') first = "/etc/xdg";
  return WidePath(first + "/Telvan/system.reg");
}

}  // namespace win
