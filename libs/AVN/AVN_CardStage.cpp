#include "AVN_CardStage.h"

#include <algorithm>
#include <cerrno>
#include <set>

#include "AVN_CardFiles.h"
#include "AVN_CardLayout.h"
#include "GLO_NarrowTo32.h"
#include "WIN_Error.h"
#include "WIN_FoundFile.h"
#include "WIN_ReplaceFile.h"
#include "WIN_Utilities.h"

namespace avn {
namespace {

const std::u16string New = u".velmora-new";
const std::u16string Ready = u".velmora-ready";

bool EndsWith(const std::u16string& name, const std::u16string& suffix)
{
  return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Removes the file at path, or the folder with everything in it; nothing
// when it is not there.
void Remove(const std::u16string& path, const win::DeletedBytesObserver_t& observer = {})
{
  switch (win::WIN_PathKind(path)) {
    case win::PathKind_t::Missing:
      return;
    case win::PathKind_t::Folder:
      win::WIN_DeleteFolderTree(path, ClearedAttributes, observer);
      return;
    default: {
      const auto size = AVN_ExistingFileSize(path);
      win::WIN_ClearFileAttributes(path, ClearedAttributes);
      if (!win::WIN_DeleteFile(path) && errno != ENOENT) throw win::FileError_t(GLO_HERE, path);
      if (observer && size) observer(glo::GLO_NarrowTo32(size.Get(), GLO_HERE));
    }
  }
}

// The files below the folder (with its trailing "/") that are not among
// the places kept, and its sub-folders, deepest first.
struct Outdated_t {
  std::vector<std::u16string> files;
  std::vector<std::u16string> folders;
  std::uint64_t bytes = 0;
};

Outdated_t Outdated(const std::u16string& folder, const std::set<std::u16string>& kept)
{
  Outdated_t outdated;
  AVN_WalkFiles(
      folder,
      [&](const std::u16string& relative, const win::FoundFile_t& file) {
        const std::u16string path = folder + relative + file.Name();
        if (kept.count(path) != 0) return;
        outdated.files.push_back(path);
        if (file.IsRegular()) outdated.bytes += file.Size();
      },
      [&](const std::u16string& relative) {
        outdated.folders.push_back(folder + relative);
        return true;
      });
  std::sort(outdated.folders.begin(), outdated.folders.end(),
            [](const std::u16string& a, const std::u16string& b) { return a.size() > b.size(); });
  return outdated;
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
    if (win::WIN_CreateFolder(folder)) made_.push_back(folder);
  }
}

std::u16string CardStage_t::File(const std::u16string& path)
{
  MakeFoldersAbove(path);
  if (EraseFirst) Remove(path);
  if (std::find(places_.begin(), places_.end(), path) == places_.end()) places_.push_back(path);
  return path + New;
}

void CardStage_t::Replace(const std::u16string& folder)
{
  // What was written into the folder before is part of the old set.
  std::erase_if(places_, [&folder](const std::u16string& place) {
    if (!place.starts_with(folder)) return false;
    Remove(place + New);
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
  return std::find(places_.begin(), places_.end(), place) != places_.end() ? place : path;
}

void CardStage_t::Commit(TransferProgress_t& progress, const std::function<void()>& sync)
{
  committing_ = true;
  progress.SetPhase(ioa::PhaseTransferring, static_cast<std::uint32_t>(2 * places_.size()));
  for (const auto& place : places_) {
    Remove(place + Ready);
    win::WIN_MoveNoReplace(place + New, place + Ready);
    progress.Step(1);
  }
  // A ready name on the card means a whole file: it must not get there
  // before the bytes do.
  sync();
  for (const auto& place : places_) {
    win::WIN_ReplaceFile(place + Ready, place);
    progress.Step(1);
  }
  // Old files go only now that what replaces them is in place.
  const std::set<std::u16string> kept(places_.begin(), places_.end());
  std::vector<Outdated_t> outdated;
  std::uint64_t total = 0;
  for (const auto& folder : replaced_) total += outdated.emplace_back(Outdated(folder, kept)).bytes;
  for (const auto& path : removedAfter_) {
    const auto size = AVN_ExistingFileSize(path);
    total += size ? size.Get() : 0;
  }
  if (total != 0) progress.SetPhase(ioa::PhaseErasing, glo::GLO_NarrowTo32(total, GLO_HERE));
  const auto step = [&progress](std::uint32_t bytes) { progress.Step(bytes); };
  for (const auto& old : outdated) {
    for (const auto& file : old.files) Remove(file, step);
    for (const auto& folder : old.folders) RemoveIfEmpty(folder);
  }
  for (const auto& path : removedAfter_) Remove(path, step);
}

void CardStage_t::Abandon() noexcept
{
  if (committing_) return;
  for (const auto& place : places_) try {
      Remove(place + New);
    } catch (const glo::Exception_t&) {
      // The card may be gone; the next repair removes what is left.
    }
  places_.clear();
  for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) try {
      RemoveIfEmpty(*folder);
    } catch (const glo::Exception_t&) {
      // As above.
    }
  made_.clear();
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
    if (AVN_IsStageName(found.Name())) names.push_back(found.Name());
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
  for (const auto& name : AVN_LeftoverNames(root)) {
    // What was ready is whole: it is put in place. What was still being
    // written is not: it goes.
    if (EndsWith(name, Ready) && win::WIN_PathKind(card + name) == win::PathKind_t::File)
      win::WIN_ReplaceFile(card + name, card + name.substr(0, name.size() - Ready.size()));
    else
      Remove(card + name);
  }
}

}  // namespace avn
