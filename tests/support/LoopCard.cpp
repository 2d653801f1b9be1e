/*
 * Builds a real ext4 card for tests. A private temporary folder holds the image file, mkfs.ext4
 * formats it with the label, a free loop device set to autoclear is attached to it, and the device
 * is mounted on the folder's card subfolder. Any failed step stores its reason in why_ and returns
 * with mounted_ still false. The destructor lazily unmounts only a mounted card, then removes the
 * whole folder, image included.
 */
#include "LoopCard.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "GLO_Text.h"
#include "Programs.h"

namespace vtest {
namespace {

// A descriptor closed when it goes.
struct Descriptor {
  // Owns fd; a negative value means no descriptor and is never closed. Copying is deleted so that
  // no descriptor is closed twice.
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

LoopCard::LoopCard(const std::string& label, std::uint64_t bytes)
{
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-loopcard-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    why_ = std::string("no temporary folder: ") + std::strerror(errno);
    return;
  }
  // As the mount table names it, without links on the way.
  folder_ = std::filesystem::canonical(pattern);
  root_ = folder_ / "card";
  const std::filesystem::path image = folder_ / "card.img";
  std::filesystem::create_directory(root_);
  {
    // O_EXCL is used because the folder is new, so the image cannot exist yet. ftruncate extends
    // the image to the requested size; errno names whichever of the two calls failed.
    const Descriptor file(::open(image.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.fd < 0 || ::ftruncate(file.fd, static_cast<off_t>(bytes)) != 0) {
      why_ = std::string("no image: ") + std::strerror(errno);
      return;
    }
  }
  if (!Run({"mkfs.ext4", "-q", "-F", "-L", label, image.string()})) {
    why_ = "mkfs.ext4 cannot make the card's file system here";
    return;
  }
  const Descriptor control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
  const Descriptor backing(::open(image.c_str(), O_RDWR | O_CLOEXEC));
  if (control.fd < 0 || backing.fd < 0) {
    why_ = std::string("no loop devices here: ") + std::strerror(errno);
    return;
  }
  // Another program may take the free device first: then the next one.
  // The device is held open until the card is mounted: with autoclear, its
  // last close would let go of the image.
  Descriptor loop(-1);
  // Up to ten tries. When another program configures the device first, LOOP_CONFIGURE fails and
  // the next try asks for a new free number; the previous device's descriptor is closed before the
  // next one opens.
  for (int tries = 0; tries < 10 && device_.empty(); ++tries) {
    const int number = ::ioctl(control.fd, LOOP_CTL_GET_FREE);
    if (number < 0) break;
    const std::string device = "/dev/loop" + std::to_string(number);
    if (loop.fd >= 0) ::close(loop.fd);
    loop.fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    loop_config config{};
    config.fd = static_cast<__u32>(backing.fd);
    // With autoclear the device detaches once it has no users left, so the mount keeps it attached
    // and the unmount releases it.
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    if (loop.fd >= 0 && ::ioctl(loop.fd, LOOP_CONFIGURE, &config) == 0) device_ = device;
  }
  if (device_.empty()) {
    why_ = std::string("no loop device can be attached here: ") + std::strerror(errno);
    return;
  }
  // MS_NOSUID and MS_NODEV make the kernel ignore set-user-id bits and device files on the card.
  if (::mount(device_.c_str(), root_.c_str(), "ext4", MS_NOSUID | MS_NODEV, nullptr) != 0) {
    why_ = std::string("the card cannot be mounted here: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

LoopCard::~LoopCard()
{
  // MNT_DETACH unmounts even while files on the card are still open.
  if (mounted_) ::umount2(root_.c_str(), MNT_DETACH);
  if (!folder_.empty()) {
    std::error_code ignored;
    // Errors are ignored so the destructor never throws.
    std::filesystem::remove_all(folder_, ignored);
  }
}

std::u16string LoopCard::Wide() const
{
  return glo::GLO_FileNameToWide(root_.string());
}

}  // namespace vtest
