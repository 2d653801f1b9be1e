#include "AVN_CardStage.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "AVN_CardFiles.h"
#include "AVN_CardLayout.h"
#include "GLO_Exception.h"
#include "GLO_NarrowTo32.h"
#include "GLO_Text.h"
#include "WIN_Error.h"
#include "WIN_File.h"
#include "WIN_FoundFile.h"
#include "WIN_ReplaceFile.h"
#include "WIN_Utilities.h"

namespace avn {
namespace {

const std::u16string New = u".velmora-new";
// Beside its place, a new file marked ready by a transfer of an earlier
// version, which marked each file on its own.
const std::u16string Ready = u".velmora-ready";
// At the card's root while the files are put in place: the places of the
// new files, one card path (below the root) a line, and a last line that
// counts them; a list cut short is no list.
const std::u16string ReadyList = u".velmora-ready";
const std::string ReadyListEnd = "= ";
// At the card's root while the files are put in place: the old files that
// go once they are, one card path (below the root) a line.
const std::u16string RemovalList = u".velmora-remove";
// More than any card's list: a larger one is not the program's.
constexpr std::uint64_t MaxList = 64u << 20;

bool EndsWith(const std::u16string& name, const std::u16string& suffix)
{
  return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Removes the file (or link, or pipe) at path; nothing when there is none.
// A folder is never the program's: it stays.
void Remove(const std::u16string& path)
{
  switch (win::WIN_PathKind(path)) {
    case win::PathKind_t::Missing:
    case win::PathKind_t::Folder:
      return;
    default:
      win::WIN_ClearFileAttributes(path, ClearedAttributes);
      if (!win::WIN_DeleteFile(path) && errno != ENOENT) throw win::FileError_t(GLO_HERE, path);
  }
}

// The files below the folder (with its trailing "/") that are not among
// the places kept, and its sub-folders, deepest first; and the places kept
// that are taken already.
// An old file that goes, with the bytes it took.
struct OldFile_t {
  std::u16string path;
  std::uint64_t bytes = 0;
};

struct Outdated_t {
  std::vector<OldFile_t> files;
  std::vector<std::u16string> folders;
  std::uint64_t bytes = 0;
  std::vector<std::u16string> taken;
};

Outdated_t Outdated(const std::u16string& folder, const std::set<std::u16string>& kept)
{
  Outdated_t outdated;
  AVN_WalkFiles(
      folder,
      [&](const std::u16string& relative, const win::FoundFile_t& file) {
        const std::u16string path = folder + relative + file.Name();
        // The new files, under their own names or the temporary ones, stay.
        if (kept.count(path) != 0) outdated.taken.push_back(path);
        if (kept.count(path) != 0 || AVN_IsStageName(file.Name())) return;
        const std::uint64_t bytes = file.IsRegular() ? file.Size() : 0;
        outdated.files.push_back({path, bytes});
        outdated.bytes += bytes;
      },
      [&](const std::u16string& relative) {
        outdated.folders.push_back(folder + relative);
        return true;
      });
  std::sort(outdated.folders.begin(), outdated.folders.end(),
            [](const std::u16string& a, const std::u16string& b) { return a.size() > b.size(); });
  return outdated;
}

// Whether a listed name lies below the card's root, as the program wrote
// them all.
bool BelowTheRoot(const std::u16string& name)
{
  return !name.empty() && name.find(u"..") == std::u16string::npos && name.front() != u'/';
}

// The lines of a list at the card's root; none when there is no list.
std::vector<std::u16string> ListedNames(const std::u16string& card, const std::u16string& list)
{
  std::vector<std::u16string> names;
  if (win::WIN_PathKind(card + list) != win::PathKind_t::File) return names;
  std::string text;
  {
    win::File_t file;
    file.Open(card + list, win::FileAccess_t::Read, win::FileCreation_t::OpenExisting);
    text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(file.SizeAtOpen(), MaxList)));
    text.resize(file.Read(text.data(), text.size()));
  }
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) names.push_back(glo::GLO_FileNameToWide(text.substr(start, end - start)));
    start = end + 1;
  }
  return names;
}

// The places of the ready list, when the list is whole: its last line
// counts the others.
std::optional<std::vector<std::u16string>> ReadyPlaces(const std::u16string& card)
{
  std::vector<std::u16string> names = ListedNames(card, ReadyList);
  if (names.empty()) return std::nullopt;
  const std::string end = glo::GLO_FileNameToNarrow(names.back());
  names.pop_back();
  if (end != ReadyListEnd + std::to_string(names.size())) return std::nullopt;
  return names;
}

// Removes the folder when nothing is left in it.
void RemoveIfEmpty(const std::u16string& folder)
{
  if (!win::FoundFile_t(folder + u"*").Found()) win::WIN_DeleteFolderTree(folder, ClearedAttributes);
}

}  // namespace

CardStage_t::CardStage_t(std::u16string root) : root_(CardFolder(root, u"")) {}

CardStage_t::~CardStage_t()
{
  Abandon();
}

