#include "WIN_ConfinedFolder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "GLO_Exception.h"
#include "GLO_Text.h"
#include "WIN_Error.h"
#include "WIN_FileSystem.h"
#include "WIN_MountRoot.h"
#include "WIN_PathAt.h"
#include "WIN_Retry.h"

namespace win {

struct ConfinedFolder_t::Held_t {
  std::string root;  // the system path, without a trailing separator
  Handle_t folder;
  dev_t device = 0;
  ino_t inode = 0;
  // The folders below reached so far, by their paths relative to the root:
  // a card's thousands of files in a few folders cost one walk per folder.
  mutable std::mutex foldersLock;
  mutable std::map<std::string, std::shared_ptr<const Handle_t>> folders;
};

namespace {

std::mutex confinementsLock;
std::vector<std::shared_ptr<const ConfinedFolder_t::Held_t>> confinements;

// The confinement whose folder holds the path, with the rest of the path
// below it; none for a path outside every confined folder.
std::shared_ptr<const ConfinedFolder_t::Held_t> Find(const std::string& path, std::string& relative)
{
  const std::lock_guard<std::mutex> guard(confinementsLock);
  std::shared_ptr<const ConfinedFolder_t::Held_t> found;
  for (const auto& held : confinements) {
    const std::string& root = held->root;
    const bool below = path.compare(0, root.size(), root) == 0 &&
                       (path.size() == root.size() || path[root.size()] == '/' || root == "/");
    if (below && (found == nullptr || root.size() > found->root.size())) found = held;
  }
  if (found != nullptr) {
    std::size_t start = std::min(path.size(), found->root.size());
    while (start < path.size() && path[start] == '/') ++start;
    std::size_t end = path.size();
    while (end > start && path[end - 1] == '/') --end;
    relative.assign(path, start, end - start);
  }
  return found;
}

// Whether the root path still leads to the folder held; errno is set when
// it does not.
bool Present(const ConfinedFolder_t::Held_t& held) noexcept
{
  // Which folder the path leads to is all that is asked: the numbers a
  // file system keeps do not need a fresh look at the card (on a card
  // served through FUSE, every fresh look is a round trip).
  struct statx status;
  if (::statx(AT_FDCWD, held.root.c_str(), AT_STATX_DONT_SYNC, STATX_INO, &status) != 0) return false;
  if (makedev(status.stx_dev_major, status.stx_dev_minor) == held.device && status.stx_ino == held.inode) return true;
  errno = ENODEV;
  return false;
}

std::atomic<bool> kernelResolves{true};

int OpenBeneath(int folder, const std::string& relative, int flags, unsigned mode) noexcept
{
  const std::string name = relative.empty() ? "." : relative;
  if (kernelResolves.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV;
    for (int attempt = 0; attempt < 8; ++attempt) {
      const long fd = WIN_Retry([&] { return ::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how); });
      if (fd >= 0) return static_cast<int>(fd);
      // A rename elsewhere on the volume while the path was walked.
      if (errno == EAGAIN) continue;
      if (errno != ENOSYS) return -1;
      kernelResolves.store(false, std::memory_order_relaxed);
      break;
    }
  }
  return WIN_OpenBeneathByWalk(folder, relative, flags, mode);
}

// The folder below the confined one, held open from its first use; null
// with errno set when it cannot be reached.
std::shared_ptr<const Handle_t> HeldFolder(const ConfinedFolder_t::Held_t& held, const std::string& relative) noexcept
{
  try {
    {
      const std::lock_guard<std::mutex> guard(held.foldersLock);
      if (const auto found = held.folders.find(relative); found != held.folders.end()) return found->second;
    }
    auto folder = std::make_shared<const Handle_t>(OpenBeneath(held.folder.Get(), relative, O_PATH | O_DIRECTORY, 0));
    if (!folder->IsValid()) return nullptr;
    const std::lock_guard<std::mutex> guard(held.foldersLock);
    return held.folders.emplace(relative, std::move(folder)).first->second;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return nullptr;
  }
}

}  // namespace

