/*
 * Accounts for the card space each database of an update needs and frees, and writes it to the
 * card. Space is counted before anything is written: AllocationUnit must be set first, and the
 * terrain accounting also decides whether an erase phase is shown. Write then erases the terrain
 * alternates, or leaves them to the stage to remove, before Copy streams Length bytes from Offset
 * of the region stream to the card file. UpdateDbs_t keys the databases by kind and sums their
 * counter steps.
 */
#include "AVN_UpdateDb.h"

#include <cerrno>

#include "AVN_CardFiles.h"
#include "AVN_CardLayout.h"
#include "AVN_CardReadBack.h"
#include "AVN_CardStage.h"
#include "AVN_CopyToFile.h"
#include "GLO_NarrowTo32.h"
#include "WIN_Error.h"
#include "WIN_FoundFile.h"
#include "WIN_Utilities.h"

namespace avn {
namespace {

// The terrain alternate at path as the card names it, which may differ in
// case; nothing when the card holds no such file.
glo::Optional_t<std::u16string> Alternate(const std::u16string& path)
{
  win::FoundFile_t found(path);
  // A folder that bears the alternate's name counts as absent, so it is never erased here.
  if (!found.Found() || found.IsFolder()) return {};
  // Keeps the folder from path but takes the name as the search found it, so a differently cased
  // name on the card is still the one deleted.
  return AVN_FolderOf(path) + found.Name();
}

// Erases the terrain alternate at path when the card holds it.
void EraseAlternate(const std::u16string& path, TransferProgress_t& progress)
{
  try {
    const auto existing = Alternate(path);
    if (!existing) return;
    const auto size = AVN_ExistingFileSize(existing.Get());
    win::WIN_ClearFileAttributes(existing.Get(), ClearedAttributes);
    // A card that refuses the deletion still gets the new database; the
    // space check has counted on this file, and the copy tells when the
    // card is full.
    win::WIN_DeleteFile(existing.Get());
    // The erase phase advances by the bytes removed; when no size was found it advances by 0.
    progress.Step(static_cast<std::uint32_t>(size ? size.Get() : 0));
  } catch (const win::Error_t& error) {
    // A file that vanished between the search and the deletion counts as erased; any other failure
    // propagates.
    if (error.Code() != static_cast<std::uint32_t>(ENOENT)) throw;
  }
}

}  // namespace

void UpdateDb_t::AddSpace(const std::u16string& root, std::uint64_t& available, std::uint64_t& needed)
{
  // For example, Length 5000 with a unit of 4096 adds 8192 to needed.
  needed += Allocated(Length);
  // Only a regular file already at the card path frees space; a link or a folder adds nothing.
  if (auto size = AVN_ExistingFileSize(CardPath(root, Kind))) available += Allocated(size.Get());
}

std::vector<std::u16string> UpdateDb_t::CardFiles(const std::u16string& root)
{
  return {CardPath(root, Kind)};
}

std::uint64_t UpdateDb_t::Allocated(std::uint64_t bytes) const noexcept
{
  return AVN_Allocated(bytes, AllocationUnit);
}

std::u16string UpdateDb_t::Destination(const std::u16string& path) const
{
  if (Stage != nullptr) return Stage->File(path);
  win::WIN_CreateFoldersForFile(path);
  return path;
}

void UpdateDb_t::Copy(const std::u16string& root, bin::istream& region, TransferProgress_t& progress,
                      win::Event_t& stop, UpdateCounter_t& counter)
{
  progress.SetPhase(ioa::PhasePreparing, Length);
  // The stream is positioned before the counter shows this database, under the preparing phase.
  region.seekg(Offset);
  counter.Next();
  progress.SetPhase(ioa::PhaseTransferring, Length);
  const std::u16string path = Destination(CardPath(root, Kind));
  CopyToCardFile(region, Length, path, stop, progress, CopyChunk);
  // The card file is reported only after the whole copy has completed.
  if (Written != nullptr) Written->Database(path, region, Offset, Length);
}

void TerrainUpdateDb_t::AddSpaceFull(const std::u16string& root, std::uint64_t& available, std::uint64_t& needed)
{
  AddSpace(root, available, needed);
  std::uint64_t sum = 0;
  for (std::uint32_t kind : AVN_TerrainKinds)
    if (kind != Kind)
      if (auto size = AVN_ExistingFileSize(CardPath(root, kind))) {
        // The erase total sums the bytes as they are, while available gets them rounded up to
        // whole allocation units.
        sum += size.Get();
        available += Allocated(size.Get());
      }
  const std::uint32_t total = glo::GLO_NarrowTo32(sum, GLO_HERE);
  // Left unset when no alternate exists, so Write shows no erase phase.
  if (total != 0) EraseTotal.Set(total);
}

void TerrainUpdateDb_t::Write(const std::u16string& root, bin::istream& region, TransferProgress_t& progress,
                              win::Event_t& stop, UpdateCounter_t& counter)
{
  // With a stage that does not erase first, the alternates go only once the new file is in place;
  // otherwise they are erased before the copy starts.
  if (Stage != nullptr && !Stage->EraseFirst) {
    for (std::uint32_t kind : AVN_TerrainKinds)
      if (kind != Kind)
        if (const auto alternate = Alternate(CardPath(root, kind))) Stage->RemoveAfter(alternate.Get());
  } else {
    if (EraseTotal) progress.SetPhase(ioa::PhaseErasing, EraseTotal.Get());
    for (std::uint32_t kind : AVN_TerrainKinds)
      if (kind != Kind) EraseAlternate(CardPath(root, kind), progress);
  }
  Copy(root, region, progress, stop, counter);
}

bool UpdateDbs_t::Insert(std::unique_ptr<UpdateDb_t> database)
{
  const unsigned int kind = database->Kind;
  // Returns false and leaves the map unchanged when the kind is already present.
  return emplace(kind, std::move(database)).second;
}

std::uint32_t UpdateDbs_t::UpdateCount() const
{
  std::uint32_t total = 0;
  for (const auto& entry : *this) total += entry.second->UpdateCount();
  return total;
}

}  // namespace avn
