/*
 * Writes the fixture files that imitate what the kernel and udev expose about drives.
 * MountTableBuilder collects mountinfo-style lines in memory and writes them at the end.
 * SysfsBuilder lays out a tree under one root: device folders, "subsystem" links and the
 * class/block and dev/block index links. It keeps a map from device name to folder, so Partition,
 * Product and Size only work for a name added before, and Product only for USB and MMC disks,
 * whose product folders Disk records. AddLabelLink adds udev-style label links. Every link is
 * relative, so it resolves within the tree wherever its root lies.
 */
#include "DriveFixtures.h"

#include <cstdio>
#include <cstring>

#include "TempFolder.h"

namespace vtest {
namespace {

namespace fs = std::filesystem;

// Turns each space, tab, line end and backslash into a backslash and three octal digits, so that
// fields split on whitespace stay whole. For example, "/media/my card" becomes
// "/media/my\040card". The buffer holds those four characters and the terminator.
std::string Escaped(const std::string& field)
{
  std::string text;
  for (char c : field) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned char>(c));
      text += escape;
    } else {
      text += c;
    }
  }
  return text;
}

// A symbolic link with a relative target, as sysfs and udev make them.
void RelativeLink(const fs::path& target, const fs::path& link)
{
  fs::create_directories(link.parent_path());
  // The target is made relative to the link's own folder. A link at root/class/block/sda to
  // root/devices/x reads ../../devices/x.
  fs::create_symlink(target.lexically_relative(link.parent_path()), link);
}

}  // namespace

MountTableBuilder& MountTableBuilder::Mount(const std::string& source, const std::string& mountPoint,
                                            const std::string& fileSystem, const std::string& deviceNumber)
{
  // Ids start at 21 and rise by one per volume. The same number fills the mount id and the shared
  // peer group, and the parent id is always 1; the first default volume begins "21 1 0:40 / ".
  const int id = nextId_++;
  return Line(std::to_string(id) + " 1 " + deviceNumber + " / " + Escaped(mountPoint) + " rw,relatime shared:" +
              std::to_string(id) + " - " + Escaped(fileSystem) + " " + Escaped(source) + " rw");
}

MountTableBuilder& MountTableBuilder::Line(const std::string& line)
{
  text_ += line + "\n";
  return *this;
}

void MountTableBuilder::Write(const fs::path& file) const
{
  WriteFile(file, text_);
}

SysfsBuilder::SysfsBuilder(fs::path root) : root_(std::move(root))
{
  fs::create_directories(root_ / "devices");
}

SysfsBuilder& SysfsBuilder::Disk(const std::string& name, const std::string& deviceNumber, Attachment attachment,
                                 bool removable)
{
  // Every disk takes the next index, whatever its attachment. The index numbers the host, port,
  // USB bus and MMC slot, so two disks never share a path.
  const std::string n = std::to_string(disks_++);
  const fs::path pci = root_ / "devices" / "pci0000:00";
  fs::path block;
  switch (attachment) {
    case Attachment::Sata: {
      const fs::path controller = pci / "0000:00:17.0";
      const fs::path host = controller / ("ata" + n) / ("host" + n);
      const fs::path lun = host / ("target" + n + ":0:0") / (n + ":0:0:0");
      Subsystem(controller, "bus", "pci");
      Subsystem(host, "bus", "scsi");
      Subsystem(lun, "bus", "scsi");
      block = lun / "block";
      break;
    }
    case Attachment::Usb: {
      const fs::path controller = pci / "0000:00:14.0";
      const fs::path hub = controller / ("usb" + n);
      const fs::path device = hub / (n + "-1");
      const fs::path interface = device / (n + "-1:1.0");
      const fs::path host = interface / ("host" + n);
      const fs::path lun = host / ("target" + n + ":0:0") / (n + ":0:0:0");
      Subsystem(controller, "bus", "pci");
      for (const auto& node : {hub, device, interface}) Subsystem(node, "bus", "usb");
      Subsystem(host, "bus", "scsi");
      Subsystem(lun, "bus", "scsi");
      block = lun / "block";
      // For USB the SCSI LUN tells the model and the USB device tells the serial.
      products_[name] = {lun, device};
      break;
    }
    case Attachment::Mmc:
    case Attachment::EmbeddedMmc: {
      const fs::path controller = pci / "0000:00:1c.0" / "0000:02:00.0";
      const fs::path reader = controller / ("rtsx_pci_sdmmc." + n);
      const fs::path slot = reader / "mmc_host" / ("mmc" + n);
      const fs::path card = slot / ("mmc" + n + ":0001");
      Subsystem(controller, "bus", "pci");
      Subsystem(reader, "bus", "platform");
      Subsystem(slot, "class", "mmc_host");
      Subsystem(card, "bus", "mmc");
      // The type file tells an SD card (Mmc) from soldered storage (EmbeddedMmc).
      WriteFile(card / "type", attachment == Attachment::Mmc ? "SD\n" : "MMC\n");
      block = card / "block";
      // An MMC card tells both its name and its serial itself.
      products_[name] = {card, card};
      break;
    }
    case Attachment::Virtual:
      block = root_ / "devices" / "virtual" / "block";
      break;
    case Attachment::FloppyController: {
      const fs::path controller = root_ / "devices" / "platform" / ("floppy." + n);
      Subsystem(controller, "bus", "platform");
      block = controller / "block";
      break;
    }
  }
  // Only disks get a removable file; partitions get a partition file instead.
  Device(block / name, name, deviceNumber);
  WriteFile(block / name / "removable", removable ? "1\n" : "0\n");
  return *this;
}

