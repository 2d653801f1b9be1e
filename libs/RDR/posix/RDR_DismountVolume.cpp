// The dismount of a card: syncfs on its volume, then an unmount through
// UDisks2 over the system bus, which lets a desktop user unmount what the
// desktop mounted for them, or, where UDisks2 does not run, by umount2,
// which needs privileges.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "GLO_Exception.h"
#include "GLO_Text.h"
#include "RDR_DismountVolume.h"
#include "RDR_UDisks2.h"
#include "RDR_Unmount.h"
#include "WIN_Error.h"
#include "WIN_Handle.h"
#include "WIN_MountTable.h"
#include "WIN_Utilities.h"

namespace rdr {
namespace {

constexpr int Attempts = 4;
constexpr std::chrono::milliseconds Pause{500};

bool IsRemovableRoot(const std::string& folder, const win::DriveSources_t& sources)
{
  for (const win::Drive_t& drive : win::WIN_ListDrives(sources))
    if (win::WIN_SystemPath(drive.root) == folder) return drive.type == win::DriveType_t::Removable;
  return false;
}

// The device of the volume the table lists on the folder: of several
// volumes mounted there, the last one.
dev_t MountedDevice(const std::string& folder, const std::u16string& mountTable)
{
  dev_t device = 0;
  for (const win::MountEntry_t& entry : win::WIN_ReadMountTable(mountTable))
    if (entry.mountPoint == folder) device = entry.device;
  return device;
}

// One attempt: 0 when the mount taken is no longer on its folder, else
// the errno of the refusal. A volume that UDisks2 does not manage (a FUSE
// or RAM file system), does not list on that folder alone, or whose daemon
// went away, is unmounted directly.
int UnmountOnce(const CardMount_t& taken, dev_t device, UDisks2_t* client)
{
  if (!RDR_IsStillMounted(taken)) return 0;
  if (client != nullptr && device != 0) {
    try {
      if (client->Unmount(device, taken.folder) == UDisks2_t::Unmount_t::Unmounted) return 0;
    } catch (const win::Error_t& refused) {
      const auto code = refused.Code();
      if (code != ENODEV && code != ECONNRESET && code != ETIMEDOUT) return static_cast<int>(code);
    }
    // The daemon's answer took time: the folder is looked at again.
    if (!RDR_IsStillMounted(taken)) return 0;
  }
  // Between the look and the call lie a few microseconds that no system
  // call closes: umount2 takes a path, not a mount.
  return ::umount2(taken.folder.c_str(), UMOUNT_NOFOLLOW) == 0 ? 0 : errno;
}

}  // namespace

namespace {

// Unmounts the mount taken, through UDisks2 where it runs and knows the
// volume's device.
void Unmount(const CardMount_t& taken, const ReaderSources_t& sources)
{
  const auto client = RDR_UDisks2For(sources);
  RDR_UnmountTaken(taken, client != nullptr ? MountedDevice(taken.folder, sources.drives.mountTable) : 0, client.get());
}

}  // namespace

std::unique_ptr<UDisks2_t> RDR_UDisks2For(const ReaderSources_t& sources)
{
  if (!sources.udisks) return nullptr;
  return UDisks2_t::Connect(sources.bus.empty() ? UDisks2_t::SystemBusAddress() : sources.bus);
}

void RDR_FlushVolume(const std::u16string& root, const std::string& folder)
{
  const win::Handle_t volume(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!volume.IsValid()) throw win::FileError_t(GLO_HERE, root);
  if (::syncfs(volume.Get()) != 0) throw win::FileError_t(GLO_HERE, root);
}

void RDR_UnmountTaken(const CardMount_t& taken, dev_t device, UDisks2_t* client)
{
  for (int attempt = 1;; ++attempt) {
    const int refusal = UnmountOnce(taken, device, client);
    if (refusal == 0) return;
    // Only a busy volume may come free; other refusals stay as they are.
    // Never a lazy unmount: it would hide a busy card that is still being
    // written.
    if (refusal != EBUSY || attempt == Attempts) throw win::Error_t(GLO_HERE, static_cast<std::uint32_t>(refusal));
    std::this_thread::sleep_for(Pause);
  }
}

bool RDR_TryUnmountTaken(const CardMount_t& taken, dev_t device, UDisks2_t* client) noexcept
{
  try {
    return UnmountOnce(taken, device, client) == 0;
  } catch (...) {
    return false;
  }
}

void RDR_DismountVolume(const CardMount_t& taken, const ReaderSources_t& sources)
{
  if (!IsRemovableRoot(taken.folder, sources.drives)) return;
  RDR_FlushVolume(glo::GLO_FileNameToWide(taken.folder), taken.folder);
  Unmount(taken, sources);
}

}  // namespace rdr
