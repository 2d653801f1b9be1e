#pragma once
// Private helpers of the drive list and the card readers: what sysfs and
// the devices themselves tell of a block device.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "WIN_MountTable.h"

namespace win {

// Whether a kernel device name is the prefix followed by a number ("sr0").
bool WIN_IsNamed(const std::string& name, std::string_view prefix);

// The folder of the volume's block device in sysfs, when it has one: found
// through the device number in <sysfs>/dev/block (which knows /dev/root and
// /dev/mapper names) or, where the file system reports a number of its own
// (btrfs), through the source's name in <sysfs>/class/block.
std::optional<std::filesystem::path> WIN_DeviceFolder(const std::filesystem::path& sysfs, const MountEntry_t& entry);

// Whether a disk is removable: the kernel says so, or it hangs on USB or on
// an SD/MMC host (built-in SD readers call their cards fixed) that is no
// embedded storage. devices is <sysfs>/devices, where the walk up ends.
bool WIN_IsRemovableDisk(const std::filesystem::path& disk, const std::filesystem::path& devices);

// The device number in a device folder's "dev" file ("8:17"); nullopt when
// it has none.
std::optional<std::uint64_t> WIN_DeviceNumber(const std::filesystem::path& folder);

// The size in sectors in a device folder's "size" file; 0 when it has none
// (a reader without a card).
std::uint64_t WIN_DeviceSize(const std::filesystem::path& folder);

// Kernel device name -> label, from the links udev makes for labels
// ("CARD -> ../../sdb1"). A missing folder means no volume has a label.
std::map<std::string, std::string> WIN_LabelLinks(const std::filesystem::path& folder);

// What libblkid finds on the device: the label and the type of its file
// system; empty where it has none or cannot be read (a user may not read
// the devices).
struct Probe_t {
  std::string label;
  std::string type;
  std::string uuid;  // the file system's UUID, or the serial FAT calls its volume id
};
Probe_t WIN_ProbeDevice(const std::filesystem::path& device);

}  // namespace win
