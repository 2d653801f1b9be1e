/*
 * Models a machine's block devices under a root folder for the drive code: a sysfs tree, a
 * mountinfo file rebuilt from lines_, and by-label links. cards_ maps each mount point to its
 * disk, label and, when the tree mounted it, its BoundCard. partitions_ records each reader's
 * current partition device number, so that a later card rewrites that partition instead of
 * creating a new one. A reader must exist before Insert names its partition, and TakeOut and
 * MountAgain need a card already added on that mount point.
 */
#include "WizardTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>

#include "GLO_Text.h"
#include "ReporterFixture.h"
#include "SelectDrivePage.h"
#include "TempFolder.h"
#include "UpdateFileBuilder.h"
#include "qt/QtTestApplication.h"

namespace wtest {
namespace {

namespace fs = std::filesystem;

// In 512-byte sectors, as sysfs gives sizes: an 8 GB card.
constexpr std::uint64_t DiskSize = 15523840;
constexpr std::uint64_t PartitionSize = 15521792;

// Start-up asks the machine's registry for an error reporter: the test
// program's own, empty unless a test writes it.
class MachineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { vtest::MachineRegistry::Get(); }
};

::testing::Environment* const machineEnvironment = ::testing::AddGlobalTestEnvironment(new MachineEnvironment);

// Example: an st_dev with major 0 and minor 46 gives "0:46".
std::string DeviceNumberOf(const fs::path& mountPoint)
{
  struct stat seen = {};
  ::stat(mountPoint.c_str(), &seen);
  return std::to_string(major(seen.st_dev)) + ":" + std::to_string(minor(seen.st_dev));
}

}  // namespace

DriveTree::DriveTree(fs::path root) : root_(std::move(root)), sysfs_(root_ / "sys")
{
  sysfs_.Disk("sda", "8:0", vtest::Attachment::Sata, false).Partition("sda", "sda1", "8:1");
  // The system disk comes first; later mounts are appended after it.
  lines_ = {{"/dev/sda1", "/", "ext4", "8:1"}, {"proc", "/proc", "proc", "0:22"}};
  fs::create_directories(root_ / "by-label");
  WriteTable();
  // A trial card is mounted once to learn whether this machine allows it, and the reason if not.
  // The probe goes out of scope when the constructor ends.
  const vtest::BoundCard probe(root_, 4096);
  mountable_ = probe.Mounted();
  why_ = probe.Why();
}

fs::path DriveTree::AddCard(const std::string& disk, const std::string& deviceNumber, const std::string& label)
{
  AddReader(disk, deviceNumber);
  return Insert(disk, label);
}

void DriveTree::AddCard(const std::string& disk, const std::string& deviceNumber, const std::string& label,
                        const fs::path& mountPoint)
{
  AddReader(disk, deviceNumber);
  Insert(disk, label, mountPoint);
}

void DriveTree::AddReader(const std::string& disk, const std::string& deviceNumber)
{
  sysfs_.Disk(disk, deviceNumber, vtest::Attachment::Usb, true);
  // A new reader has no partition entry yet, so only the disk's size, 0, is written.
  Size(disk, false);
}

void DriveTree::AddUnmountedCard(const std::string& disk, const std::string& deviceNumber, const std::string& label,
                                 const std::string& partitionNumber)
{
  // This gives a partition, a label and a size but adds no mount line, so the drive code sees a
  // card that nothing has mounted.
  AddReader(disk, deviceNumber);
  NameDevice(disk, partitionNumber);
  vtest::AddLabelLink(root_ / "by-label", label, disk + "1");
  Size(disk, true);
}

fs::path DriveTree::Insert(const std::string& disk, const std::string& label)
{
  const fs::path mountPoint = root_ / "media" / label;
  auto card = std::make_unique<vtest::BoundCard>(root_);
  if (!card->Mounted() || !card->Insert(mountPoint)) {
    ADD_FAILURE() << "the card cannot be mounted: " << card->Why();
    return mountPoint;
  }
  Insert(disk, label, mountPoint);
  // The 3-argument Insert creates the cards_ entry with a null card. The card is attached only
  // after that call, and at() would throw if the entry were missing.
  cards_.at(mountPoint).bound = std::move(card);
  return mountPoint;
}

void DriveTree::Insert(const std::string& disk, const std::string& label, const fs::path& mountPoint)
{
  // The size last: until then the reader is seen empty, and from then on
  // with its card mounted, never as a card that nothing has mounted.
  const std::string deviceNumber = DeviceNumberOf(mountPoint);
  NameDevice(disk, deviceNumber);
  vtest::AddLabelLink(root_ / "by-label", label, disk + "1");
  lines_.push_back({"/dev/" + disk + "1", mountPoint, "vfat", deviceNumber});
  WriteTable();
  // This replaces any entry left on the same mount point by an earlier card.
  cards_[mountPoint] = Card_t{disk, label, nullptr};
  Size(disk, true);
}

