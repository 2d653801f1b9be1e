#pragma once
// Private helpers of the drive list: the mount table and the block devices
// behind its volumes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// One volume of a mount table in the format of /proc/self/mountinfo, with
// its fields decoded.
struct MountEntry_t {
  std::uint64_t device = 0;  // the device number (st_dev); major 0 for volumes without a disk
  std::string mountPoint;
  std::string fileSystem;
  std::string source;                // "/dev/sdb1", "server:/export", "tmpfs", ...
  std::string fileSystemRoot = "/";  // the folder of the file system seen there: "/" but for bind mounts
  std::uint64_t mountId = 0;         // the kernel's number of the mount (statx's stx_mnt_id)
};

// The volumes of a mount table, in its order, read by libmount, which
// undoes the kernel's escapes ("\040" for a space). A line without the
// fields of the format, or whose mount point is no absolute path, is
// skipped: one odd line must not hide every drive. Raises Error_t when
// libmount fails as a whole.
std::vector<MountEntry_t> WIN_ParseMountTable(std::string_view text);

// The volumes of the mount table file at path (WIN_ParseMountTable).
// Raises FileError_t when it cannot be read.
std::vector<MountEntry_t> WIN_ReadMountTable(const std::u16string& path);

// Undoes the "\xHH" escapes of the link names that udev makes for labels
// ("MY\x20CARD").
std::string WIN_DecodeLabelLink(std::string_view name);

}  // namespace win
