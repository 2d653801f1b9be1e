// The card in a reader for one transfer. A card mounted by the desktop, by
// UDisks2 for us, or by this process is the same card: its root is a
// folder the live mount table lists for it and statx confirms, never the
// folder a daemon or a mount call only names. What is taken is one mount,
// by its identity, and only that mount is ever unmounted again.

#include <libmount/libmount.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "GLO_Exception.h"
#include "GLO_Text.h"
#include "RDR_MountFolder.h"
#include "RDR_ReaderCard.h"
#include "RDR_UDisks2.h"
#include "RDR_Unmount.h"
#include "WIN_BlockDevice.h"
#include "WIN_Error.h"
#include "WIN_ResourceString.h"
#include "WIN_Utilities.h"

namespace rdr {
namespace {

struct ContextFree_t {
  void operator()(libmnt_context* context) const noexcept { mnt_free_context(context); }
};

std::u16string Trimmed(std::u16string text)
{
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) text.pop_back();
  return text;
}

std::u16string Reason(std::uint32_t code)
{
  return Trimmed(win::Error_t(GLO_HERE, code).SystemText());
}

// The device's node, when /dev has one for this very device.
std::string DeviceNode(const std::string& name, dev_t device)
{
  const std::string node = "/dev/" + name;
  struct stat seen = {};
  if (::stat(node.c_str(), &seen) == 0 && S_ISBLK(seen.st_mode) && seen.st_rdev == device) return node;
  return {};
}

// The mount of the device on the folder, confirmed by statx and the
// kernel's table; nullopt when the folder holds no mount of it.
std::optional<CardMount_t> MountOn(const std::string& folder, dev_t device)
{
  auto mount = RDR_MountAt(folder);
  if (!mount || mount->device != device || !RDR_IsStillMounted(*mount)) return std::nullopt;
  return mount;
}

}  // namespace

ReaderCard_t::ReaderCard_t(const Reader_t& reader, const ReaderSources_t& sources, win::Event_t& stop, Words_t words)
    : sources_(sources), reader_(reader), words_(words), where_(reader.Device())
{
  // The card in the reader now: the card of the last transfer may be gone,
  // and its folder with it or left behind bare.
  card_ = RDR_LocateCard(reader, sources.drives);
  const Card_t& card = card_;
  if (card.state == CardState_t::Empty) {
    // Inserting a card cannot help a reader that is gone.
    if (::access(glo::GLO_FileNameToNarrow(reader.id).c_str(), F_OK) != 0)
      throw win::CardNotReady_t(GLO_HERE, win::ResourceString_t(ReaderGone, GLO_HERE).Format(where_, GLO_HERE));
    throw win::CardNotReady_t(GLO_HERE, AbsentMessage());
  }
  device_ = card.device;
  if (card.state == CardState_t::Mounted) {
    mount_ = card.mount;
  } else {
    udisks_ = RDR_UDisks2For(sources);
    if (udisks_ != nullptr) {
      MountWithUDisks2(stop, card.deviceName);
    } else if (::geteuid() == 0) {
      MountByItself(card.deviceName);
    } else {
      throw win::CardNotReady_t(GLO_HERE, Text(NoMounter).Format(where_, GLO_HERE));
    }
  }
  root_ = glo::GLO_FileNameToWide(mount_.folder);
}

ReaderCard_t::~ReaderCard_t()
{
  Unmount();
}

std::u16string ReaderCard_t::AbsentMessage() const
{
  return Text(NoCard).Format(where_, GLO_HERE);
}

win::ResourceString_t ReaderCard_t::Text(const std::uint32_t (&kind)[2]) const
{
  return win::ResourceString_t(kind[words_ == Words_t::Console ? 1 : 0], GLO_HERE);
}

win::CardNotReady_t ReaderCard_t::Unmountable(const std::u16string& reason) const
{
  return win::CardNotReady_t(GLO_HERE, Text(NotMounted).Format({where_, reason}, GLO_HERE));
}

bool ReaderCard_t::WentAway() const noexcept
{
  return RDR_CardWentAway(reader_, mount_);
}

