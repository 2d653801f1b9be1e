#include "AVN_HalcyonDcp.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "AVN_CardFiles.h"
#include "AVN_CardLayout.h"
#include "AVN_CardNames.h"
#include "AVN_CopyToFile.h"
#include "AVN_Exceptions.h"
#include "AVN_UpdateRegionFile.h"
#include "BIN_FileStream.h"
#include "FIL_File.h"
#include "GLO_Exception.h"
#include "GLO_Text.h"
#include "WIN_CardNotReady.h"
#include "WIN_Drives.h"
#include "WIN_Error.h"
#include "WIN_File.h"
#include "WIN_FoundFile.h"
#include "WIN_ResourceString.h"
#include "WIN_Utilities.h"
#include "WIN_VolumeNames.h"

namespace avn {
namespace {

constexpr int ConfigurationFolderMode = 1;
constexpr std::uint32_t CardBusy = 2040;
constexpr std::uint32_t PathInTheWay = 2041;
constexpr std::uint32_t UpdateInErasedFolder = 2042;
constexpr std::uint32_t NotACopyableFile = 2043;
constexpr std::uint32_t CardDiffers = 2046;
constexpr std::uint32_t VolumeInside = 2053;
constexpr std::uint32_t NameNotHeld = 2055;
// The longest name a card's file system holds, in bytes, and what the
// temporary name adds to a file's.
constexpr std::size_t NameMax = 255;
constexpr std::size_t LongestSuffix = 12;

[[noreturn]] void Refuse(std::uint32_t message, const std::vector<std::u16string>& arguments)
{
  throw CardRefused_t(GLO_HERE, win::ResourceString_t(message, GLO_HERE).Format(arguments, GLO_HERE));
}

// The bytes of a folder's entries where they take the most: on FAT, one
// entry of 32 bytes for the short name and one more for every 13
// characters of the long one, besides "." and "..".
constexpr std::uint64_t EntryBytes = 32;
constexpr std::uint64_t LongNameChunk = 13;

// A card path as the user sees it: below the card's root.
std::u16string BelowRoot(const std::u16string& root, const std::u16string& path)
{
  const std::u16string rest = path.substr(std::min(path.size(), root.size()));
  return rest.substr(std::min(rest.size(), rest.find_first_not_of(u'/')));
}

// What the folders take that the update makes where the card has none,
// each with room for its entries, and the list of ready files, in whole
// allocation units. (Folders that are there take the new names in the room
// they have.)
std::uint64_t FolderSpace(UpdateRegionFile_t& region, const std::u16string& root, std::uint64_t unit)
{
  const std::u16string card = CardFolder(root, u"");
  std::set<std::u16string> paths;
  for (const auto& [kind, database] : region.Databases()) {
    for (const auto& file : database->CardFiles(root)) paths.insert(file);
    for (const auto& copy : database->CopiedFiles(root)) paths.insert(copy.card);
  }
  // Each missing folder with the names that go into it: a file under its
  // temporary name, a folder under its own.
  std::map<std::u16string, std::set<std::u16string>> made;
  // Whether each folder is there, looked at once for all its files.
  std::map<std::u16string, bool> there;
  const auto isFolder = [&there](const std::u16string& folder) {
    if (const auto known = there.find(folder); known != there.end()) return known->second;
    return there.emplace(folder, win::WIN_PathKind(folder) == win::PathKind_t::Folder).first->second;
  };
  for (const auto& path : paths) {
    std::size_t end = path.find_last_of(u'/');
    std::u16string name = path.substr(end + 1) + u".velmora-new";
    while (end != std::u16string::npos && end + 1 > card.size()) {
      const std::u16string folder = path.substr(0, end + 1);
      if (isFolder(folder)) break;
      made[folder].insert(name);
      const std::size_t above = path.find_last_of(u'/', end - 1);
      name = path.substr(above + 1, end - above - 1);
      end = above;
    }
  }
  std::uint64_t bytes = 0;
  for (const auto& [folder, names] : made) {
    std::uint64_t entries = 2;
    for (const auto& name : names) entries += 1 + (name.size() + LongNameChunk - 1) / LongNameChunk;
    bytes += AVN_Allocated(entries * EntryBytes, unit);
  }
  // The list that marks the new files ready, at the root.
  std::vector<std::u16string> places;
  for (const auto& path : paths) places.push_back(BelowRoot(root, path));
  return bytes + AVN_Allocated(CardStage_t::ReadyListBytes(places), unit);
}

}  // namespace

HalcyonDcp_t::HalcyonDcp_t(std::u16string root) : Root(std::move(root))
{
  glo::GLO_Assert(!Root.empty(), GLO_HERE);
}

HalcyonDcp_t::~HalcyonDcp_t() = default;

std::uint64_t HalcyonDcp_t::FreeSpace() const
{
  return win::WIN_GetFreeDiskSpace(Root);
}

void HalcyonDcp_t::Hold()
{
  if (card_ != nullptr) return;
  auto card = std::make_unique<win::ConfinedFolder_t>(Root);
  if (requiredDevice_ && !card->IsMountRootOf(*requiredDevice_)) throw win::CardNotReady_t(GLO_HERE, absent_);
  // A volume mounted inside the card would fail the transfer half-way,
  // after the card has changed: it is refused before.
  if (const auto inside = win::WIN_MountPointsBelow(Root); !inside.empty()) {
    std::error_code error;
    const auto resolved = std::filesystem::canonical(win::WIN_SystemPath(Root), error);
    Refuse(VolumeInside, {BelowRoot(error ? Root : glo::GLO_FileNameToWide(resolved.string()), inside.front())});
  }
  card_ = std::move(card);
  locked_ = false;
  written_ = {};
}

void HalcyonDcp_t::Claim()
{
  if (locked_ || card_ == nullptr) return;
  if (!card_->Lock()) Refuse(CardBusy, {});
  locked_ = true;
}

void HalcyonDcp_t::RequireMountOf(std::uint64_t device, std::u16string absent)
{
  requiredDevice_ = device;
  absent_ = std::move(absent);
}

void HalcyonDcp_t::Flush()
{
  if (card_ != nullptr) card_->Sync();
}

void HalcyonDcp_t::ReadBack(win::Event_t& stop, TransferProgress_t& progress)
{
  CardReadBack_t readBack(written_.Files(), ioa::PhaseReadingBack, progress, stop);
  for (std::size_t i = 0; i < readBack.Files().size(); ++i)
    if (readBack.Check(i)) {
      // A card taken out while it was read is gone, not counterfeit.
      if (card_ != nullptr) card_->CheckPresent();
      throw CardReadBackFailed_t(
          GLO_HERE, win::ResourceString_t(CardDiffers, GLO_HERE)
                        .Format({BelowRoot(Root, stage_ != nullptr ? stage_->Final(readBack.Files()[i].card)
                                                                   : readBack.Files()[i].card)},
                                GLO_HERE));
    }
}

void HalcyonDcp_t::Changing(const std::function<void()>& change)
{
  Claim();
  try {
    change();
  } catch (const win::CardRemoved_t&) {
    throw;
  } catch (const win::FileError_t&) {
    // A card taken out is told as gone, whichever step noticed it.
    if (card_ != nullptr) card_->CheckPresent();
    throw;
  }
}

void HalcyonDcp_t::Commit(TransferProgress_t& progress, win::Event_t& stop, const std::function<void()>& committed)
{
  if (stage_ == nullptr) return;
  Changing([&] {
    stage_->Commit(
        progress, stop, [this] { Flush(); },
        [&] {
          if (committed) committed();
          committedAt_ = true;
        });
  });
  Flush();
  written_.Relocate([this](const std::u16string& path) { return stage_->Final(path); });
  stage_.reset();
  // The files went where the card's folders were when first used: the
  // folders must still be there, not moved or replaced meanwhile.
  if (card_ != nullptr) card_->CheckFolders();
  // The names as the card now lists them, with their sizes: each the very
  // name, not one that differs in case. Each folder is listed once.
  std::map<std::u16string, std::map<std::u16string, std::uint64_t>> listed;
  const auto listedSize = [&listed](const std::u16string& path) -> std::optional<std::uint64_t> {
    const std::size_t slash = path.rfind(u'/');
    const std::u16string folder = path.substr(0, slash + 1);
    auto files = listed.find(folder);
    if (files == listed.end()) {
      std::map<std::u16string, std::uint64_t> sizes;
      for (win::FoundFile_t found(folder + u"*"); found.Found(); found.Next())
        if (found.IsRegular()) sizes.emplace(found.Name(), found.Size());
      files = listed.emplace(folder, std::move(sizes)).first;
    }
    const auto file = files->second.find(path.substr(slash + 1));
    if (file == files->second.end()) return std::nullopt;
    return file->second;
  };
  for (const auto& file : written_.Files()) {
    const std::optional<std::uint64_t> size = listedSize(file.card);
    std::uint64_t expected = file.written.length;
    if (!file.source.empty()) {
      win::File_t source;
      source.Open(file.source, win::FileAccess_t::Read, win::FileCreation_t::OpenExisting);
      expected = source.Size();
    }
    if (!size || *size != expected) {
      // A card taken out meanwhile is gone, not counterfeit.
      if (card_ != nullptr) card_->CheckPresent();
      throw CardReadBackFailed_t(
          GLO_HERE, win::ResourceString_t(CardDiffers, GLO_HERE).Format({BelowRoot(Root, file.card)}, GLO_HERE));
    }
  }
}

void HalcyonDcp_t::Finish()
{
  const auto card = std::move(card_);
  if (card != nullptr) card->Sync();
  committedAt_ = false;
}

void HalcyonDcp_t::Abandon() noexcept
{
  if (stage_ != nullptr) {
    abandoned_.erasedFirst = stage_->EraseFirst && stage_->Written();
    abandoned_.written = stage_->Written();
    stage_->Abandon();
    abandoned_.left = stage_->Left();
    stage_.reset();
  }
  card_.reset();
}

CardHolds_t HalcyonDcp_t::Holds(bool cardGone) const noexcept
{
  // Past the commit point the new files are what the card is to hold, until
  // the last flush has told that it does.
  if (committedAt_) return CardHolds_t::Unfinished;
  if (abandoned_.erasedFirst) return CardHolds_t::Erased;
  if (!(cardGone ? abandoned_.written : abandoned_.left)) return CardHolds_t::AsBefore;
  return heldFiles_ ? CardHolds_t::BeforeAndNew : CardHolds_t::NoneAndNew;
}

void HalcyonDcp_t::ProgramUpdate(const AviationDatabase_t& update, win::Event_t& stop, TransferProgress_t& progress,
                                 tui::ProgressDlgIntf_t& dialog)
{
  Hold();
  UpdateRegionFile_t region(update, Root, stop, progress);
  std::vector<std::uint32_t> kinds;
  for (const auto& [kind, database] : region.Databases()) kinds.push_back(kind);
  AVN_CheckCardKinds(kinds);
  for (const auto kind : kinds)
    if (std::find(kinds_.begin(), kinds_.end(), kind) == kinds_.end()) kinds_.push_back(kind);
  CheckCard(region, update);
  const std::uint64_t free = FreeSpace();
  std::uint64_t freed = 0;
  std::uint64_t needed = 0;
  const std::uint64_t unit = card_->AllocationUnit();
  region.ComputeSpace(freed, needed, unit);
  needed += FolderSpace(region, Root, unit);
  // What a cut-off transfer left is finished or undone before this job's
  // first file; the files of this job's earlier ones are its own.
  const bool first = stage_ == nullptr;
  if (first) stage_ = std::make_unique<CardStage_t>(Root);
  // The new files go beside the old ones where the card has room for both;
  // else the old ones must go first.
  if (needed > free) {
    // A card that cannot tell its free space reports the largest count; the
    // sum must not wrap around to a small one.
    const std::uint64_t available = freed > std::numeric_limits<std::uint64_t>::max() - free
                                        ? std::numeric_limits<std::uint64_t>::max()
                                        : free + freed;
    if (needed > available) throw InsufficientCardFreeSpace_t(GLO_HERE, needed, available);
    if (eraseFirst_ && !eraseFirst_(needed, free)) throw TransferDeclined_t(GLO_HERE);
    stage_->EraseFirst = true;
  }
  Changing([&] {
    if (first) AVN_RepairCard(Root);
    region.WriteAll(dialog, written_, *stage_);
  });
}

bool HalcyonDcp_t::CheckPlace(const std::u16string& path, FolderKinds_t& folders) const
{
  // Each folder on the way down from the root, then the file itself unless
  // the path ends in a separator.
  for (std::size_t start = Root.size() + 1; start < path.size();) {
    const auto separator = path.find(u'/', start);
    const bool folder = separator != std::u16string::npos;
    const std::u16string place = folder ? path.substr(0, separator) : path;
    win::PathKind_t kind;
    if (!folder) {
      kind = win::WIN_PathKind(place);
    } else if (const auto known = folders.find(place); known != folders.end()) {
      kind = known->second;
    } else {
      kind = folders.emplace(place, win::WIN_PathKind(place)).first->second;
    }
    if (kind == win::PathKind_t::Missing) return false;
    if (kind != (folder ? win::PathKind_t::Folder : win::PathKind_t::File))
      Refuse(PathInTheWay, {BelowRoot(Root, place)});
    if (!folder) return true;
    start = separator + 1;
  }
  return false;
}

void HalcyonDcp_t::CheckCard(UpdateRegionFile_t& region, const AviationDatabase_t& update) const
{
  std::vector<std::u16string> sources;
  for (const auto& [kind, database] : region.Databases())
    for (auto& folder : database->SourceFolders()) sources.push_back(std::move(folder));
  FolderKinds_t folders;
  for (const auto& [kind, database] : region.Databases()) {
    for (const auto& folder : database->ErasedFolders(Root)) {
      CheckPlace(folder, folders);
      // Erasing the folder would take the update, or the files it copies,
      // with it.
      bool erasesSources = win::WIN_IsWithin(update.Path(), folder);
      for (const auto& source : sources) erasesSources = erasesSources || win::WIN_IsWithin(source, folder);
      if (erasesSources) Refuse(UpdateInErasedFolder, {BelowRoot(Root, folder)});
    }
  }
  // Every file the update writes, its place and those of its temporary
  // names, and every name as the card's file system takes it.
  std::vector<std::u16string> names;
  for (const auto& [kind, database] : region.Databases()) {
    std::vector<std::u16string> files = database->CardFiles(Root);
    for (const auto& copy : database->CopiedFiles(Root)) files.push_back(copy.card);
    for (const auto& file : files) {
      if (CheckPlace(file, folders)) heldFiles_ = true;
      CheckPlace(file + u".velmora-new", folders);
      const std::u16string name = BelowRoot(Root, file);
      // The program's own names, and names too long to take them, cannot be
      // the update's.
      if (AVN_IsStageName(name) || glo::GLO_FileNameToNarrow(AVN_NameOf(name)).size() + LongestSuffix > NameMax)
        Refuse(NameNotHeld, {name});
      names.push_back(name);
    }
  }
  // In the order of their names, whatever order the folders list them in.
  std::sort(names.begin(), names.end());
  const win::NameRules_t rules = win::WIN_VolumeNameRules(Root);
  // A card of short names only would cut the temporary names short, onto
  // other files: they must fit as well.
  if (rules.shortNamesOnly)
    for (std::size_t i = 0, count = names.size(); i < count; ++i) names.push_back(names[i] + u".velmora-new");
  AVN_CheckCardNames(rules, names);
}

std::u16string HalcyonDcp_t::ConfigurationTarget(int runMode, const std::u16string& path) const
{
  return CardFolder(Root, runMode == ConfigurationFolderMode ? u"cfg/" : u"") + AVN_NameOf(path);
}

void HalcyonDcp_t::CheckConfiguration(int runMode, const std::u16string& path)
{
  Hold();
  Claim();
  try {
    win::File_t file;
    file.Open(path, win::FileAccess_t::Read, win::FileCreation_t::OpenExisting);
  } catch (const win::FileError_t& error) {
    const auto code = static_cast<int>(error.Code());
    if (code == ELOOP || code == EISDIR || code == EINVAL) Refuse(NotACopyableFile, {path});
    throw;
  }
  const std::u16string target = ConfigurationTarget(runMode, path);
  AVN_CheckCardNames(win::WIN_VolumeNameRules(Root), {BelowRoot(Root, target)});
  // The configuration folder is named as the folder it is.
  if (runMode == ConfigurationFolderMode) {
    const win::PathKind_t at = win::WIN_PathKind(AVN_FolderOf(target));
    if (at != win::PathKind_t::Missing && at != win::PathKind_t::Folder)
      Refuse(PathInTheWay, {BelowRoot(Root, AVN_FolderOf(target))});
  }
  FolderKinds_t folders;
  if (CheckPlace(target, folders)) heldFiles_ = true;
}

void HalcyonDcp_t::ProgramConfiguration(win::Event_t& stop, TransferProgress_t& progress, int runMode,
                                        const std::u16string& path)
{
  CheckConfiguration(runMode, path);
  bin::fstream source(path, bin::fstream::in, fil::DenyNone);
  if (!source.isOpen()) {
    errno = static_cast<int>(source.openError());
    throw win::FileError_t(GLO_HERE, path);
  }
  const std::uint32_t size = source.remaining();
  const std::uint64_t free = FreeSpace();
  const std::uint64_t needed = AVN_Allocated(size, card_->AllocationUnit());
  if (needed > free) throw InsufficientCardFreeSpace_t(GLO_HERE, needed, free);
  progress.SetPhase(ioa::PhasePreparing, size);
  source.seekg(0);
  progress.SetPhase(ioa::PhaseTransferring, size);
  const bool first = stage_ == nullptr;
  if (first) stage_ = std::make_unique<CardStage_t>(Root);
  Changing([&] {
    if (first) AVN_RepairCard(Root);
    const std::u16string destination = stage_->File(ConfigurationTarget(runMode, path));
    Fingerprint_t written;
    CopyToCardFile(source, size, destination, stop, progress, CopyChunk,
                   [&written](const unsigned char* bytes, std::uint32_t count) { written.Feed(bytes, count); });
    written_.Copy(destination, written);
  });
}

}  // namespace avn
