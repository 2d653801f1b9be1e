#pragma once
// Private helpers of the dismount and the cards in readers: flush a
// volume, and unmount it the way the machine allows.

#include <sys/types.h>

#include <memory>
#include <string>

#include "WIN_DismountVolume.h"

namespace win {

class UDisks2_t;

// The UDisks2 client the sources ask for, where the daemon runs; null
// otherwise.
std::unique_ptr<UDisks2_t> WIN_UDisks2For(const DismountSources_t& sources);

// syncfs on the volume mounted at folder; raises FileError_t with root.
void WIN_FlushVolume(const std::u16string& root, const std::string& folder);

// Unmounts the file system of device mounted at folder: through the client
// where there is one, else by umount2. A busy volume is tried again 500 ms
// later, 4 attempts in all. Raises Error_t with the last refusal's errno.
void WIN_UnmountVolume(const std::string& folder, dev_t device, UDisks2_t* client);

}  // namespace win