SysfsBuilder& SysfsBuilder::Partition(const std::string& disk, const std::string& name, const std::string& deviceNumber)
{
  // folders_.at throws std::out_of_range for a disk not added before. The partition folder nests
  // inside the disk's folder.
  const fs::path folder = folders_.at(disk) / name;
  Device(folder, name, deviceNumber);
  WriteFile(folder / "partition", "1\n");
  return *this;
}

SysfsBuilder& SysfsBuilder::Product(const std::string& disk, const std::string& model, const std::string& serial)
{
  // Only USB and MMC disks have an entry here; any other disk throws std::out_of_range. The two
  // paths are equal only for MMC, which decides between the name and model files.
  const auto& [device, withSerial] = products_.at(disk);
  // The model as a SCSI inquiry pads it; an SD card's is its name.
  WriteFile(device / (device == withSerial ? "name" : "model"), model + "    \n");
  WriteFile(withSerial / "serial", serial + "\n");
  // Links the block folder's "device" entry once. A second Product call rewrites the files but
  // keeps that link.
  if (!fs::exists(folders_.at(disk) / "device")) RelativeLink(device, folders_.at(disk) / "device");
  return *this;
}

SysfsBuilder& SysfsBuilder::Size(const std::string& name, std::uint64_t sectors)
{
  WriteFile(folders_.at(name) / "size", std::to_string(sectors) + "\n");
  return *this;
}

void SysfsBuilder::Device(const fs::path& folder, const std::string& name, const std::string& deviceNumber)
{
  fs::create_directories(folder);
  WriteFile(folder / "dev", deviceNumber + "\n");
  Subsystem(folder, "class", "block");
  RelativeLink(folder, root_ / "class" / "block" / name);
  RelativeLink(folder, root_ / "dev" / "block" / deviceNumber);
  // A later device of the same name replaces the earlier folder in the map.
  folders_[name] = folder;
}

void SysfsBuilder::Subsystem(const fs::path& device, const std::string& kind, const std::string& name)
{
  const fs::path link = device / "subsystem";
  // Every USB disk shares controller 0000:00:14.0, and the SD controller is shared in the same
  // way, so an existing link is left as it is.
  if (fs::is_symlink(link)) return;
  fs::create_directories(root_ / kind / name);
  RelativeLink(root_ / kind / name, link);
}

void AddLabelLink(const fs::path& byLabel, const std::string& label, const std::string& device)
{
  std::string name;
  for (char c : label) {
    const auto byte = static_cast<unsigned char>(c);
    // Keeps letters, digits, bytes from 0x80 up and the listed punctuation. The '\0' test is
    // needed because strchr would otherwise match the string's terminator. For example, "MY DISK"
    // becomes "MY\x20DISK".
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte >= 0x80 ||
        (c != '\0' && std::strchr("#+-.:=@_", c) != nullptr)) {
      name += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      name += escape;
    }
  }
  fs::create_directories(byLabel);
  // The target is resolved against byLabel, so DEVICE must lie in the folder two levels above it.
  // fs::create_symlink throws when two labels map to the same name.
  fs::create_symlink(fs::path("../..") / device, byLabel / name);
}

}  // namespace vtest
