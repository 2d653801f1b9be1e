// The card in a reader for one transfer. A card mounted by the desktop, by
// UDisks2 for us, or by this process is the same card: its root is the
// folder that statx shows as the root of a mount of its device, whatever
// the mount table says.

#include <libmount/libmount.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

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

}  // namespace

ReaderCard_t::ReaderCard_t(const std::u16string& readerId, const DismountSources_t& sources) : sources_(sources)
{
  const std::string name = std::filesystem::path(WIN_SystemPath(readerId)).filename().string();
  const std::u16string where = glo::GLO_FileNameToWide("/dev/" + name);
  CardState_t card;
  for (const Reader_t& reader : WIN_ListReaders(sources.drives))
    if (reader.id == readerId) card = WIN_LocateCard(reader, sources.drives);
  if (!card.device) throw CardNotReady_t(GLO_HERE, ResourceString_t(NoCard, GLO_HERE).Format(where, GLO_HERE));
  device_ = *card.device;
  folder_ = card.root;
  if (folder_.empty()) {
    udisks_ = WIN_UDisks2For(sources);
    if (udisks_ != nullptr) {
      try {
        folder_ = udisks_->Mount(device_);
      } catch (const UDisks2Error_t& refused) {
        throw Unmountable(where, refused.Text().empty() ? Reason(refused.Code())
                                                        : glo::GLO_ToWide(refused.Text(), glo::CodePageUtf8));
      } catch (const Error_t& failed) {
        throw Unmountable(where, Reason(failed.Code()));
      }
    } else if (::geteuid() == 0) {
      MountByItself(card.deviceName, where);
    } else {
      throw Unmountable(where, Reason(EPERM));
    }
    if (!WIN_IsMountRoot(folder_, device_)) throw Unmountable(where, Reason(ENOENT));
  }
  root_ = glo::GLO_FileNameToWide(folder_);
}

ReaderCard_t::~ReaderCard_t()
{
  if (ownFolder_.empty()) return;
  // A busy card is let go of as soon as it is free, rather than kept.
  if (::umount2(ownFolder_.c_str(), 0) != 0) ::umount2(ownFolder_.c_str(), MNT_DETACH);
  ::rmdir(ownFolder_.c_str());
}

void ReaderCard_t::MountByItself(const std::string& deviceName, const std::u16string& where)
{
  const std::string node = DeviceNode(deviceName, device_);
  if (node.empty()) throw Unmountable(where, Reason(ENOENT));
  const std::string type = WIN_ProbeDevice(node).type;
  if (type.empty()) throw Unmountable(where, Reason(EMEDIUMTYPE));
  if (::mkdir(OwnMounts, 0755) != 0 && errno != EEXIST)
    throw Unmountable(where, Reason(static_cast<std::uint32_t>(errno)));
  const std::string folder = std::string(OwnMounts) + "/" + deviceName;
  // A folder left by a run that was killed is taken again when empty.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw Unmountable(where, Reason(static_cast<std::uint32_t>(errno)));
  const std::unique_ptr<libmnt_context, ContextFree_t> context(mnt_new_context());
  if (context == nullptr) throw Unmountable(where, Reason(ENOMEM));
  mnt_context_set_source(context.get(), node.c_str());
  mnt_context_set_target(context.get(), folder.c_str());
  mnt_context_set_fstype(context.get(), type.c_str());
  mnt_context_set_options(context.get(), "nosuid,nodev");
  if (const int failed = mnt_context_mount(context.get()); failed != 0 || mnt_context_get_status(context.get()) != 1) {
    const int code = mnt_context_get_syscall_errno(context.get());
    ::rmdir(folder.c_str());
    throw Unmountable(where, Reason(static_cast<std::uint32_t>(code != 0 ? code : EIO)));
  }
  ownFolder_ = folder;
  folder_ = folder;
}

void ReaderCard_t::Dismount()
{
  WIN_FlushVolume(root_, folder_);
  if (!ownFolder_.empty()) {
    WIN_UnmountVolume(folder_, device_, nullptr);
    ::rmdir(ownFolder_.c_str());
    ownFolder_.clear();
    return;
  }
  if (udisks_ == nullptr) udisks_ = WIN_UDisks2For(sources_);
  WIN_UnmountVolume(folder_, device_, udisks_.get());
}

}  // namespace win
