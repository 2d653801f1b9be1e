#include "WIN_BlockDevice.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "WIN_Handle.h"

namespace win {
namespace {

namespace fs = std::filesystem;

// A small sysfs attribute as text, without its line end; empty when it
// cannot be read.
std::string Attribute(const fs::path& file)
{
  char text[64] = {};
  const Handle_t source(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source.IsValid()) return {};
  const ssize_t length = ::read(source.Get(), text, sizeof text - 1);
  std::string value(text, length > 0 ? static_cast<std::size_t>(length) : 0);
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  return value;
}

// Whether the card on the mmc bus is storage soldered onto the board
// (eMMC, type "MMC"), which holds systems, rather than a card in a slot.
bool IsEmbeddedMmc(const fs::path& card)
{
  return Attribute(card / "type") == "MMC";
}

// Whether a device sits below a USB device or an SD card slot: one of the
// devices on its way up belongs to the usb bus, or to the mmc bus without
// being embedded storage.
bool OnUsbOrMmc(const fs::path& disk, const fs::path& devices)
{
  for (fs::path node = disk; node != devices && node.has_relative_path(); node = node.parent_path()) {
    std::error_code error;
    const fs::path bus = fs::read_symlink(node / "subsystem", error).filename();
    if (error) continue;
    if (bus == "usb") return true;
    if (bus == "mmc") return !IsEmbeddedMmc(node);
  }
  return false;
}

}  // namespace

bool WIN_IsNamed(const std::string& name, std::string_view prefix)
{
  return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && name[prefix.size()] >= '0' &&
         name[prefix.size()] <= '9';
}

std::optional<fs::path> WIN_DeviceFolder(const fs::path& sysfs, const MountEntry_t& entry)
{
  std::error_code error;
  fs::path folder = fs::canonical(
      sysfs / "dev" / "block" / (std::to_string(major(entry.device)) + ":" + std::to_string(minor(entry.device))),
      error);
  if (!error) return folder;
  if (entry.source.rfind("/dev/", 0) != 0) return std::nullopt;
  folder = fs::canonical(sysfs / "class" / "block" / fs::path(entry.source).filename(), error);
  if (!error) return folder;
  return std::nullopt;
}

bool WIN_IsRemovableDisk(const fs::path& disk, const fs::path& devices)
{
  return Attribute(disk / "removable") == "1" || OnUsbOrMmc(disk, devices);
}

std::optional<std::uint64_t> WIN_DeviceNumber(const fs::path& folder)
{
  unsigned major = 0;
  unsigned minor = 0;
  char end = 0;
  if (std::sscanf(Attribute(folder / "dev").c_str(), "%u:%u%c", &major, &minor, &end) != 2) return std::nullopt;
  return makedev(major, minor);
}

std::uint64_t WIN_DeviceSize(const fs::path& folder)
{
  const std::string size = Attribute(folder / "size");
  std::uint64_t sectors = 0;
  for (const char digit : size) {
    if (digit < '0' || digit > '9') return 0;
    sectors = sectors * 10 + static_cast<std::uint64_t>(digit - '0');
  }
  return sectors;
}

std::map<std::string, std::string> WIN_LabelLinks(const fs::path& folder)
{
  // Read in name order, so that of two links to one device the same one
  // wins every time.
  std::map<std::string, std::string> links;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::error_code linkError;
    const fs::path target = fs::read_symlink(entry->path(), linkError);
    if (!linkError) links.emplace(entry->path().filename().string(), target.filename().string());
  }
  std::map<std::string, std::string> labels;
  for (const auto& [name, device] : links) labels.emplace(device, WIN_DecodeLabelLink(name));
  return labels;
}

Probe_t WIN_ProbeDevice(const fs::path& device)
{
  const std::unique_ptr<blkid_struct_probe, void (*)(blkid_probe)> probe(blkid_new_probe_from_filename(device.c_str()),
                                                                         blkid_free_probe);
  if (probe == nullptr) return {};
  blkid_probe_enable_superblocks(probe.get(), 1);
  blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_UUID);
  if (blkid_do_safeprobe(probe.get()) != 0) return {};
  Probe_t found;
  const char* value = nullptr;
  if (blkid_probe_lookup_value(probe.get(), "LABEL", &value, nullptr) == 0) found.label = value;
  if (blkid_probe_lookup_value(probe.get(), "TYPE", &value, nullptr) == 0) found.type = value;
  if (blkid_probe_lookup_value(probe.get(), "UUID", &value, nullptr) == 0) found.uuid = value;
  return found;
}

}  // namespace win
