#include "AVN_UpdateRegionFile.h"

#include "AVN_CardFiles.h"
#include "AVN_CardLayout.h"
#include "AVN_CardReadBack.h"
#include "AVN_ChartUpdateDb.h"
#include "AVN_CopyToFile.h"
#include "AVN_DatabaseChecksum.h"
#include "AVN_Exceptions.h"
#include "AVN_RegionBlock.h"
#include "AVN_RegionScan.h"
#include "AVN_UpdateCounter.h"
#include "FIL_File.h"
#include "GLO_Text.h"
#include "WIN_ResourceString.h"
#include "WIN_Utilities.h"

namespace avn {
namespace {

constexpr unsigned PartialChartKind = 21;
// "The update holds two databases for the same file on the storage device"
constexpr std::uint32_t SharedCardFile = 2044;
// "The update holds two terrain databases"
constexpr std::uint32_t TwoTerrains = 2047;
// "The update holds no database that can be written to a storage device"
constexpr std::uint32_t NothingForACard = 2045;

// A card name as the user sees it: with '/' between folders.
std::u16string Slashed(std::u16string name)
{
  for (char16_t& c : name)
    if (c == u'\\') c = u'/';
  return name;
}

}  // namespace

void AVN_CheckCardKinds(const std::vector<std::uint32_t>& kinds)
{
  if (const auto shared = AVN_SharedCardPlace(kinds)) {
    const auto [first, second] = *shared;
    std::vector<std::u16string> arguments{glo::GLO_Decimal(first), glo::GLO_Decimal(second)};
    const bool oneFile = AVN_CardName(first) == AVN_CardName(second);
    if (oneFile) arguments.push_back(Slashed(AVN_CardName(first)));
    throw UpdateRefused_t(
        GLO_HERE, win::ResourceString_t(oneFile ? SharedCardFile : TwoTerrains, GLO_HERE).Format(arguments, GLO_HERE));
  }
  // Nothing written is no success.
  if (std::none_of(kinds.begin(), kinds.end(), AVN_IsSupportedKind))
    throw UpdateRefused_t(GLO_HERE, win::ResourceString_t(NothingForACard, GLO_HERE).Text());
}

std::unique_ptr<UpdateDb_t> AVN_MakeUpdateDb(std::uint32_t kind, std::uint32_t offset, std::uint32_t length,
                                             const std::u16string& sourceFolder, const std::u16string& cycleText,
                                             const std::u16string& cardRoot)
{
  switch (kind) {
    case 1:
    case 50:
      return std::make_unique<AdbUpdateDb_t>(kind, offset, length);
    case 33:
    case 34:
    case 35:
    case 52:
      return std::make_unique<TerrainUpdateDb_t>(kind, offset, length);
    case 20:
      return std::make_unique<SlFullTpcUpdateDb_t>(kind, offset, length, sourceFolder);
    case PartialChartKind:
      return std::make_unique<SlPartialTpcUpdateDb_t>(kind, offset, length, sourceFolder, cycleText);
    case 26:
      return std::make_unique<RasterUpdateDb_t>(kind, offset, length, sourceFolder, cardRoot);
    default:
      return std::make_unique<UpdateDb_t>(kind, offset, length);
  }
}

UpdateRegionFile_t::UpdateRegionFile_t(const AviationDatabase_t& update, std::u16string root, win::Event_t& stop,
                                       TransferProgress_t& progress)
    : temporary_(u"rgn"), root_(std::move(root)), stop_(stop), progress_(progress)
{
  const std::uint64_t free = win::WIN_GetFreeDiskSpace(temporary_.Path());
  if (free < update.RegionLength()) throw InsufficientDriveFreeSpace_t(GLO_HERE, update.RegionLength(), free);

  progress_.SetPhase(ioa::PhaseCopying, update.RegionLength());
  RegionScan_t scan;
  {
    // Another file in its place is not damaged either, only not the one
    // checked and shown.
    if (update.Changed()) throw UpdateFileChanged_t(GLO_HERE);
    bin::fstream source(update.Path(), bin::fstream::in, fil::DenyNone);
    // Gone since it was loaded is not damaged: the user is told apart.
    if (!source.isOpen()) throw UpdateFileUnreadable_t(GLO_HERE, update.Path());
    source.seekg(update.RegionOffset());
    // The checksums are taken from the bytes on their way to the copy.
    CopyToFile(source, update.RegionLength(), temporary_.Path(), stop_, progress_, CopyChunk,
               [&scan](const unsigned char* bytes, std::uint32_t count) { scan.Feed(bytes, count); });
  }
  region_ = std::make_unique<bin::fstream>(temporary_.Path(), bin::fstream::in, fil::DenyNone);
  glo::GLO_Assert(region_->isOpen(), GLO_HERE);
  ReadBlock(scan, AVN_FolderOf(update.Path()), update.CycleText());
}

void UpdateRegionFile_t::ReadBlock(const RegionScan_t& scan, const std::u16string& sourceFolder,
                                   const std::u16string& cycleText)
{
  std::vector<std::uint32_t> kinds;
  AVN_WalkDatabases(*region_, [&](const DatabaseRecord_t& database) {
    if (!AVN_IsSupportedKind(database.kind)) return true;
    kinds.push_back(database.kind);
    AVN_CheckCardKinds(kinds);
    progress_.SetPhase(ioa::PhaseVerifying, database.length);
    // A later database of a kind already taken is checked the long way, as
    // the check reads the first one of the kind again.
    std::optional<bool> verified;
    if (databases_.count(database.kind) == 0) verified = scan.Verified(database.start, database.length);
    if (verified)
      progress_.Step(database.length);
    else
      verified = VerifyDatabase(*region_, database.kind, database.length, progress_, stop_);
    if (!*verified) throw BadRegionFile_t(GLO_HERE);
    databases_.Insert(AVN_MakeUpdateDb(database.kind, database.start, database.length, sourceFolder, cycleText, root_));
    return true;
  });
}

void UpdateRegionFile_t::ComputeSpace(std::uint64_t& available, std::uint64_t& needed, std::uint64_t allocationUnit)
{
  for (auto& [kind, database] : databases_) {
    database->AllocationUnit = allocationUnit;
    database->AddSpaceFull(root_, available, needed);
  }
}

void UpdateRegionFile_t::WriteAll(tui::ProgressDlgIntf_t& dialog, WrittenFiles_t& written, CardStage_t& stage)
{
  for (auto& [kind, database] : databases_) {
    database->Written = &written;
    database->Stage = &stage;
  }
  UpdateCounter_t counter(dialog, databases_.UpdateCount());
  auto partial = databases_.find(PartialChartKind);
  if (partial != databases_.end()) partial->second->Write(root_, *region_, progress_, stop_, counter);
  for (auto& [kind, database] : databases_)
    if (kind != PartialChartKind) database->Write(root_, *region_, progress_, stop_, counter);
}

}  // namespace avn