void ReaderCard_t::MountWithUDisks2(win::Event_t& stop, const std::string& deviceName)
{
  // What the daemon refuses, the user may still mount by its own tools.
  const auto cannotMount = [&](const std::u16string& reason) {
    return win::CardNotReady_t(
        GLO_HERE, Text(Refused).Format({where_, reason, glo::GLO_FileNameToWide("/dev/" + deviceName)}, GLO_HERE));
  };
  udisks_->StopOn(&stop);
  // A card just inserted is known to the kernel before udev has probed its
  // file system and UDisks2 has heard of it: it is asked again for a while.
  const auto deadline = std::chrono::steady_clock::now() + NewCardSettles;
  UDisks2_t::Mounted_t mounted;
  for (;;) {
    try {
      mounted = udisks_->Mount(device_);
      break;
    } catch (const UDisks2Error_t& refused) {
      if (refused.Code() == ENODEV && std::chrono::steady_clock::now() < deadline) {
        if (stop.Wait(std::chrono::milliseconds(250))) throw glo::Terminate_t(GLO_HERE);
        continue;
      }
      throw cannotMount(refused.Text().empty() ? Reason(refused.Code())
                                               : glo::GLO_ToWide(refused.Text(), glo::CodePageUtf8));
    } catch (const win::Error_t& failed) {
      throw cannotMount(Reason(failed.Code()));
    }
  }
  // The stop ends the mounting, not the transfer's last unmount.
  udisks_->StopOn(nullptr);
  // Where the card is now is what the kernel says, not what the daemon
  // named; a mount made by others meanwhile is taken, but not owned.
  const auto mount = MountOn(mounted.folder, device_);
  if (mounted.made) {
    mountedBy_ = MountedBy_t::UDisks2;
    mount_.folder = mounted.folder;
  }
  if (!mount) {
    Unmount();
    throw cannotMount(Reason(ENOENT));
  }
  mount_ = *mount;
}

void ReaderCard_t::MountByItself(const std::string& deviceName)
{
  const std::string node = DeviceNode(deviceName, device_);
  if (node.empty()) throw Unmountable(Reason(ENOENT));
  const std::string type = win::WIN_ProbeDevice(node).type;
  if (type.empty()) throw Unmountable(Reason(EMEDIUMTYPE));
  // A folder of this run's own: another run may mount the same card too.
  try {
    ownFolder_ = std::make_unique<MountFolder_t>(deviceName);
  } catch (const win::Error_t& failed) {
    throw Unmountable(Reason(failed.Code()));
  }
  const std::string& folder = ownFolder_->Path();
  const std::unique_ptr<libmnt_context, ContextFree_t> context(mnt_new_context());
  if (context == nullptr) {
    ownFolder_.reset();
    throw Unmountable(Reason(ENOMEM));
  }
  mnt_context_set_source(context.get(), node.c_str());
  mnt_context_set_target(context.get(), folder.c_str());
  mnt_context_set_fstype(context.get(), type.c_str());
  mnt_context_set_options(context.get(), "nosuid,nodev");
  const int failed = mnt_context_mount(context.get());
  const bool mounted = mnt_context_get_status(context.get()) == 1;
  // The card's root is the folder made, whatever else mounts the card
  // meanwhile; the identity is read before anything could be stacked on it.
  // Whatever is mounted on this run's own folder is its own, also where a
  // helper program mounted it through FUSE, with a device of FUSE's.
  const auto mount = mounted ? RDR_MountAt(folder) : std::nullopt;
  if (failed != 0 || !mount || !RDR_IsStillMounted(*mount)) {
    const int code = failed != 0 ? mnt_context_get_syscall_errno(context.get()) : ENOENT;
    // A mount made before a later step failed is undone, not left behind.
    if (mounted) ::umount2(folder.c_str(), UMOUNT_NOFOLLOW);
    ownFolder_.reset();
    throw Unmountable(Reason(static_cast<std::uint32_t>(code != 0 ? code : EIO)));
  }
  mount_ = *mount;
  mountedBy_ = MountedBy_t::Itself;
}

void ReaderCard_t::Unmount() noexcept
{
  if (mountedBy_ == MountedBy_t::UDisks2 && udisks_ != nullptr) {
    if (mount_.id != 0) {
      RDR_TryUnmountTaken(mount_, device_, udisks_.get());
    } else {
      // A mount the daemon made for us but the kernel does not confirm:
      // the daemon takes it back while it lists that folder alone.
      try {
        udisks_->Unmount(device_, mount_.folder);
      } catch (...) {
        // It stays mounted, as a desktop would have left it.
      }
    }
  }
  // Never lazily: a busy card stays mounted on its folder rather than
  // being hidden while something still writes to it.
  if (mountedBy_ == MountedBy_t::Itself) RDR_TryUnmountTaken(mount_, 0, nullptr);
  ownFolder_.reset();
  mountedBy_ = MountedBy_t::Nobody;
}

void ReaderCard_t::Dismount()
{
  RDR_FlushVolume(root_, mount_.folder);
  if (mountedBy_ == MountedBy_t::Itself) {
    RDR_UnmountTaken(mount_, device_, nullptr);
  } else {
    if (udisks_ == nullptr) udisks_ = RDR_UDisks2For(sources_);
    RDR_UnmountTaken(mount_, device_, udisks_.get());
  }
  ownFolder_.reset();
  mountedBy_ = MountedBy_t::Nobody;
}

}  // namespace rdr
