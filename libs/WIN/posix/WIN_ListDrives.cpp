// The drive list from the mount table, sysfs and the volumes' labels: a
// volume's own, read from its device by libblkid, else the link udev made
// for it.
//
// How a volume's type is told:
// - by its file system first: network file systems are remote, tmpfs and
//   ramfs RAM disks, and pseudo file systems are not listed at all;
// - else by its block device, found through the device number in
//   <sysfs>/dev/block (which knows /dev/root and /dev/mapper names) or,
//   where the file system reports a number of its own (btrfs), through the
//   source's name in <sysfs>/class/block. A partition counts as its disk. A
//   disc in an optical drive (sr*) is a CD-ROM, whatever its file system:
//   it is no card either way. A disk is removable when the kernel says so
//   or when it hangs on USB or on an SD/MMC host (built-in SD readers call
//   their cards fixed). Floppy drives (fd*) are removable and marked.
//   Loop devices are fixed: their content is a file on some other drive,
//   which is the drive a user would pick;
// - a volume without a block device that none of this names is Other.

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "GLO_Text.h"
#include "WIN_BlockDevice.h"
#include "WIN_Drives.h"
#include "WIN_Error.h"
#include "WIN_FileSystem.h"
#include "WIN_MountTable.h"

namespace win {
namespace {

namespace fs = std::filesystem;

// Kernel interfaces and desktop gateways that hold no files of a user's own.
constexpr std::string_view PseudoFileSystems[] = {
    "autofs",   "binfmt_misc",     "bpf",         "cgroup",    "cgroup2",   "configfs", "debugfs", "devpts", "devtmpfs",
    "efivarfs", "fuse.gvfsd-fuse", "fuse.portal", "fusectl",   "hugetlbfs", "mqueue",   "nfsd",    "nsfs",   "proc",
    "pstore",   "rpc_pipefs",      "securityfs",  "selinuxfs", "sysfs",     "tracefs"};

constexpr std::string_view RemoteFileSystems[] = {"9p",         "afs",       "ceph",  "cifs", "fuse.glusterfs",
                                                  "fuse.sshfs", "glusterfs", "ncpfs", "nfs",  "nfs4",
                                                  "smb3",       "smbfs",     "sshfs"};

constexpr std::string_view RamFileSystems[] = {"tmpfs", "ramfs"};

bool IsOneOf(std::span<const std::string_view> names, const std::string& name)
{
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Labels are text to be shown, not names to be opened.
std::u16string LabelText(const std::string& label)
{
  return glo::GLO_ToWide(label, glo::CodePageUtf8);
}

}  // namespace

std::vector<Drive_t> WIN_ListDrives(const DriveSources_t& sources)
{
  // The volume mounted last on a folder hides those below it.
  std::map<std::string, MountEntry_t> visible;
  for (auto& entry : WIN_ReadMountTable(sources.mountTable)) {
    std::string root = entry.mountPoint;
    visible.insert_or_assign(std::move(root), std::move(entry));
  }

  const fs::path sysfs = WIN_SystemPath(sources.sysfs);
  std::error_code error;
  fs::path devices = fs::canonical(sysfs / "devices", error);
  if (error) devices = sysfs;
  const auto labels = WIN_LabelLinks(WIN_SystemPath(sources.byLabel));
  // Devices are the system's own only where its sysfs is.
  const bool ownDevices = sources.SystemDevices();

  std::vector<Drive_t> drives;
  for (const auto& [root, entry] : visible) {
    if (IsOneOf(PseudoFileSystems, entry.fileSystem)) continue;
    Drive_t drive;
    drive.root = glo::GLO_FileNameToWide(root);
    if (IsOneOf(RemoteFileSystems, entry.fileSystem)) {
      drive.type = DriveType_t::Remote;
    } else if (IsOneOf(RamFileSystems, entry.fileSystem)) {
      drive.type = DriveType_t::RamDisk;
    } else if (const auto device = WIN_DeviceFolder(sysfs, entry)) {
      const fs::path disk = fs::exists(*device / "partition", error) ? device->parent_path() : *device;
      const std::string diskName = disk.filename().string();
      if (WIN_IsNamed(diskName, "sr"))
        drive.type = DriveType_t::CdRom;
      else
        drive.type = WIN_IsRemovableDisk(disk, devices) ? DriveType_t::Removable : DriveType_t::Fixed;
      drive.floppy = WIN_IsNamed(diskName, "fd");
      // The card's own label first, then the one udev named it by.
      std::string label = ownDevices ? WIN_ProbeDevice("/dev" / device->filename()).label : std::string();
      if (const auto link = labels.find(device->filename().string()); label.empty() && link != labels.end())
        label = link->second;
      drive.label = LabelText(label);
    }
    drive.displayText = WIN_DriveDisplayText(drive.root, drive.label, drive.type);
    drives.push_back(std::move(drive));
  }
  // The order of the wizard's drive map, which compares wide text.
  std::sort(drives.begin(), drives.end(), [](const Drive_t& a, const Drive_t& b) { return a.root < b.root; });
  return drives;
}

std::vector<std::u16string> WIN_MountPointsBelow(const std::u16string& folder)
{
  std::error_code error;
  const std::string root = fs::canonical(WIN_SystemPath(folder), error).string();
  if (error) throw FileError_t(GLO_HERE, folder);
  const std::string prefix = root == "/" ? root : root + "/";
  std::vector<std::u16string> below;
  for (const MountEntry_t& entry : WIN_ReadMountTable(DriveSources_t().mountTable))
    if (entry.mountPoint.size() > prefix.size() && entry.mountPoint.compare(0, prefix.size(), prefix) == 0)
      below.push_back(glo::GLO_FileNameToWide(entry.mountPoint));
  return below;
}

}  // namespace win
