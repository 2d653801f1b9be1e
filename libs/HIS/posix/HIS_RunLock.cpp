/*
 * Marks a run as live with an exclusively locked file named after its uuid. RunLock_t creates and
 * locks that file for the object's life. HIS_RunHeld lets another process test whether the lock is
 * still held, and HIS_ForgetRun removes a file left behind.
 */
#include "HIS_RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "HIS_Exceptions.h"

namespace his {
namespace {

std::string LockPath(const std::string& folder, const std::string& uuid)
{
  return folder + "/" + uuid + ".lock";
}

}  // namespace

RunLock_t::RunLock_t(const std::string& folder, const std::string& uuid) : path_(LockPath(folder, uuid))
{
  // Only the last folder is made, with mode 0700, so its parents must already exist.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw HistoryError_t(GLO_HERE, std::strerror(errno));
  file_ = win::Handle_t(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file_.IsValid()) throw HistoryError_t(GLO_HERE, path_ + ": " + std::strerror(errno));
  // A non-blocking exclusive lock fails at once if another descriptor holds it. Throwing here
  // skips the destructor, so that holder's file is not unlinked.
  if (::flock(file_.Get(), LOCK_EX | LOCK_NB) != 0) throw HistoryError_t(GLO_HERE, path_ + ": " + std::strerror(errno));
}

RunLock_t::~RunLock_t()
{
  ::unlink(path_.c_str());
}

bool HIS_RunHeld(const std::string& folder, const std::string& uuid)
{
  const win::Handle_t file(::open(LockPath(folder, uuid).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  // A missing lock file means no live run.
  if (!file.IsValid()) return false;
  // Taken here, it was held by nobody; the lock goes with the descriptor.
  return ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

void HIS_ForgetRun(const std::string& folder, const std::string& uuid) noexcept
{
  ::unlink(LockPath(folder, uuid).c_str());
}

}  // namespace his
