#pragma once
// A real card for tests: an ext4 image of its own, with a label, on a loop
// device of its own, mounted on a fresh folder and so in the real mount
// table, as a card in a reader is. The loop device lets go of the image by
// itself once the card is unmounted (autoclear), so no other loop device
// is ever detached. Needs root, loop devices and mkfs.ext4; a test without
// them ends through VTEST_REQUIRE_MOUNTED (Unavailable.h).

#include <cstdint>
#include <filesystem>
#include <string>

namespace vtest {

class LoopCard {
 public:
  struct Unmounted_t {};
  static constexpr Unmounted_t Unmounted{};

  // Makes the image (mkfs.ext4 -L label), attaches it and mounts it.
  // Mounted() tells whether that worked, and Why() why not.
  explicit LoopCard(const std::string& label, std::uint64_t bytes = 8u << 20);
  // A card in a reader that nothing has mounted yet: the image, attached to
  // a loop device that the card adds for itself (LOOP_CTL_ADD), makes a node
  // for where no devtmpfs does (the UDisks2 rig's /dev), and removes again.
  // The image is named velmora-card-LABEL.img, which the rig's udev rule
  // takes for an SD card. Attached() tells whether that worked, and Why()
  // why not. A mount of the card that is left when it goes lets go of the
  // loop device when it ends (autoclear).
  LoopCard(const std::string& label, Unmounted_t, std::uint64_t bytes = 8u << 20);
  LoopCard(const LoopCard&) = delete;
  LoopCard& operator=(const LoopCard&) = delete;
  // Unmounts the card and removes its folder and image; never throws.
  ~LoopCard();

  bool Mounted() const noexcept { return mounted_; }
  const std::string& Why() const noexcept { return why_; }
  // The mount point: the card's root.
  const std::filesystem::path& Root() const noexcept { return root_; }
  std::u16string Wide() const;
  // The loop device, "/dev/loop7".
  const std::string& Device() const noexcept { return device_; }

  // Takes the card out from under its mount: unmounts it and leaves its
  // folder behind, bare, as a card pulled out does; false when that failed.
  bool TakeOut();

  // True when the image is on its loop device (mounted or not).
  bool Attached() const noexcept { return number_ != 0; }
  // The loop device's number (st_rdev of Device()); 0 when not attached.
  std::uint64_t DeviceNumber() const noexcept { return number_; }

 private:
  // Makes the card's folder and its image, named so, with an ext4 file
  // system labelled so; false, with Why(), when that fails.
  bool MakeImage(const std::string& label, std::uint64_t bytes, const std::string& name);

  std::filesystem::path folder_;
  std::filesystem::path root_;
  std::string device_;
  bool mounted_ = false;
  std::string why_;
  std::uint64_t number_ = 0;
  std::filesystem::path image_;
  // Of an unmounted card: its loop device's index, and the device held open.
  int index_ = -1;
  int loop_ = -1;
};

}  // namespace vtest
