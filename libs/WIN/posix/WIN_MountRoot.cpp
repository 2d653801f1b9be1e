// Mount roots from statx, links not followed.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "WIN_MountRoot.h"

namespace win {
namespace {

// The statx of the folder itself, links not followed; nullopt when it
// cannot be had.
std::optional<struct statx> StatusOf(int at, const char* path, int flags, unsigned mask)
{
  struct statx seen = {};
  if (::statx(at, path, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &seen) != 0) return std::nullopt;
  return seen;
}

bool IsMountRoot(int at, const char* path, int flags, std::optional<std::uint64_t> device)
{
  const auto seen = StatusOf(at, path, flags, STATX_BASIC_STATS);
  if (!seen || !S_ISDIR(seen->stx_mode)) return false;
  if (device && makedev(seen->stx_dev_major, seen->stx_dev_minor) != *device) return false;
  if ((seen->stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
    return (seen->stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  // Kernels before 5.8 do not tell: a mount root lies on another device
  // than the folder above it, or is "/".
  const auto above = StatusOf(at, (std::string(path) + (*path != '\0' ? "/.." : "..")).c_str(), 0, STATX_BASIC_STATS);
  return above && (above->stx_dev_major != seen->stx_dev_major || above->stx_dev_minor != seen->stx_dev_minor ||
                   above->stx_ino == seen->stx_ino);
}

}  // namespace

bool WIN_IsMountRoot(const std::string& folder, std::optional<std::uint64_t> device)
{
  return IsMountRoot(AT_FDCWD, folder.c_str(), 0, device);
}

bool WIN_IsMountRootAt(int folder, std::uint64_t device)
{
  return IsMountRoot(folder, "", AT_EMPTY_PATH, device);
}

}  // namespace win
