#pragma once
// Private helpers of the dismount and the cards in readers: flush a
// volume, and unmount the mount a transfer took, the way the machine
// allows, and nothing else.

#include <sys/types.h>

#include <memory>
#include <string>

#include "RDR_CardMount.h"
#include "RDR_DismountVolume.h"

namespace rdr {

class UDisks2_t;

// The UDisks2 client the sources ask for, where the daemon runs; null
// otherwise.
std::unique_ptr<UDisks2_t> RDR_UDisks2For(const ReaderSources_t& sources);

// syncfs on the volume mounted at folder; raises win::FileError_t with root.
void RDR_FlushVolume(const std::u16string& root, const std::string& folder);

// Unmounts the mount taken, whose file system is on the device (0 where
// no block device is known): through the client where there is one and it
// lists that folder as the one mount point of the device, else by
// umount2. Before every attempt the folder's mount must still be the one
// taken; once it is not, there is nothing of ours left to unmount, and
// nothing is done. A busy volume is tried again 500 ms later, 4 attempts
// in all. Raises win::Error_t with the last refusal's errno.
void RDR_UnmountTaken(const CardMount_t& taken, dev_t device, UDisks2_t* client);

// One attempt of the above, for clean-up that must not wait or raise:
// true when the mount taken is no longer mounted there.
bool RDR_TryUnmountTaken(const CardMount_t& taken, dev_t device, UDisks2_t* client) noexcept;

}  // namespace rdr
