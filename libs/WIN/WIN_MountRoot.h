#pragma once
// Whether a folder is the root of a mounted file system: what a card's
// folder must be, or it is only the bare folder a card left behind.

#include <cstdint>
#include <optional>
#include <string>

namespace win {

// Whether the folder is, right now, the root of a mounted file system,
// and of the device given, where one is (statx: the mount-root attribute
// and the device of the folder itself, links not followed).
bool WIN_IsMountRoot(const std::string& folder, std::optional<std::uint64_t> device = std::nullopt);
// The same for the folder open as the descriptor.
bool WIN_IsMountRootAt(int folder, std::uint64_t device);

}  // namespace win
