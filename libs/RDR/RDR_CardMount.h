#pragma once
// One mount of a card, as the transfer that took it saw it. A folder is
// only a name: the desktop may mount the same card elsewhere, and the next
// card in the same reader may be mounted on the very same folder. What a
// transfer may unmount is the mount it took, and only while that mount is
// still the one on its folder.

#include <cstdint>
#include <optional>
#include <string>

namespace rdr {

struct CardMount_t {
  std::uint64_t id = 0;      // the kernel's number of the mount (statx STATX_MNT_ID, mountinfo's first field)
  std::uint64_t device = 0;  // the device that files below the root report (st_dev)
  std::string folder;        // the mount point, as the file system names it

  bool operator==(const CardMount_t&) const = default;
};

// The mount whose root the folder is right now, links not followed;
// nullopt when the folder is no mount root or cannot be looked at.
std::optional<CardMount_t> RDR_MountAt(const std::string& folder);
// The same for a root as the program names it, relative to the current
// folder where it is relative.
std::optional<CardMount_t> RDR_MountAt(const std::u16string& root);

// Whether the mount is still the one seen on its folder: the folder is the
// root of a mount with that id and device, nothing is mounted on top of it,
// and the kernel's mount table lists that mount there.
bool RDR_IsStillMounted(const CardMount_t& mount);

}  // namespace rdr