int WIN_OpenBeneathByWalk(int folder, const std::string& relative, int flags, unsigned mode) noexcept
{
  struct stat status;
  if (::fstat(folder, &status) != 0) return -1;
  const dev_t device = status.st_dev;
  std::vector<std::string> components;
  for (std::size_t start = 0; start <= relative.size();) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string component = relative.substr(start, end - start);
    if (component == "..") {
      errno = EXDEV;
      return -1;
    }
    if (!component.empty() && component != ".") components.push_back(component);
    start = end + 1;
  }
  Handle_t current(::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!current.IsValid()) return -1;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    if (::fstatat(current.Get(), components[i].c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (S_ISLNK(status.st_mode)) {
      errno = ELOOP;
      return -1;
    }
    Handle_t next(::openat(current.Get(), components[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.IsValid()) return -1;
    if (::fstat(next.Get(), &status) != 0) return -1;
    if (status.st_dev != device) {
      errno = EXDEV;
      return -1;
    }
    current = std::move(next);
  }
  const char* last = components.empty() ? "." : components.back().c_str();
  Handle_t file(::openat(current.Get(), last, flags | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!file.IsValid()) return -1;
  if (::fstat(file.Get(), &status) != 0) return -1;
  if (status.st_dev != device) {
    errno = EXDEV;
    return -1;
  }
  return file.Release();
}

int WIN_OpenPath(const std::string& path, int flags, unsigned mode) noexcept
{
  std::string relative;
  const auto held = Find(path, relative);
  if (held == nullptr) return ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (!Present(*held)) return -1;
  // In the folder held, by its last name alone: a walk down from the root
  // asks a card served through FUSE again about every folder on the way.
  const auto slash = relative.rfind('/');
  if (slash == std::string::npos) return OpenBeneath(held->folder.Get(), relative, flags, mode);
  const auto folder = HeldFolder(*held, relative.substr(0, slash));
  if (folder == nullptr) return -1;
  return OpenBeneath(folder->Get(), relative.substr(slash + 1), flags, mode);
}

bool WIN_IsStillPresent(const std::u16string& path) noexcept
{
  std::string relative;
  const auto held = Find(WIN_SystemPath(path), relative);
  return held == nullptr || Present(*held);
}

bool WIN_PathAt(const std::string& path, PathAt_t& at) noexcept
{
  std::string relative;
  const auto held = Find(path, relative);
  if (held == nullptr) {
    at.folder = AT_FDCWD;
    at.name = path;
    return true;
  }
  if (!Present(*held)) return false;
  const auto slash = relative.rfind('/');
  at.name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  if (at.name.empty()) at.name = ".";
  // The folder's own parent lies outside it.
  if (at.name == ".." || (at.name == "." && !relative.empty())) {
    errno = EXDEV;
    return false;
  }
  at.held = HeldFolder(*held, slash == std::string::npos ? "" : relative.substr(0, slash));
  if (at.held == nullptr) return false;
  at.folder = at.held->Get();
  return true;
}

void WIN_ForgetFolders(const std::string& path) noexcept
{
  std::string relative;
  const auto held = Find(path, relative);
  if (held == nullptr) return;
  const std::lock_guard<std::mutex> guard(held->foldersLock);
  std::erase_if(held->folders, [&relative](const auto& folder) {
    const std::string& name = folder.first;
    return relative.empty() || (name.compare(0, relative.size(), relative) == 0 &&
                                (name.size() == relative.size() || name[relative.size()] == '/'));
  });
}

ConfinedFolder_t::ConfinedFolder_t(const std::u16string& path) : path_(path)
{
  auto held = std::make_shared<Held_t>();
  held->root = WIN_SystemPathWithoutTrailingSeparator(path);
  held->folder.Reset(::open(held->root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!held->folder.IsValid()) throw FileError_t(GLO_HERE, path);
  struct stat status;
  if (::fstat(held->folder.Get(), &status) != 0) throw FileError_t(GLO_HERE, path);
  held->device = status.st_dev;
  held->inode = status.st_ino;
  const std::lock_guard<std::mutex> guard(confinementsLock);
  confinements.push_back(held);
  held_ = std::move(held);
}

ConfinedFolder_t::~ConfinedFolder_t()
{
  const std::lock_guard<std::mutex> guard(confinementsLock);
  std::erase(confinements, held_);
}

bool ConfinedFolder_t::Lock()
{
  if (WIN_Retry([this] { return ::flock(held_->folder.Get(), LOCK_EX | LOCK_NB); }) == 0) return true;
  if (errno == EWOULDBLOCK) return false;
  throw FileError_t(GLO_HERE, path_);
}

void ConfinedFolder_t::CheckPresent() const
{
  if (!Present(*held_)) throw CardRemoved_t(GLO_HERE, path_, static_cast<std::uint32_t>(errno));
}

void ConfinedFolder_t::CheckFolders() const
{
  CheckPresent();
  std::vector<std::pair<std::string, std::shared_ptr<const Handle_t>>> folders;
  {
    const std::lock_guard<std::mutex> guard(held_->foldersLock);
    folders.assign(held_->folders.begin(), held_->folders.end());
  }
  for (const auto& [relative, folder] : folders) {
    const std::u16string path = path_ + u"/" + glo::GLO_FileNameToWide(relative);
    struct stat before, now;
    const Handle_t fresh(OpenBeneath(held_->folder.Get(), relative, O_PATH | O_DIRECTORY, 0));
    if (!fresh.IsValid()) throw FileError_t(GLO_HERE, path);
    if (::fstat(folder->Get(), &before) != 0 || ::fstat(fresh.Get(), &now) != 0) throw FileError_t(GLO_HERE, path);
    if (before.st_dev != now.st_dev || before.st_ino != now.st_ino) WIN_ThrowFileError(GLO_HERE, ENOENT, path);
  }
}

void ConfinedFolder_t::Sync() const
{
  CheckPresent();
  if (::syncfs(held_->folder.Get()) == 0) return;
  const auto code = static_cast<std::uint32_t>(errno);
  // A card pulled out fails the writes still due (EIO): the card that went
  // is what the user must hear of.
  if (!Present(*held_)) throw CardRemoved_t(GLO_HERE, path_, code);
  throw FileError_t(GLO_HERE, path_, code);
}

bool ConfinedFolder_t::IsMountRootOf(std::uint64_t device) const
{
  return WIN_IsMountRootAt(held_->folder.Get(), static_cast<dev_t>(device));
}

std::uint64_t ConfinedFolder_t::AllocationUnit() const
{
  struct statvfs volume;
  if (::fstatvfs(held_->folder.Get(), &volume) != 0) throw FileError_t(GLO_HERE, path_);
  const std::uint64_t unit = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
  return std::max<std::uint64_t>(unit, 1);
}

}  // namespace win