void CardStage_t::MakeFoldersAbove(const std::u16string& path)
{
  for (std::size_t separator = path.find(u'/', root_.size()); separator != std::u16string::npos;
       separator = path.find(u'/', separator + 1)) {
    const std::u16string folder = path.substr(0, separator + 1);
    // Each folder is made or found once; the file's own open still refuses
    // a link or a mount put in its place since.
    if (folders_.count(folder) != 0) continue;
    if (win::WIN_CreateFolder(folder)) made_.push_back(folder);
    folders_.insert(folder);
  }
}

std::u16string CardStage_t::File(const std::u16string& path)
{
  written_ = left_ = true;
  MakeFoldersAbove(path);
  if (EraseFirst) Remove(path);
  if (placed_.insert(path).second) places_.push_back(path);
  return path + New;
}

void CardStage_t::Replace(const std::u16string& folder)
{
  // What was written into the folder before is part of the old set.
  std::erase_if(places_, [this, &folder](const std::u16string& place) {
    if (!place.starts_with(folder)) return false;
    Remove(place + New);
    placed_.erase(place);
    return true;
  });
  replaced_.push_back(folder);
}

void CardStage_t::RemoveAfter(const std::u16string& path)
{
  removedAfter_.push_back(path);
}

std::u16string CardStage_t::Final(const std::u16string& path) const
{
  if (!EndsWith(path, New)) return path;
  const std::u16string place = path.substr(0, path.size() - New.size());
  return placed_.count(place) != 0 ? place : path;
}

void CardStage_t::Commit(TransferProgress_t& progress, win::Event_t& stop, const std::function<void()>& sync,
                         const std::function<void()>& committed)
{
  // What goes once the new files are in place, written down first: a card
  // cut off later has them removed by the next repair.
  const std::set<std::u16string> kept(places_.begin(), places_.end());
  std::vector<OldFile_t> obsolete;
  std::vector<std::u16string> folders;
  // The places of the replaced folders that nothing takes yet: a new file
  // moves there without a look at the place first.
  std::set<std::u16string> free;
  std::uint64_t total = 0;
  for (const auto& folder : replaced_) {
    for (const auto& place : places_)
      if (place.starts_with(folder)) free.insert(place);
    Outdated_t outdated = Outdated(folder, kept);
    obsolete.insert(obsolete.end(), outdated.files.begin(), outdated.files.end());
    folders.insert(folders.end(), outdated.folders.begin(), outdated.folders.end());
    for (const auto& place : outdated.taken) free.erase(place);
    total += outdated.bytes;
  }
  for (const auto& path : removedAfter_)
    if (const auto size = AVN_ExistingFileSize(path)) {
      obsolete.push_back({path, size.Get()});
      total += size.Get();
    }
  if (!obsolete.empty()) {
    std::string list;
    for (const auto& old : obsolete) list += glo::GLO_FileNameToNarrow(old.path.substr(root_.size())) + '\n';
    written_ = left_ = listed_ = true;
    win::File_t file;
    file.Open(root_ + RemovalList, win::FileAccess_t::Write, win::FileCreation_t::CreateAlways);
    file.Write(list.data(), list.size());
  }
  progress.SetPhase(ioa::PhaseTransferring, static_cast<std::uint32_t>(places_.size()));
  if (stop.Wait(std::chrono::milliseconds::zero())) throw glo::Terminate_t(GLO_HERE);
  // One list marks every new file ready at once: a rename of each would
  // cost a card that answers slowly as much as writing it. A single file
  // is marked by its own name instead, which takes no room on the card.
  const bool listed = places_.size() > 1;
  if (listed) {
    std::string list;
    for (const auto& place : places_) list += glo::GLO_FileNameToNarrow(place.substr(root_.size())) + '\n';
    list += ReadyListEnd + std::to_string(places_.size()) + '\n';
    written_ = left_ = readied_ = true;
    win::File_t file;
    file.Open(root_ + ReadyList, win::FileAccess_t::Write, win::FileCreation_t::CreateAlways);
    file.Write(list.data(), list.size());
  } else if (!places_.empty()) {
    MarkReady(places_.front());
  }
  // A whole ready list (or a ready name) on the card means whole files, and
  // that no place has been replaced before every new file was ready:
  // neither may get there before the bytes and the list of old files do.
  sync();
  if (committed) committed();
  if (stop.Wait(std::chrono::milliseconds::zero())) throw glo::Terminate_t(GLO_HERE);
  committing_ = true;
  for (const auto& place : places_) {
    if (!listed) {
      win::WIN_ReplaceFile(place + Ready, place);
    } else if (free.count(place) == 0) {
      win::WIN_ReplaceFile(place + New, place);
    } else {
      try {
        win::WIN_MoveNoReplace(place + New, place);
      } catch (const win::FileError_t& error) {
        // Taken since the folder was listed: the place is looked at after all.
        if (error.Code() != static_cast<std::uint32_t>(EEXIST)) throw;
        win::WIN_ReplaceFile(place + New, place);
      }
    }
    progress.Step(1);
  }
  // Old files go only now that what replaces them is in place.
  if (total != 0) progress.SetPhase(ioa::PhaseErasing, glo::GLO_NarrowTo32(total, GLO_HERE));
  for (const auto& old : obsolete) {
    Remove(old.path);
    progress.Step(glo::GLO_NarrowTo32(old.bytes, GLO_HERE));
  }
  for (const auto& folder : folders) RemoveIfEmpty(folder);
  folders_.clear();
  Remove(root_ + RemovalList);
  Remove(root_ + ReadyList);
  complete_ = true;
  left_ = false;
}

