// Readers from sysfs: every disk below <sysfs>/class/block that is no
// partition, is removable (as the drive list tells it) and is no floppy or
// optical drive. Its cards' file systems are the disk itself and its
// partitions; which of them is mounted where comes from the mount table,
// and is trusted only as far as statx confirms it.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>

#include "GLO_Text.h"
#include "RDR_CardMount.h"
#include "RDR_CardReaders.h"
#include "WIN_BlockDevice.h"
#include "WIN_DebugServer.h"
#include "WIN_MountTable.h"
#include "WIN_ResourceString.h"
#include "WIN_Utilities.h"

namespace rdr {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t NoCardName = 4128;

// A block device that may hold a card's file system.
struct Volume_t {
  std::string name;
  std::uint64_t device = 0;
  std::uint64_t size = 0;  // in 512-byte sectors; 0 for a reader without a card
};

// A reader as sysfs shows it: the disk, then its partitions by name.
struct Disk_t {
  fs::path folder;
  std::vector<Volume_t> volumes;
};

// Where sysfs keeps its devices: where the disks' attachments are looked up.
fs::path Devices(const fs::path& sysfs)
{
  std::error_code error;
  fs::path devices = fs::canonical(sysfs / "devices", error);
  return error ? sysfs : devices;
}

std::vector<Disk_t> ReaderDisks(const fs::path& sysfs)
{
  const fs::path devices = Devices(sysfs);
  std::error_code error;
  std::vector<Disk_t> disks;
  for (fs::directory_iterator entry(sysfs / "class" / "block", error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code pathError;
    const fs::path folder = fs::canonical(entry->path(), pathError);
    if (pathError || fs::exists(folder / "partition", pathError)) continue;
    const std::string name = folder.filename().string();
    if (win::WIN_IsNamed(name, "fd") || win::WIN_IsNamed(name, "sr") || !win::WIN_IsRemovableDisk(folder, devices))
      continue;
    Disk_t disk{folder, {}};
    if (const auto device = win::WIN_DeviceNumber(folder))
      disk.volumes.push_back({name, *device, win::WIN_DeviceSize(folder)});
    std::vector<Volume_t> partitions;
    for (fs::directory_iterator child(folder, pathError), last; !pathError && child != last;
         child.increment(pathError)) {
      std::error_code childError;
      if (!child->is_directory(childError) || !fs::exists(child->path() / "partition", childError)) continue;
      if (const auto device = win::WIN_DeviceNumber(child->path()))
        partitions.push_back({child->path().filename().string(), *device, win::WIN_DeviceSize(child->path())});
    }
    std::sort(partitions.begin(), partitions.end(),
              [](const Volume_t& a, const Volume_t& b) { return a.name < b.name; });
    disk.volumes.insert(disk.volumes.end(), partitions.begin(), partitions.end());
    disks.push_back(std::move(disk));
  }
  return disks;
}

// Whether the mount was made by FUSE, which reports a device number of
// its own: the source names the card's device instead.
bool ServedByFuse(const win::MountEntry_t& entry)
{
  return entry.fileSystem == "fuseblk" || entry.fileSystem.rfind("fuse.", 0) == 0;
}

// The statx of the folder itself, links not followed; nullopt when it
// cannot be had.
std::optional<struct statx> StatusOf(int at, const char* path, int flags, unsigned mask)
{
  struct statx seen = {};
  if (::statx(at, path, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &seen) != 0) return std::nullopt;
  return seen;
}

// Why a mount of a reader's device that the table lists is not the card's
// root; nullptr when it is. The mount's identity comes with a root.
const char* Refusal(const win::MountEntry_t& entry, const std::vector<win::MountEntry_t>& table, bool ownTable,
                    std::optional<CardMount_t>& mount)
{
  if (entry.fileSystemRoot != "/") return "not the whole file system (a bound folder)";
  const auto seen = StatusOf(AT_FDCWD, entry.mountPoint.c_str(), 0, STATX_BASIC_STATS | STATX_MNT_ID);
  if (!seen || !S_ISDIR(seen->stx_mode)) return "not a mount root now";
  // Where the kernel tells mount ids, the mount seen on the folder must be
  // the one the system's table lists: a later one on the same folder hides
  // it.
  const bool otherId = ownTable && (seen->stx_mask & STATX_MNT_ID) != 0 && seen->stx_mnt_id != entry.mountId;
  if (otherId && std::any_of(table.begin(), table.end(), [&](const win::MountEntry_t& other) {
        return other.mountPoint == entry.mountPoint && other.mountId == seen->stx_mnt_id;
      }))
    return "another mount on top";
  if (makedev(seen->stx_dev_major, seen->stx_dev_minor) != entry.device) return "not this reader's device";
  mount = RDR_MountAt(entry.mountPoint);
  if (!mount || mount->device != entry.device) return "not a mount root now";
  if (otherId) return "another mount id than the table's";
  return nullptr;
}

Card_t Locate(const Disk_t& disk, const std::vector<win::MountEntry_t>& table, bool ownDevices, bool ownTable,
              bool trace)
{
  // A later mount on the same folder hides an earlier one; statx tells
  // which one is seen there now.
  for (auto entry = table.rbegin(); entry != table.rend(); ++entry) {
    const auto volume = std::find_if(disk.volumes.begin(), disk.volumes.end(), [&](const Volume_t& candidate) {
      return candidate.device == entry->device || (ServedByFuse(*entry) && entry->source == "/dev/" + candidate.name);
    });
    if (volume == disk.volumes.end()) continue;
    std::optional<CardMount_t> mount;
    if (const char* refusal = Refusal(*entry, table, ownTable, mount)) {
      // So that "why is my card not found?" has an answer.
      if (trace && win::WIN_GetDebugServer().Enabled())
        win::WIN_GetDebugServer().Write("card lookup " + disk.folder.filename().string() + ": " + entry->mountPoint +
                                        " not taken: " + refusal + "\n");
      continue;
    }
    return {CardState_t::Mounted, volume->device, volume->name, {}, {}, volume->size * 512, *mount};
  }
  // Not mounted: the card is there when the reader reports a medium. Its
  // file system is on the first partition that holds one, else on the
  // first partition, else on the disk itself.
  if (disk.volumes.empty() || disk.volumes.front().size == 0) return {};
  const Volume_t* chosen = &disk.volumes.front();
  if (disk.volumes.size() > 1) {
    chosen = &disk.volumes[1];
    for (std::size_t i = 1; ownDevices && i < disk.volumes.size(); ++i)
      if (!win::WIN_ProbeDevice("/dev/" + disk.volumes[i].name).type.empty()) {
        chosen = &disk.volumes[i];
        break;
      }
  }
  return {CardState_t::Inserted, chosen->device, chosen->name, {}, {}, chosen->size * 512, {}};
}

std::u16string Wide(const std::string& text)
{
  return glo::GLO_FileNameToWide(text);
}

// The first line of a file of a device's in sysfs, without the blanks a
// SCSI inquiry pads it with; empty where there is none.
std::string Attribute(const fs::path& file)
{
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  const auto first = line.find_first_not_of(' ');
  const auto last = line.find_last_not_of(" \n");
  return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

// The reader's model: the SCSI inquiry's of a USB reader, the card's name
// of an SD host.
std::string Model(const fs::path& disk)
{
  std::string model = Attribute(disk / "device" / "model");
  return model.empty() ? Attribute(disk / "device" / "name") : model;
}

// The serial of the nearest device above the disk that has one: the USB
// reader's, or the card's of an SD host.
std::string Serial(const fs::path& disk, const fs::path& devices)
{
  std::error_code error;
  for (fs::path device = fs::canonical(disk / "device", error);
       !error && device.string().starts_with(devices.string()) && device != devices; device = device.parent_path())
    if (std::string serial = Attribute(device / "serial"); !serial.empty()) return serial;
  return {};
}

// The card's label and file system UUID, read from the card itself, or its
// label from the links by label where the device cannot be read.
void Identify(Card_t& card, bool ownDevices, const std::map<std::string, std::string>& labels)
{
  const win::Probe_t probe = ownDevices ? win::WIN_ProbeDevice("/dev/" + card.deviceName) : win::Probe_t();
  std::string label = probe.label;
  if (const auto link = labels.find(card.deviceName); label.empty() && link != labels.end()) label = link->second;
  // Labels are text to be shown, not names to be opened.
  card.label = glo::GLO_ToWide(label, glo::CodePageUtf8);
  card.uuid = probe.uuid;
}

ReaderState_t Describe(const Disk_t& disk, Card_t card, const fs::path& devices, bool ownDevices,
                       const std::map<std::string, std::string>& labels)
{
  ReaderState_t state;
  Reader_t& reader = state.reader;
  reader.id = Wide(disk.folder.string());
  reader.name = disk.folder.filename().string();
  reader.device = win::WIN_DeviceNumber(disk.folder).value_or(0);
  reader.model = Model(disk.folder);
  reader.serial = Serial(disk.folder, devices);
  if (card.state != CardState_t::Empty) {
    Identify(card, ownDevices, labels);
    state.displayText =
        win::WIN_DriveDisplayText(card.state == CardState_t::Mounted ? card.Root() : Wide("/dev/" + card.deviceName),
                                  card.label, win::DriveType_t::Removable);
  } else {
    state.displayText = win::ResourceString_t(NoCardName, GLO_HERE).Text() + u" (" + reader.Device() + u")";
  }
  state.card = std::move(card);
  return state;
}

}  // namespace

std::u16string Reader_t::Device() const
{
  return Wide("/dev/" + name);
}

std::u16string Card_t::Root() const
{
  return state == CardState_t::Mounted ? Wide(mount.folder) : std::u16string();
}

std::vector<ReaderState_t> RDR_ListReaders(const win::DriveSources_t& sources)
{
  const auto table = win::WIN_ReadMountTable(sources.mountTable);
  const fs::path sysfs = win::WIN_SystemPath(sources.sysfs);
  const bool ownDevices = sources.SystemDevices();
  const bool ownTable = sources.SystemMountTable();
  const auto labels = win::WIN_LabelLinks(win::WIN_SystemPath(sources.byLabel));
  std::vector<ReaderState_t> readers;
  for (const Disk_t& disk : ReaderDisks(sysfs))
    readers.push_back(
        Describe(disk, Locate(disk, table, ownDevices, ownTable, false), Devices(sysfs), ownDevices, labels));
  // By the reader's place, so that a reader keeps its place in a list as
  // cards come and go.
  std::sort(readers.begin(), readers.end(),
            [](const ReaderState_t& a, const ReaderState_t& b) { return a.reader.id < b.reader.id; });
  return readers;
}

win::DriveItems_t RDR_ReaderItems(const std::vector<ReaderState_t>& readers)
{
  win::DriveItems_t items;
  for (const ReaderState_t& state : readers) items.emplace_back(state.reader.id, state.displayText);
  return items;
}

std::vector<ReaderState_t> RDR_FindReaders(const std::u16string& name, const win::DriveSources_t& sources)
{
  const auto readers = RDR_ListReaders(sources);
  using Match_t = bool (*)(const ReaderState_t&, const std::u16string&);
  for (const Match_t matches :
       {+[](const ReaderState_t&state, const std::u16string&wanted) { return state.reader.id == wanted; },
        +[](const ReaderState_t&state, const std::u16string&wanted) {
          return Wide(state.reader.name) == wanted || state.reader.Device() == wanted;
        },
        +[](const ReaderState_t&state, const std::u16string&wanted) {
          return !state.card.label.empty() && state.card.label == wanted;
        }}) {
    std::vector<ReaderState_t> found;
    for (const ReaderState_t& state : readers)
      if (matches(state, name)) found.push_back(state);
    if (!found.empty()) return found;
  }
  return {};
}

Card_t RDR_LocateCard(const Reader_t& reader, const win::DriveSources_t& sources)
{
  const auto table = win::WIN_ReadMountTable(sources.mountTable);
  const bool ownDevices = sources.SystemDevices();
  const bool ownTable = sources.SystemMountTable();
  for (const Disk_t& disk : ReaderDisks(win::WIN_SystemPath(sources.sysfs)))
    if (Wide(disk.folder.string()) == reader.id) {
      Card_t card = Locate(disk, table, ownDevices, ownTable, true);
      if (card.state != CardState_t::Empty)
        Identify(card, ownDevices, win::WIN_LabelLinks(win::WIN_SystemPath(sources.byLabel)));
      return card;
    }
  return {};
}

bool RDR_CardWentAway(const Reader_t& reader, const CardMount_t& mount) noexcept
{
  try {
    // The reader's own folder in sysfs: gone with the reader, and its size
    // 0 once the card is out.
    const std::string size = Attribute(fs::path(glo::GLO_FileNameToNarrow(reader.id)) / "size");
    if (size.empty() || size == "0") return true;
    return !RDR_IsStillMounted(mount);
  } catch (...) {
    return false;
  }
}

}  // namespace rdr
