#include "WIN_VolumeNames.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "GLO_Exception.h"
#include "WIN_BlockDevice.h"
#include "WIN_Handle.h"
#include "WIN_MountTable.h"
#include "WIN_Utilities.h"

namespace win {
namespace {

namespace fs = std::filesystem;

// The file systems of the FAT family and NTFS as the kernel names them.
constexpr std::string_view FatLikeFileSystems[] = {"vfat", "fat", "msdos", "exfat", "ntfs", "ntfs3"};

// The file systems whose folders can carry the kernel's case-folding flag.
constexpr std::string_view FlaggedFileSystems[] = {"ext4", "f2fs", "tmpfs"};

bool IsOneOf(std::span<const std::string_view> names, std::string_view name)
{
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether the mount point is the path or a folder above it.
bool Holds(const std::string& mountPoint, const std::string& path)
{
  return path.starts_with(mountPoint) &&
         (mountPoint == "/" || path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// Of the mounts of the device, the one with the longest mount point above the
// path; of two on one mount point, the later, which hides the other.
std::optional<MountEntry_t> MountOf(const std::string& path, dev_t device)
{
  std::optional<MountEntry_t> found;
  for (MountEntry_t& entry : WIN_ReadMountTable(u"/proc/self/mountinfo"))
    if (entry.device == device && Holds(entry.mountPoint, path) &&
        (!found || entry.mountPoint.size() >= found->mountPoint.size()))
      found = std::move(entry);
  return found;
}

// The file system that a FUSE mount serves: for "fuseblk" what libblkid
// finds on its device, for "fuse.NAME" the NAME; empty for other mounts.
std::string FuseFileSystem(const MountEntry_t& mount)
{
  if (mount.fileSystem == "fuseblk") return WIN_ProbeDevice(mount.source).type;
  constexpr std::string_view fuse = "fuse.";
  if (mount.fileSystem.starts_with(fuse)) return mount.fileSystem.substr(fuse.size());
  return {};
}

// Whether the folder carries the case-folding flag: names in it are compared
// without case.
bool HasCaseFoldingFlag(const std::string& folder)
{
  const Handle_t opened(::open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  int flags = 0;
  return opened.IsValid() && ::ioctl(opened.Get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
}

NameRules_t RulesOf(const MountEntry_t& mount, const std::string& folder)
{
  if (IsOneOf(FatLikeFileSystems, mount.fileSystem)) return {true, true, mount.fileSystem == "msdos"};
  // A FUSE driver names its file system after the one it serves: fusefat,
  // exfat-fuse, ntfs-3g ("fuseblk" with an ntfs device).
  const std::string served = FuseFileSystem(mount);
  if (served.find("fat") != std::string::npos || served.find("ntfs") != std::string::npos) return {true, true, false};
  if (IsOneOf(FlaggedFileSystems, mount.fileSystem) && HasCaseFoldingFlag(folder)) return {true, false, false};
  return {};
}

}  // namespace

NameRules_t WIN_VolumeNameRules(const std::u16string& folder)
{
  std::error_code error;
  const std::string path = fs::canonical(WIN_SystemPath(folder), error).string();
  struct stat status {};
  if (error || ::stat(path.c_str(), &status) != 0) return {};
  try {
    const std::optional<MountEntry_t> mount = MountOf(path, status.st_dev);
    return mount ? RulesOf(*mount, path) : NameRules_t{};
  } catch (const glo::Exception_t&) {
    // A mount table that cannot be read tells nothing of the volume.
    return {};
  }
}

}  // namespace win
