// The card in a reader for one transfer. A card mounted by the desktop, by
// UDisks2 for us, or by this process is the same card: its root is the
// folder the live mount table lists for it and statx confirms, never the
// folder a daemon or a mount call only names.

#include <dirent.h>
#include <libmount/libmount.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "GLO_Text.h"
#include "WIN_BlockDevice.h"
#include "WIN_Error.h"
#include "WIN_FileSystem.h"
#include "WIN_ReaderCard.h"
#include "WIN_ResourceString.h"
#include "WIN_UDisks2.h"
#include "WIN_Unmount.h"

namespace win {
namespace {

constexpr const char* OwnMounts = "/run/velmora";

struct ContextFree_t {
  void operator()(libmnt_context* context) const noexcept { mnt_free_context(context); }
};

struct FolderClose_t {
  void operator()(DIR* folder) const noexcept { ::closedir(folder); }
};

std::u16string Trimmed(std::u16string text)
{
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) text.pop_back();
  return text;
}

std::u16string Reason(std::uint32_t code)
{
  return Trimmed(Error_t(GLO_HERE, code).SystemText());
}

CardNotReady_t Unmountable(const std::u16string& where, const std::u16string& reason)
{
  return CardNotReady_t(GLO_HERE,
                        ResourceString_t(ReaderCard_t::NotMounted, GLO_HERE).Format({where, reason}, GLO_HERE));
}

// The device's node, when /dev has one for this very device.
std::string DeviceNode(const std::string& name, dev_t device)
{
  const std::string node = "/dev/" + name;
  struct stat seen = {};
  if (::stat(node.c_str(), &seen) == 0 && S_ISBLK(seen.st_mode) && seen.st_rdev == device) return node;
  return {};
}

// Removes the empty folders that runs killed while they held a card left
// below /run/velmora/; one that is still mounted, or not empty, stays.
void SweepOwnMounts()
{
  const std::unique_ptr<DIR, FolderClose_t> folder(::opendir(OwnMounts));
  if (folder == nullptr) return;
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || entry->d_type != DT_DIR) continue;
    const std::string path = std::string(OwnMounts) + "/" + name;
    if (!WIN_IsMountRoot(path)) ::rmdir(path.c_str());
  }
}

// The card in the reader as the mount table and sysfs show it now.
CardState_t Card(const std::u16string& readerId, const DriveSources_t& sources)
{
  for (const Reader_t& reader : WIN_ListReaders(sources))
    if (reader.id == readerId) return WIN_LocateCard(reader, sources);
  return {};
}

}  // namespace

ReaderCard_t::ReaderCard_t(const std::u16string& readerId, const DismountSources_t& sources) : sources_(sources)
{
  const std::string name = std::filesystem::path(WIN_SystemPath(readerId)).filename().string();
  where_ = glo::GLO_FileNameToWide("/dev/" + name);
  CardState_t card = Card(readerId, sources.drives);
  if (!card.device) throw CardNotReady_t(GLO_HERE, AbsentMessage());
  device_ = *card.device;
  if (card.root.empty()) {
    udisks_ = WIN_UDisks2For(sources);
    if (udisks_ != nullptr) {
      MountWithUDisks2();
    } else if (::geteuid() == 0) {
      MountByItself(card.deviceName);
    } else {
      throw Unmountable(where_, Reason(EPERM));
    }
    // Where the card is now is what the mount table and statx say, not
    // what the daemon or the mount call named.
    try {
      card = Card(readerId, sources.drives);
    } catch (const glo::Exception_t&) {
      card = {};
    }
    if (card.root.empty() || card.device != device_) {
      Unmount();
      throw Unmountable(where_, Reason(ENOENT));
    }
  }
  folder_ = card.root;
  mountDevice_ = card.mountDevice;
  root_ = glo::GLO_FileNameToWide(folder_);
}

ReaderCard_t::~ReaderCard_t()
{
  Unmount();
}

