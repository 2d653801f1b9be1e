// The folders of this program's own mounts. The parent folder's lock
// orders the making of a folder against the clearing away of old ones:
// making takes it shared, from mkdtemp until the new folder is locked;
// clearing takes it exclusive. A folder whose lock can be had then belongs
// to no live run.

#include "RDR_MountFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "GLO_Exception.h"
#include "RDR_CardReaders.h"
#include "WIN_Error.h"
#include "WIN_Retry.h"

namespace rdr {
namespace {

struct FolderClose_t {
  void operator()(DIR* folder) const noexcept { ::closedir(folder); }
};

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

win::Handle_t OpenParent()
{
  if (::mkdir(MountFolder_t::Parent, 0755) != 0 && errno != EEXIST) throw win::Error_t(GLO_HERE);
  win::Handle_t parent(::open(MountFolder_t::Parent, FolderFlags));
  if (!parent.IsValid()) throw win::Error_t(GLO_HERE);
  return parent;
}

void Lock(const win::Handle_t& folder, int how)
{
  if (win::WIN_Retry([&] { return ::flock(folder.Get(), how); }) != 0) throw win::Error_t(GLO_HERE);
}

// Removes every folder that no live run holds and nothing is mounted on;
// one that is not empty stays.
void ClearAway(const win::Handle_t& parent)
{
  Lock(parent, LOCK_EX);
  const std::unique_ptr<DIR, FolderClose_t> folder(::opendir(MountFolder_t::Parent));
  while (const dirent* entry = folder != nullptr ? ::readdir(folder.get()) : nullptr) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || entry->d_type != DT_DIR) continue;
    const win::Handle_t held(::openat(parent.Get(), name.c_str(), FolderFlags));
    if (!held.IsValid() || win::WIN_IsMountRoot(std::string(MountFolder_t::Parent) + "/" + name)) continue;
    if (::flock(held.Get(), LOCK_EX | LOCK_NB) == 0) ::unlinkat(parent.Get(), name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

MountFolder_t::MountFolder_t(const std::string& deviceName)
{
  const win::Handle_t parent = OpenParent();
  ClearAway(parent);
  // Held until this run's folder is locked; closing the parent lets go.
  Lock(parent, LOCK_SH);
  std::string path = std::string(Parent) + "/" + deviceName + "-XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) throw win::Error_t(GLO_HERE);
  win::Handle_t folder(::open(path.c_str(), FolderFlags));
  if (!folder.IsValid() || ::flock(folder.Get(), LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::rmdir(path.c_str());
    throw win::Error_t(GLO_HERE, static_cast<std::uint32_t>(error));
  }
  path_ = std::move(path);
  lock_ = std::move(folder);
}

MountFolder_t::~MountFolder_t()
{
  // Only the folder made, and only bare: a card still mounted on it (one
  // that was busy) keeps its folder until it is unmounted, and a later run
  // clears the folder away then.
  struct stat made = {};
  struct stat there = {};
  if (::fstat(lock_.Get(), &made) != 0 || ::lstat(path_.c_str(), &there) != 0) return;
  if (made.st_dev != there.st_dev || made.st_ino != there.st_ino) return;
  ::rmdir(path_.c_str());
}

}  // namespace rdr
