#include "AVN_ChartUpdateDb.h"

#include <algorithm>
#include <cerrno>

#include "AVN_CardFiles.h"
#include "AVN_CardLayout.h"
#include "AVN_CardReadBack.h"
#include "AVN_CardStage.h"
#include "AVN_CopyToFile.h"
#include "AVN_Exceptions.h"
#include "BIN_FileStream.h"
#include "FIL_File.h"
#include "GLO_NarrowTo32.h"
#include "GLO_Text.h"
#include "WIN_Error.h"
#include "WIN_FoundFile.h"
#include "WIN_ResourceString.h"
#include "WIN_Utilities.h"

namespace avn {
namespace {

// Where the chart index keeps its cycle number.
constexpr std::uint32_t CycleOffset = 145;
// A partial update may be this many cycles newer than the card's charts.
constexpr std::uint32_t MaximumCycleGap = 2;

std::u16string ChartRoot(const std::u16string& root)
{
  return CardFolder(root, u"sl_tpc/");
}

std::u16string RasterRoot(const std::u16string& root)
{
  return CardFolder(root, u"rasters/");
}

void SetTotal(glo::Optional_t<std::uint32_t>& total, std::uint64_t sum)
{
  const std::uint32_t narrowed = glo::GLO_NarrowTo32(sum, GLO_HERE);
  if (narrowed != 0) total.Set(narrowed);
}

// Deletes a folder of the card with everything in it; the erase phase shows
// the bytes deleted when it was started. A folder that is not there is
// already erased. With a stage that keeps the old folder until the new one
// is whole, the folder is only replaced: the stage removes it later.
void EraseFolder(const UpdateDb_t& database, const std::u16string& folder,
                 const glo::Optional_t<std::uint32_t>& eraseTotal, TransferProgress_t& progress)
{
  if (database.Written != nullptr) database.Written->Erased(folder);
  if (database.Stage != nullptr && !database.Stage->EraseFirst) return;
  if (eraseTotal) progress.SetPhase(ioa::PhaseErasing, eraseTotal.Get());
  win::DeletedBytesObserver_t observer;
  if (eraseTotal) observer = [&progress](std::uint32_t bytes) { progress.Step(bytes); };
  try {
    win::WIN_DeleteFolderTree(folder, ClearedAttributes, observer);
  } catch (const win::Error_t& error) {
    if (error.Code() != static_cast<std::uint32_t>(ENOENT)) throw;
  }
}

// Copies the index of the kind to its card file, counting one update. The
// folder of a whole set is written anew.
void WriteIndex(const UpdateDb_t& database, const std::u16string& folder, bool wholeSet, const std::u16string& root,
                bin::istream& region, TransferProgress_t& progress, win::Event_t& stop, UpdateCounter_t& counter)
{
  progress.SetPhase(ioa::PhasePreparing, database.Length);
  region.seekg(database.Offset);
  if (database.Stage != nullptr && wholeSet) database.Stage->Replace(folder);
  win::WIN_CreateFolders(folder);
  counter.Next();
  progress.SetPhase(ioa::PhaseTransferring, database.Length);
  const std::u16string path = database.Destination(CardPath(root, database.Kind));
  CopyToCardFile(region, database.Length, path, stop, progress, CopyChunkCharts);
  if (database.Written != nullptr) database.Written->Database(path, region, database.Offset, database.Length);
}

// Copies one chart or raster file of the database under its own name into
// the card folder, which is made when missing.
void WriteFile(const UpdateDb_t& database, const std::u16string& source, const std::u16string& folder,
               const std::u16string& name, const glo::Optional_t<std::uint32_t>& copyTotal,
               TransferProgress_t& progress, win::Event_t& stop, UpdateCounter_t& counter)
{
  bin::fstream file(source, bin::fstream::in, fil::DenyNone);
  if (!file.isOpen()) throw BadRegionFile_t(GLO_HERE);
  const std::uint32_t size = file.remaining();
  counter.Next();
  if (!copyTotal) progress.SetPhase(ioa::PhaseTransferring, size);
  const std::u16string path = database.Destination(folder + name);
  if (database.Written == nullptr) {
    CopyToCardFile(file, size, path, stop, progress, CopyChunkCharts);
    return;
  }
  // What is read back is compared with the bytes as they were written, not
  // with the file beside the update, which may change meanwhile.
  Fingerprint_t written;
  CopyToCardFile(file, size, path, stop, progress, CopyChunkCharts,
                 [&written](const unsigned char* bytes, std::uint32_t count) { written.Feed(bytes, count); });
  database.Written->Copy(path, written);
}

// The cycle number of a chart index at its start; empty when it is too
// short to hold one.
glo::Optional_t<std::uint32_t> CycleAt(bin::istream& stream, std::uint32_t start)
{
  std::uint32_t cycle = 0;
  if (stream.seekg(start + CycleOffset).failed() || (stream >> cycle).failed()) return {};
  return cycle;
}

[[noreturn]] void Refuse(std::uint32_t message, const std::vector<std::u16string>& arguments)
{
  throw BadPartialTpcUpdateFile_t(GLO_HERE, win::ResourceString_t(message, GLO_HERE).Format(arguments, GLO_HERE));
}

// The chart files beside the update, added to needed and CopyTotal. No
// files, or a link, device or pipe among them, is a damaged update.
void AddCharts(SlFullTpcUpdateDb_t& database, const std::vector<SlFullTpcUpdateDb_t::Chart_t>& charts,
               std::uint64_t& needed)
{
  if (charts.empty()) throw BadRegionFile_t(GLO_HERE);
  std::uint64_t bytes = 0;
  for (const auto& chart : charts) {
    if (!chart.regular) throw BadRegionFile_t(GLO_HERE);
    bytes += chart.size;
    needed += AVN_Allocated(chart.size, database.AllocationUnit);
  }
  SetTotal(database.CopyTotal, bytes);
}

}  // namespace

const std::vector<SlFullTpcUpdateDb_t::Chart_t>& SlFullTpcUpdateDb_t::Charts()
{
  if (charts_) return *charts_;
  std::vector<Chart_t> charts;
  if (win::WIN_PathKind(SourceFolder + u"charts") == win::PathKind_t::Folder)
    for (win::FoundFile_t found(SourceFolder + u"charts/*.*"); found.Found(); found.Next())
      if (!found.IsFolder()) charts.push_back({found.Name(), found.IsRegular() ? found.Size() : 0, found.IsRegular()});
  return charts_.emplace(std::move(charts));
}

void SlFullTpcUpdateDb_t::AddSpaceFull(const std::u16string& root, std::uint64_t& available, std::uint64_t& needed)
{
  AddSpace(root, available, needed);
  AddCharts(*this, Charts(), needed);
  const EntrySizes_t old = AVN_SumEntries(ChartRoot(root) + u"charts/*.*", AllocationUnit);
  available += old.allocated;
  SetTotal(EraseTotal, old.bytes);
}

std::vector<std::u16string> SlFullTpcUpdateDb_t::ErasedFolders(const std::u16string& root)
{
  return {ChartRoot(root)};
}

void SlFullTpcUpdateDb_t::Write(const std::u16string& root, bin::istream& region, TransferProgress_t& progress,
                                win::Event_t& stop, UpdateCounter_t& counter)
{
  EraseFolder(*this, ChartRoot(root), EraseTotal, progress);
  WriteCharts(root, region, progress, stop, counter);
}

std::uint32_t SlFullTpcUpdateDb_t::UpdateCount()
{
  return 1 + static_cast<std::uint32_t>(Charts().size());
}

void SlFullTpcUpdateDb_t::WriteCharts(const std::u16string& root, bin::istream& region, TransferProgress_t& progress,
                                      win::Event_t& stop, UpdateCounter_t& counter)
{
  WriteIndex(*this, ChartRoot(root), WholeSet(), root, region, progress, stop, counter);
  const std::u16string source = SourceFolder + u"charts/";
  if (Charts().empty()) throw BadRegionFile_t(GLO_HERE);
  const std::u16string folder = ChartRoot(root) + u"charts/";
  if (Stage == nullptr) win::WIN_CreateFolders(folder);
  if (CopyTotal) progress.SetPhase(ioa::PhaseCharts, CopyTotal.Get());
  for (const auto& chart : Charts())
    WriteFile(*this, source + chart.name, folder, chart.name, CopyTotal, progress, stop, counter);
}

std::vector<UpdateDb_t::CopiedFile_t> SlFullTpcUpdateDb_t::CopiedFiles(const std::u16string& root)
{
  const std::u16string source = SourceFolder + u"charts/";
  std::vector<CopiedFile_t> files;
  for (const auto& chart : Charts()) {
    if (!chart.regular) throw BadRegionFile_t(GLO_HERE);
    files.push_back({source + chart.name, ChartRoot(root) + u"charts/" + chart.name});
  }
  if (files.empty()) throw BadRegionFile_t(GLO_HERE);
  return files;
}

void SlPartialTpcUpdateDb_t::AddSpaceFull(const std::u16string& root, std::uint64_t& available, std::uint64_t& needed)
{
  AddSpace(root, available, needed);
  AddCharts(*this, Charts(), needed);
  // The card's charts stay: only those of the same name are replaced. The
  // folder is listed once for all of them.
  const FolderSizes_t card(ChartRoot(root) + u"charts/");
  for (const auto& chart : Charts())
    if (auto size = card.Of(chart.name)) available += Allocated(size.Get());
}

std::vector<std::u16string> SlPartialTpcUpdateDb_t::CardFiles(const std::u16string& root)
{
  std::vector<std::u16string> files{CardPath(root, Kind)};
  for (const auto& chart : Charts()) files.push_back(ChartRoot(root) + u"charts/" + chart.name);
  return files;
}

void SlPartialTpcUpdateDb_t::Write(const std::u16string& root, bin::istream& region, TransferProgress_t& progress,
                                   win::Event_t& stop, UpdateCounter_t& counter)
{
  // An index too short for its cycle number is a damaged update.
  if (Length < CycleOffset + 4) throw BadRegionFile_t(GLO_HERE);
  region.reset();
  const auto update = CycleAt(region, Offset);
  if (!update) throw BadRegionFile_t(GLO_HERE);
  const std::u16string index = CardPath(root, Kind);
  if (!AVN_ExistingFileSize(index)) Refuse(11802, {CycleText});
  glo::Optional_t<std::uint32_t> card;
  {
    bin::ifstream file(index, fil::DenyNone);
    if (file.isOpen()) card = CycleAt(file, 0);
  }
  if (!card) Refuse(11802, {CycleText});
  if (update.Get() < card.Get()) Refuse(11804, {CycleText});
  if (update.Get() - card.Get() > MaximumCycleGap) Refuse(11803, {CycleText, glo::GLO_Decimal(MaximumCycleGap)});
  WriteCharts(root, region, progress, stop, counter);
}

const std::set<std::u16string>& RasterUpdateDb_t::Folders()
{
  if (RasterFolders) return RasterFolders.Get();
  // An update kept on the card it programs must not take the card's own
  // folders, nor what a transfer left there, for files beside it.
  const bool onCard = !CardRoot.empty() && win::WIN_IsWithin(SourceFolder, CardRoot);
  std::vector<std::u16string> cardFolders;
  if (onCard)
    for (const auto& folder : AVN_CardLayoutFolders()) cardFolders.push_back(CardFolder(CardRoot, folder));
  const auto enter = [&](const std::u16string& relative) {
    if (!onCard) return true;
    if (AVN_IsStageName(AVN_NameOf(relative.substr(0, relative.size() - 1)))) return false;
    return std::none_of(cardFolders.begin(), cardFolders.end(), [&](const std::u16string& folder) {
      return win::WIN_IsWithin(SourceFolder + relative, folder);
    });
  };
  std::set<std::u16string> folders;
  AVN_WalkFiles(
      SourceFolder,
      [&](const std::u16string& relative, const win::FoundFile_t& file) {
        if (file.Name().find(u".jnx") == std::u16string::npos) return;
        if (onCard && AVN_IsStageName(file.Name())) return;
        // A raster that is a link could bring any file of the computer along.
        if (!file.IsRegular()) throw BadRegionFile_t(GLO_HERE);
        folders.insert(relative);
      },
      enter);
  RasterFolders.Set(std::move(folders));
  return RasterFolders.Get();
}

std::uint32_t RasterUpdateDb_t::UpdateCount()
{
  std::uint32_t count = 1;
  for (const auto& folder : Folders()) count += AVN_SumEntries(SourceFolder + folder + u"*.jnx").count;
  return count;
}

void RasterUpdateDb_t::AddSpaceFull(const std::u16string& root, std::uint64_t& available, std::uint64_t& needed)
{
  // The old index lies in the raster folder, which is counted as a whole
  // below; counting it here as well would promise space twice.
  needed += Allocated(Length);
  std::uint64_t copy = 0;
  for (const auto& folder : Folders()) {
    const EntrySizes_t rasters = AVN_SumEntries(SourceFolder + folder + u"*.jnx", AllocationUnit);
    copy += rasters.bytes;
    needed += rasters.allocated;
  }
  SetTotal(CopyTotal, copy);
  std::uint64_t old = 0;
  AVN_WalkFiles(RasterRoot(root), [&](const std::u16string&, const win::FoundFile_t& file) {
    if (!file.IsRegular()) return;
    old += file.Size();
    available += Allocated(file.Size());
  });
  SetTotal(EraseTotal, old);
}

std::vector<std::u16string> RasterUpdateDb_t::ErasedFolders(const std::u16string& root)
{
  return {RasterRoot(root)};
}

std::vector<std::u16string> RasterUpdateDb_t::SourceFolders()
{
  std::vector<std::u16string> folders;
  for (const auto& folder : Folders()) folders.push_back(SourceFolder + folder);
  return folders;
}

std::vector<UpdateDb_t::CopiedFile_t> RasterUpdateDb_t::CopiedFiles(const std::u16string& root)
{
  std::vector<CopiedFile_t> files;
  for (const auto& folder : Folders())
    for (win::FoundFile_t found(SourceFolder + folder + u"*.jnx"); found.Found(); found.Next())
      if (!found.IsFolder())
        files.push_back({SourceFolder + folder + found.Name(), RasterRoot(root) + folder + found.Name()});
  return files;
}

void RasterUpdateDb_t::Write(const std::u16string& root, bin::istream& region, TransferProgress_t& progress,
                             win::Event_t& stop, UpdateCounter_t& counter)
{
  EraseFolder(*this, RasterRoot(root), EraseTotal, progress);
  WriteRasters(root, region, progress, stop, counter);
}

void RasterUpdateDb_t::WriteRasters(const std::u16string& root, bin::istream& region, TransferProgress_t& progress,
                                    win::Event_t& stop, UpdateCounter_t& counter)
{
  WriteIndex(*this, RasterRoot(root), true, root, region, progress, stop, counter);
  if (CopyTotal) progress.SetPhase(ioa::PhaseCharts, CopyTotal.Get());
  // A card folder is made with its first raster: a folder whose names only
  // hold ".jnx" brings none.
  for (const auto& folder : Folders())
    for (win::FoundFile_t found(SourceFolder + folder + u"*.jnx"); found.Found(); found.Next())
      if (!found.IsFolder())
        WriteFile(*this, SourceFolder + folder + found.Name(), RasterRoot(root) + folder, found.Name(), CopyTotal,
                  progress, stop, counter);
}

}  // namespace avn