std::u16string ReaderCard_t::AbsentMessage() const
{
  return ResourceString_t(NoCard, GLO_HERE).Format(where_, GLO_HERE);
}

void ReaderCard_t::MountWithUDisks2()
{
  // A card just inserted is known to the kernel before udev has probed its
  // file system and UDisks2 has heard of it: it is asked again for a while.
  const auto deadline = std::chrono::steady_clock::now() + NewCardSettles;
  for (;;) {
    try {
      udisks_->Mount(device_);
      mountedBy_ = MountedBy_t::UDisks2;
      return;
    } catch (const UDisks2Error_t& refused) {
      if (refused.Code() == ENODEV && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        continue;
      }
      throw Unmountable(
          where_, refused.Text().empty() ? Reason(refused.Code()) : glo::GLO_ToWide(refused.Text(), glo::CodePageUtf8));
    } catch (const Error_t& failed) {
      throw Unmountable(where_, Reason(failed.Code()));
    }
  }
}

void ReaderCard_t::MountByItself(const std::string& deviceName)
{
  const std::string node = DeviceNode(deviceName, device_);
  if (node.empty()) throw Unmountable(where_, Reason(ENOENT));
  const std::string type = WIN_ProbeDevice(node).type;
  if (type.empty()) throw Unmountable(where_, Reason(EMEDIUMTYPE));
  if (::mkdir(OwnMounts, 0755) != 0 && errno != EEXIST)
    throw Unmountable(where_, Reason(static_cast<std::uint32_t>(errno)));
  SweepOwnMounts();
  // A folder of this run's own: another run may mount the same card too.
  std::string folder = std::string(OwnMounts) + "/" + deviceName + "-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) throw Unmountable(where_, Reason(static_cast<std::uint32_t>(errno)));
  const std::unique_ptr<libmnt_context, ContextFree_t> context(mnt_new_context());
  if (context == nullptr) {
    ::rmdir(folder.c_str());
    throw Unmountable(where_, Reason(ENOMEM));
  }
  mnt_context_set_source(context.get(), node.c_str());
  mnt_context_set_target(context.get(), folder.c_str());
  mnt_context_set_fstype(context.get(), type.c_str());
  mnt_context_set_options(context.get(), "nosuid,nodev");
  if (const int failed = mnt_context_mount(context.get()); failed != 0 || mnt_context_get_status(context.get()) != 1) {
    const int code = mnt_context_get_syscall_errno(context.get());
    ::rmdir(folder.c_str());
    throw Unmountable(where_, Reason(static_cast<std::uint32_t>(code != 0 ? code : EIO)));
  }
  mountedBy_ = MountedBy_t::Itself;
  folder_ = folder;
}

void ReaderCard_t::Unmount() noexcept
{
  try {
    if (mountedBy_ == MountedBy_t::UDisks2 && udisks_ != nullptr) udisks_->Unmount(device_);
  } catch (...) {
    // The card stays mounted, as a desktop would have left it.
  }
  if (mountedBy_ == MountedBy_t::Itself) {
    // A busy card is let go of as soon as it is free, rather than kept.
    if (::umount2(folder_.c_str(), 0) != 0) ::umount2(folder_.c_str(), MNT_DETACH);
    ::rmdir(folder_.c_str());
  }
  mountedBy_ = MountedBy_t::Nobody;
}

void ReaderCard_t::Dismount()
{
  WIN_FlushVolume(root_, folder_);
  if (mountedBy_ == MountedBy_t::Itself) {
    WIN_UnmountVolume(folder_, device_, nullptr);
    ::rmdir(folder_.c_str());
  } else {
    if (udisks_ == nullptr) udisks_ = WIN_UDisks2For(sources_);
    WIN_UnmountVolume(folder_, device_, udisks_.get());
  }
  mountedBy_ = MountedBy_t::Nobody;
}

}  // namespace win
