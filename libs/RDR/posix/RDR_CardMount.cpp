// A mount's identity from statx. The kernel's classic mount id is reused
// as soon as its mount is gone, and the next card in the same reader has
// the same device number, so a card swapped in on the same folder could
// pass for the one taken. Kernels from 6.8 on give every mount a number of
// its own that is never reused (STATX_MNT_ID_UNIQUE); that one is the
// identity where there is one. Older kernels give only the classic id: a
// known limit there, narrowed by the device number.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "RDR_CardMount.h"
#include "RDR_CardReaders.h"
#include "WIN_MountTable.h"
#include "WIN_Utilities.h"

#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

namespace rdr {
namespace {

constexpr int LookFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;

// The mount id of the kind asked for, as statx tells it of the folder;
// nullopt where the kernel does not tell that kind.
std::optional<struct statx> Status(const std::string& folder, unsigned mask)
{
  struct statx seen = {};
  if (::statx(AT_FDCWD, folder.c_str(), LookFlags, STATX_BASIC_STATS | mask, &seen) != 0) return std::nullopt;
  if ((seen.stx_mask & mask) == 0) return std::nullopt;
  return seen;
}

// The classic id of the mount that the kernel's own table lists last on
// the folder: the top one, which is the one seen there. 0 where it lists
// none or cannot be read.
std::uint64_t TopOfTable(const std::string& folder) noexcept
{
  try {
    std::uint64_t top = 0;
    for (const win::MountEntry_t& entry : win::WIN_ReadMountTable(u"/proc/self/mountinfo"))
      if (entry.mountPoint == folder) top = entry.mountId;
    return top;
  } catch (...) {
    return 0;
  }
}

}  // namespace

std::optional<CardMount_t> RDR_MountAt(const std::string& folder)
{
  if (!win::WIN_IsMountRoot(folder)) return std::nullopt;
  auto seen = Status(folder, STATX_MNT_ID_UNIQUE);
  if (!seen) seen = Status(folder, STATX_MNT_ID);
  if (!seen) return std::nullopt;
  return CardMount_t{seen->stx_mnt_id, makedev(seen->stx_dev_major, seen->stx_dev_minor), folder};
}

std::optional<CardMount_t> RDR_MountAt(const std::u16string& root)
{
  // The folder as the mount table names it, from wherever the root is given.
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::absolute(win::WIN_SystemPathWithoutTrailingSeparator(root), error).lexically_normal();
  if (error) return std::nullopt;
  std::string text = folder.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return RDR_MountAt(text);
}

bool RDR_IsStillMounted(const CardMount_t& mount)
{
  const auto now = RDR_MountAt(mount.folder);
  if (!now || *now != mount) return false;
  // statx sees the top of the folder's mounts; the table must agree that
  // it is that mount, or it is on its way out.
  const auto classic = Status(mount.folder, STATX_MNT_ID);
  return classic && classic->stx_mnt_id == TopOfTable(mount.folder);
}

}  // namespace rdr