void CardStage_t::MarkReady(const std::u16string& place)
{
  try {
    win::WIN_MoveNoReplace(place + New, place + Ready);
  } catch (const win::FileError_t& error) {
    if (error.Code() != static_cast<std::uint32_t>(EEXIST)) throw;
    // A ready name left by a transfer cut off before, which no repair
    // took: this file replaces it.
    Remove(place + Ready);
    win::WIN_MoveNoReplace(place + New, place + Ready);
  }
}

std::uint64_t CardStage_t::ReadyListBytes(const std::vector<std::u16string>& places)
{
  if (places.size() < 2) return 0;
  std::uint64_t bytes = ReadyListEnd.size() + std::to_string(places.size()).size() + 1;
  for (const auto& place : places) bytes += glo::GLO_FileNameToNarrow(place).size() + 1;
  return bytes;
}

void CardStage_t::Abandon() noexcept
{
  if (committing_) return;
  bool left = false;
  // The card may be gone: what cannot be removed now is removed by the
  // next repair.
  const auto remove = [&left](const std::u16string& path) {
    try {
      Remove(path);
    } catch (const glo::Exception_t&) {
      left = true;
    }
  };
  // The ready list first: a card cut off while the new files go must not
  // have the rest of them put in place by the next repair.
  if (readied_) remove(root_ + ReadyList);
  readied_ = false;
  for (const auto& place : places_) remove(place + New);
  if (places_.size() == 1) remove(places_.front() + Ready);
  places_.clear();
  placed_.clear();
  if (listed_) remove(root_ + RemovalList);
  listed_ = false;
  for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) try {
      RemoveIfEmpty(*folder);
    } catch (const glo::Exception_t&) {
      left = true;
    }
  made_.clear();
  folders_.clear();
  left_ = left_ && left;
}

bool AVN_IsStageName(const std::u16string& name)
{
  return EndsWith(name, New) || EndsWith(name, Ready);
}

std::vector<std::u16string> AVN_LeftoverNames(const std::u16string& root)
{
  const std::u16string card = CardFolder(root, u"");
  std::vector<std::u16string> names;
  for (win::FoundFile_t found(card + u"*"); found.Found(); found.Next())
    if (!found.IsFolder() &&
        (AVN_IsStageName(found.Name()) || found.Name() == RemovalList || found.Name() == ReadyList))
      names.push_back(found.Name());
  for (const auto& folder : AVN_CardLayoutFolders())
    if (win::WIN_PathKind(card + folder) == win::PathKind_t::Folder)
      AVN_WalkFiles(card + folder + u"/", [&](const std::u16string& relative, const win::FoundFile_t& file) {
        if (AVN_IsStageName(file.Name())) names.push_back(folder + u"/" + relative + file.Name());
      });
  std::sort(names.begin(), names.end());
  return names;
}

void AVN_RepairCard(const std::u16string& root)
{
  const std::u16string card = CardFolder(root, u"");
  const auto leftovers = AVN_LeftoverNames(root);
  if (leftovers.empty()) return;
  const auto ready = ReadyPlaces(card);
  // Without a whole ready list, a file still new means the transfer was
  // cut before it put anything in place: what it wrote goes, and the card
  // is as it was.
  const bool cutBeforeThePlaces =
      !ready && std::any_of(leftovers.begin(), leftovers.end(),
                            [](const std::u16string& name) { return EndsWith(name, New) || name == ReadyList; });
  if (cutBeforeThePlaces) {
    for (const auto& name : leftovers) Remove(card + name);
    return;
  }
  // Else every new file was whole and ready: each is put in place (where
  // its place is no folder), then the old files listed go.
  const auto putInPlace = [&card](const std::u16string& place, const std::u16string& suffix) {
    if (win::WIN_PathKind(card + place + suffix) == win::PathKind_t::File &&
        win::WIN_PathKind(card + place) != win::PathKind_t::Folder)
      win::WIN_ReplaceFile(card + place + suffix, card + place);
  };
  if (ready)
    for (const auto& place : *ready)
      if (BelowTheRoot(place)) putInPlace(place, New);
  for (const auto& name : leftovers)
    if (EndsWith(name, Ready)) putInPlace(name.substr(0, name.size() - Ready.size()), Ready);
  for (const auto& name : ListedNames(card, RemovalList))
    if (BelowTheRoot(name)) Remove(card + name);
  Remove(card + RemovalList);
  // What was new and is not listed is no file of the update.
  for (const auto& name : leftovers)
    if (EndsWith(name, New)) Remove(card + name);
  Remove(card + ReadyList);
}

}  // namespace avn
