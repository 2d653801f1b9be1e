#pragma once
// A card for a fixture reader whose files outlive its unmount: a tmpfs of
// its own holds what the card holds, and the card is inserted by binding
// that tmpfs onto a mount point, which the program under test finds in its
// reader and unmounts as it would a card. The device number is the
// tmpfs's own, so that statx, the fixture sysfs and the fixture mount table
// agree. Needs root; a test without it ends through VTEST_REQUIRE_MOUNTED.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vtest {

class BoundCard {
 public:
  // Mounts the card's tmpfs below the folder, which must exist.
  explicit BoundCard(const std::filesystem::path& folder, std::uint64_t bytes = 64u << 20);
  BoundCard(const BoundCard&) = delete;
  BoundCard& operator=(const BoundCard&) = delete;
  // Takes the card out of every mount point, then unmounts its tmpfs;
  // never throws.
  ~BoundCard();

  bool Mounted() const noexcept { return mounted_; }
  const std::string& Why() const noexcept { return why_; }
  // What the card holds, whether it is inserted or not.
  const std::filesystem::path& Content() const noexcept { return content_; }
  std::uint64_t Device() const noexcept { return device_; }
  // "major:minor", as sysfs and the mount table write it.
  std::string DeviceNumber() const;

  // Binds the card onto the mount point (made when missing); false when
  // that failed.
  bool Insert(const std::filesystem::path& mountPoint);
  // Takes the card out of the mount point where it is still there.
  void Remove(const std::filesystem::path& mountPoint);

 private:
  std::filesystem::path content_;
  std::vector<std::filesystem::path> mountPoints_;
  std::uint64_t device_ = 0;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace vtest