void DriveTree::TakeOut(const fs::path& mountPoint, bool stillListed)
{
  // at() throws std::out_of_range for a mount point that no card was added on.
  Card_t& card = cards_.at(mountPoint);
  // The size drops to 0 first, so the reader reads as empty before its mount goes.
  Size(card.disk, false);
  // A volume the test mounted itself is left for the test to deal with.
  if (card.bound != nullptr) card.bound->Remove(mountPoint);
  // fs::remove returns false without throwing when the link is already gone.
  fs::remove(root_ / "by-label" / card.label);
  if (!stillListed) {
    // Every line for this mount point is removed, so the table no longer lists it.
    std::erase_if(lines_, [&](const Line_t& line) { return line.mountPoint == mountPoint; });
    WriteTable();
  }
}

void DriveTree::MountAgain(const fs::path& mountPoint)
{
  const Card_t& card = cards_.at(mountPoint);
  // A volume the test mounted itself has no BoundCard, so it cannot be mounted again here and is
  // reported as a failure.
  if (card.bound == nullptr || !card.bound->Insert(mountPoint)) ADD_FAILURE() << "cannot mount again: " << mountPoint;
}

fs::path DriveTree::Content(const fs::path& mountPoint) const
{
  const auto card = cards_.find(mountPoint);
  return card != cards_.end() && card->second.bound != nullptr ? card->second.bound->Content() : mountPoint;
}

std::u16string DriveTree::ReaderId(const std::string& disk) const
{
  // fs::canonical resolves every symlink in the sysfs device folder, and it throws when that
  // folder does not exist.
  return glo::GLO_FileNameToWide(fs::canonical(sysfs_.DeviceFolder(disk)).string());
}

void DriveTree::AddFloppy()
{
  sysfs_.Disk("fd0", "2:0", vtest::Attachment::FloppyController, true);
  fs::create_directories(root_ / "floppy");
  lines_.push_back({"/dev/fd0", root_ / "floppy", "vfat", "2:0"});
  WriteTable();
}

win::DriveSources_t DriveTree::Sources() const
{
  win::DriveSources_t sources;
  sources.mountTable = glo::GLO_FileNameToWide((root_ / "mountinfo").string());
  sources.sysfs = glo::GLO_FileNameToWide((root_ / "sys").string());
  sources.byLabel = glo::GLO_FileNameToWide((root_ / "by-label").string());
  return sources;
}

// The first card creates partition disk+"1". A later card rewrites that partition's dev file and
// moves its link in dev/block. Example: with sdb at "0:45", a new card at "0:46" writes "0:46\n",
// removes dev/block/0:45, and links dev/block/0:46 relatively to the partition folder.
void DriveTree::NameDevice(const std::string& disk, const std::string& deviceNumber)
{
  const std::string partition = disk + "1";
  const auto known = partitions_.find(disk);
  if (known == partitions_.end()) {
    sysfs_.Partition(disk, partition, deviceNumber);
  } else {
    const fs::path folder = sysfs_.DeviceFolder(partition);
    vtest::WriteFile(folder / "dev", deviceNumber + "\n");
    const fs::path byNumber = sysfs_.Root() / "dev" / "block";
    fs::remove(byNumber / known->second);
    // create_symlink throws if a link with the new number exists already.
    fs::create_symlink(folder.lexically_relative(byNumber), byNumber / deviceNumber);
  }
  partitions_[disk] = deviceNumber;
}

void DriveTree::Size(const std::string& disk, bool card)
{
  // The partition's size is written only once NameDevice has created it.
  if (partitions_.count(disk) != 0) sysfs_.Size(disk + "1", card ? PartitionSize : 0);
  sysfs_.Size(disk, card ? DiskSize : 0);
}

void DriveTree::WriteTable() const
{
  vtest::MountTableBuilder table;
  for (const Line_t& line : lines_)
    table.Mount(line.source, line.mountPoint.string(), line.fileSystem, line.deviceNumber);
  // The new table is written beside the old one in the same folder, so the rename below replaces
  // it in one step.
  table.Write(root_ / "mountinfo.new");
  fs::rename(root_ / "mountinfo.new", root_ / "mountinfo");
}

void WriteUpdateFile(const fs::path& path)
{
  const auto bytes = vtest::UpdateFile().Build();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An empty id means the page has no reader selected.
std::u16string Selected(vm::SelectDrivePage_t& page)
{
  const auto reader = page.SelectedReader();
  return reader ? reader->id : std::u16string();
}

}  // namespace wtest
