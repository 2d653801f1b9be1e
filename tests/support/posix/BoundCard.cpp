/*
 * Gives tests a card of a fixed size: a tmpfs of that many bytes mounted on a fresh folder, which
 * is then bound at mount points and taken out again. The constructor stops at the first step that
 * fails and leaves the reason in why_. The card's device number, read after mounting, is what
 * Remove and DeviceNumber go by.
 */
#include "BoundCard.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vtest {

BoundCard::BoundCard(const std::filesystem::path& folder, std::uint64_t bytes)
{
  std::string pattern = (folder / "card-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    why_ = std::strerror(errno);
    return;
  }
  content_ = pattern;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", content_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_ = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
  struct stat seen = {};
  if (::stat(content_.c_str(), &seen) == 0) device_ = seen.st_dev;
}

BoundCard::~BoundCard()
{
  // Binds come off before the tmpfs under them, and MNT_DETACH lets go even while files on the
  // card are open.
  for (const auto& mountPoint : mountPoints_) ::umount2(mountPoint.c_str(), MNT_DETACH);
  if (mounted_) ::umount2(content_.c_str(), MNT_DETACH);
  if (!content_.empty()) ::rmdir(content_.c_str());
}

std::string BoundCard::DeviceNumber() const
{
  return std::to_string(major(device_)) + ":" + std::to_string(minor(device_));
}

bool BoundCard::Insert(const std::filesystem::path& mountPoint)
{
  std::error_code error;
  std::filesystem::create_directories(mountPoint, error);
  if (::mount(content_.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  mountPoints_.push_back(mountPoint);
  return true;
}

void BoundCard::Remove(const std::filesystem::path& mountPoint)
{
  // The program under test may have unmounted it already.
  struct stat seen = {};
  // Each pass takes off one mount. It goes on while the path still shows the card's device, so
  // binds stacked on one point all come off, and it stops once umount2 fails.
  while (::stat(mountPoint.c_str(), &seen) == 0 && seen.st_dev == device_ && ::umount2(mountPoint.c_str(), 0) == 0) {
  }
  std::erase(mountPoints_, mountPoint);
}

}  // namespace vtest
