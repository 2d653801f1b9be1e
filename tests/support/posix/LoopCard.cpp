#include "LoopCard.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <system_error>
#include <thread>

#include "GLO_Text.h"
#include "Programs.h"

namespace vtest {
namespace {

// A descriptor closed when it goes.
struct Descriptor {
  int fd;
  explicit Descriptor(int fd) : fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor()
  {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool LoopCard::MakeImage(const std::string& label, std::uint64_t bytes, const std::string& name)
{
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-loopcard-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    why_ = std::string("no temporary folder: ") + std::strerror(errno);
    return false;
  }
  // As the mount table names it, without links on the way.
  folder_ = std::filesystem::canonical(pattern);
  image_ = folder_ / name;
  {
    const Descriptor file(::open(image_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.fd < 0 || ::ftruncate(file.fd, static_cast<off_t>(bytes)) != 0) {
      why_ = std::string("no image: ") + std::strerror(errno);
      return false;
    }
  }
  if (!Run({"mkfs.ext4", "-q", "-F", "-L", label, image_.string()})) {
    why_ = "mkfs.ext4 cannot make the card's file system here";
    return false;
  }
  return true;
}

LoopCard::LoopCard(const std::string& label, std::uint64_t bytes)
{
  if (!MakeImage(label, bytes, "card.img")) return;
  root_ = folder_ / "card";
  std::filesystem::create_directory(root_);
  const Descriptor control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
  const Descriptor backing(::open(image_.c_str(), O_RDWR | O_CLOEXEC));
  if (control.fd < 0 || backing.fd < 0) {
    why_ = std::string("no loop devices here: ") + std::strerror(errno);
    return;
  }
  // Another program may take the free device first: then the next one.
  // The device is held open until the card is mounted: with autoclear, its
  // last close would let go of the image.
  Descriptor loop(-1);
  for (int tries = 0; tries < 10 && device_.empty(); ++tries) {
    const int number = ::ioctl(control.fd, LOOP_CTL_GET_FREE);
    if (number < 0) break;
    const std::string device = "/dev/loop" + std::to_string(number);
    if (loop.fd >= 0) ::close(loop.fd);
    loop.fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    loop_config config{};
    config.fd = static_cast<__u32>(backing.fd);
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    if (loop.fd >= 0 && ::ioctl(loop.fd, LOOP_CONFIGURE, &config) == 0) device_ = device;
  }
  if (device_.empty()) {
    why_ = std::string("no loop device can be attached here: ") + std::strerror(errno);
    return;
  }
  if (::mount(device_.c_str(), root_.c_str(), "ext4", MS_NOSUID | MS_NODEV, nullptr) != 0) {
    why_ = std::string("the card cannot be mounted here: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
  struct stat status {};
  if (::stat(device_.c_str(), &status) == 0) number_ = status.st_rdev;
}

LoopCard::LoopCard(const std::string& label, Unmounted_t, std::uint64_t bytes)
{
  if (!MakeImage(label, bytes, "velmora-card-" + label + ".img")) return;
  const Descriptor control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
  const Descriptor backing(::open(image_.c_str(), O_RDWR | O_CLOEXEC));
  if (control.fd < 0 || backing.fd < 0) {
    why_ = std::string("no loop devices here: ") + std::strerror(errno);
    return;
  }
  // A device of its own, which no other program can take between finding
  // and attaching it.
  index_ = ::ioctl(control.fd, LOOP_CTL_ADD, -1);
  if (index_ < 0) {
    why_ = std::string("no loop device can be added here: ") + std::strerror(errno);
    return;
  }
  device_ = "/dev/loop" + std::to_string(index_);
  unsigned major = 0;
  unsigned minor = 0;
  char colon = 0;
  std::ifstream numbers("/sys/devices/virtual/block/loop" + std::to_string(index_) + "/dev");
  if (!(numbers >> major >> colon >> minor) || colon != ':') {
    why_ = "the new loop device has no number in sysfs";
    return;
  }
  const dev_t number = ::makedev(major, minor);
  if (::mknod(device_.c_str(), S_IFBLK | 0660, number) != 0 && errno != EEXIST) {
    why_ = std::string("no node for the new loop device: ") + std::strerror(errno);
    return;
  }
  // Held open until the card goes: with autoclear, its last close lets go of
  // the image.
  loop_ = ::open(device_.c_str(), O_RDWR | O_CLOEXEC);
  loop_config config{};
  config.fd = static_cast<__u32>(backing.fd);
  config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
  if (loop_ < 0 || ::ioctl(loop_, LOOP_CONFIGURE, &config) != 0) {
    why_ = std::string("the image cannot be attached here: ") + std::strerror(errno);
    return;
  }
  number_ = number;
}

bool LoopCard::TakeOut()
{
  if (!mounted_ || ::umount2(root_.c_str(), 0) != 0) return false;
  mounted_ = false;
  return true;
}

LoopCard::~LoopCard()
{
  if (mounted_) ::umount2(root_.c_str(), MNT_DETACH);
  if (loop_ >= 0) {
    // Detached only while it is still this card's image: the device is the
    // whole machine's.
    struct stat image {};
    loop_info64 info{};
    if (number_ != 0 && ::stat(image_.c_str(), &image) == 0 && ::ioctl(loop_, LOOP_GET_STATUS64, &info) == 0 &&
        info.lo_device == image.st_dev && info.lo_inode == image.st_ino)
      ::ioctl(loop_, LOOP_CLR_FD);
    ::close(loop_);
  }
  if (index_ >= 0) {
    // udev, and a UDisks2 daemon, look at a device that changed for a moment
    // after; it goes once they let go of it.
    const Descriptor control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    for (int tries = 0; control.fd >= 0 && tries < 100; ++tries) {
      if (::ioctl(control.fd, LOOP_CTL_REMOVE, index_) == 0 || errno != EBUSY) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

std::u16string LoopCard::Wide() const
{
  return glo::GLO_FileNameToWide(root_.string());
}

}  // namespace vtest
