/*
 * Test support for the wizard: it builds a fixture machine's drive tree under a root folder and
 * writes update files. DriveTree keeps a sysfs builder (sysfs_) and a mount table builder
 * (mounts_) in step, and rewrites the mountinfo file after each change, so the drive code always
 * reads a whole table. Cards it mounts itself are kept in cards_ by mount point, and Content looks
 * them up there. A global gtest environment touches the machine registry before any test runs.
 */
#include "WizardTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>

#include "GLO_Text.h"
#include "ReporterFixture.h"
#include "UpdateFileBuilder.h"
#include "qt/QtTestApplication.h"

namespace wtest {
namespace {

// Start-up asks the machine's registry for an error reporter: the test
// program's own, empty unless a test writes it.
class MachineEnvironment : public ::testing::Environment {
 public:
  // This runs once, before the first test, through the environment that is registered just below.
  void SetUp() override { vtest::MachineRegistry::Get(); }
};

::testing::Environment* const machineEnvironment = ::testing::AddGlobalTestEnvironment(new MachineEnvironment);

}  // namespace

// The tree starts with a SATA system disk sda, whose partition sda1 is mounted on "/", and with a
// proc line. This gives the drive code a machine that is not empty before any reader is added.
DriveTree::DriveTree(std::filesystem::path root) : root_(std::move(root)), sysfs_(root_ / "sys")
{
  sysfs_.Disk("sda", "8:0", vtest::Attachment::Sata, false).Partition("sda", "sda1", "8:1");
  mounts_.Mount("/dev/sda1", "/", "ext4", "8:1").Mount("proc", "/proc", "proc", "0:22");
  std::filesystem::create_directories(root_ / "by-label");
  // The file is written at once, so that the path Sources hands out exists from the start.
  mounts_.Write(root_ / "mountinfo");
}

// If the card cannot be mounted, gtest records a non-fatal failure and the folder is still
// returned. The card is then never kept, so Content gives back the folder itself.
std::filesystem::path DriveTree::AddCard(const std::string& disk, const std::string& deviceNumber,
                                         const std::string& label)
{
  const auto mountPoint = root_ / "media" / label;
  auto card = std::make_unique<vtest::BoundCard>(root_);
  if (!card->Mounted() || !card->Insert(mountPoint)) {
    ADD_FAILURE() << "the card cannot be mounted: " << card->Why();
    return mountPoint;
  }
  // The map owns the card for as long as the tree lives, and Content finds it here.
  cards_.emplace(mountPoint, std::move(card));
  AddCard(disk, deviceNumber, label, mountPoint);
  return mountPoint;
}

void DriveTree::AddCard(const std::string& disk, const std::string& deviceNumber, const std::string& label,
                        const std::filesystem::path& mountPoint)
{
  const std::string partition = disk + "1";
  struct stat seen = {};
  ::stat(mountPoint.c_str(), &seen);
  // The partition takes the device number of the volume mounted there, so sysfs and the mount
  // table agree. For example, an st_dev with major 0 and minor 45 gives "0:45".
  const std::string partitionNumber = std::to_string(major(seen.st_dev)) + ":" + std::to_string(minor(seen.st_dev));
  sysfs_.Disk(disk, deviceNumber, vtest::Attachment::Usb, true).Partition(disk, partition, partitionNumber);
  // The partition is given a slightly smaller size than its disk.
  sysfs_.Size(disk, 15523840).Size(partition, 15521792);
  vtest::AddLabelLink(root_ / "by-label", label, partition);
  mounts_.Mount("/dev/" + partition, mountPoint.string(), "vfat", partitionNumber);
  // Each change writes the whole table again.
  mounts_.Write(root_ / "mountinfo");
}

// For a card this tree mounted itself, this is the card's own Content. For any other mount point,
// it is the mount point.
std::filesystem::path DriveTree::Content(const std::filesystem::path& mountPoint) const
{
  const auto card = cards_.find(mountPoint);
  return card != cards_.end() ? card->second->Content() : mountPoint;
}

void DriveTree::AddFloppy()
{
  sysfs_.Disk("fd0", "2:0", vtest::Attachment::FloppyController, true);
  std::filesystem::create_directories(root_ / "floppy");
  mounts_.Mount("/dev/fd0", (root_ / "floppy").string(), "vfat", "2:0");
  mounts_.Write(root_ / "mountinfo");
}

win::DriveSources_t DriveTree::Sources() const
{
  win::DriveSources_t sources;
  sources.mountTable = glo::GLO_FileNameToWide((root_ / "mountinfo").string());
  sources.sysfs = glo::GLO_FileNameToWide((root_ / "sys").string());
  sources.byLabel = glo::GLO_FileNameToWide((root_ / "by-label").string());
  return sources;
}

// The builder's default update file is used. The ofstream is a temporary, so the file is flushed
// and closed before the function returns.
void WriteUpdateFile(const std::filesystem::path& path)
{
  const auto bytes = vtest::UpdateFile().Build();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace wtest
