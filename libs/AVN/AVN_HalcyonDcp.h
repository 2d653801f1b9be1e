#pragma once
// The card programmer: the one way the transfers write to a card, with the
// card's free space and every path it writes checked before the first byte
// is written.
//
// A job holds the card from its first change until Finish or the end of
// the programmer: no other transfer, of this process or another, may write
// to it meanwhile. Until then (while the block is copied and checked) the
// card is only looked at, so that a job stopped there keeps no other from
// the card. Every card path is reached through the card's root without
// links and without leaving its volume.
//
// A job writes its files under temporary names (CardStage_t) and puts them
// in place only at Commit: a job that ends before, stopped or failed,
// leaves the card as it was; what it wrote is removed with the programmer.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "AVN_AviationDatabase.h"
#include "AVN_CardReadBack.h"
#include "AVN_CardStage.h"
#include "AVN_UpdateDb.h"
#include "GLO_NonCopyable.h"
#include "TUI_ProgressDlgIntf.h"
#include "WIN_ConfinedFolder.h"
#include "WIN_Event.h"

namespace avn {

class UpdateRegionFile_t;

// What a card holds after a job that did not run to its end.
enum class CardHolds_t {
  AsBefore,      // nothing of the job is left on it
  BeforeAndNew,  // its old files as they were, new ones beside them that the next transfer removes
  NoneAndNew,    // it held no update and holds none; the next transfer removes what the job left
  Unfinished,    // past the commit point: the next transfer puts the rest of the new files in place
  Erased,        // its old files were erased first: it holds no working update
};

class HalcyonDcp_t : public glo::NonCopyable_t {
 public:
  // The card is the root folder of its volume, or any folder given as the
  // target; it must not be empty.
  explicit HalcyonDcp_t(std::u16string root);
  ~HalcyonDcp_t();

  // The bytes available to the user on the card. Raises win::Error_t.
  std::uint64_t FreeSpace() const;

  // Asked when the card has no room for the new files beside the old ones,
  // but has once the old ones are gone: with the bytes needed and free.
  // True erases the old ones first; false ends the job (TransferDeclined_t)
  // before the card changes. Without a question they are erased first.
  using EraseFirstQuestion_t = std::function<bool(std::uint64_t needed, std::uint64_t free)>;
  void AskBeforeErasing(EraseFirstQuestion_t question) { eraseFirst_ = std::move(question); }

  // Writes every database, chart and raster of the update. The block is
  // copied and verified first, the card's space checked in its allocation
  // units, folders included (InsufficientCardFreeSpace_t when even the
  // erase first would not make room; equal is enough), and every card
  // path the update writes or erases examined (CardRefused_t for a link, a
  // device or a file where a folder belongs, and for a folder or link
  // where a file belongs; the same when the update or the files it copies
  // lie in a folder that it erases; BadRegionFile_t for a chart or raster
  // that is a link, device or pipe): a failure before the writing starts
  // leaves the card untouched. An update with two databases for one card
  // file, or with none that a card takes, raises UpdateRefused_t before
  // the card's space is counted, names that the card's file system folds
  // together or cannot hold CardRefused_t. A card that another transfer
  // holds raises CardRefused_t once every check has passed, before the
  // first change; one that is no folder win::FileError_t.
  // What a cut-off transfer left on the card is repaired (AVN_RepairCard)
  // once every check has passed.
  void ProgramUpdate(const AviationDatabase_t& update, win::Event_t& stop, TransferProgress_t& progress,
                     tui::ProgressDlgIntf_t& dialog);

  // Holds the card for the configuration job, whose script changes it,
  // and checks what it can before the card changes: raises CardRefused_t
  // when another transfer holds the card, unless the configuration file is a regular file that can be read
  // (no link, folder, device or pipe), and when what stands where the file
  // goes on the card (the folder "cfg/" in run mode 1, the file) is of
  // another kind; win::FileError_t when the card is no folder.
  void CheckConfiguration(int runMode, const std::u16string& path);

  // Copies one configuration file to the card: into "cfg/" in run mode 1,
  // else into the root. Its whole size, in the card's allocation units,
  // must be free on the card (an old copy is not counted), else
  // InsufficientCardFreeSpace_t. The card is held and checked as
  // CheckConfiguration does.
  void ProgramConfiguration(win::Event_t& stop, TransferProgress_t& progress, int runMode, const std::u16string& path);

  // Makes what the jobs wrote durable on the card's volume; the card stays
  // held. Raises win::FileError_t when the card vanished or was changed
  // since the job began (ENODEV), or could not write it all.
  void Flush();
  // Reads every file the job wrote back from the card itself, under the
  // phase "reading back", after a Flush. The first file that the card does
  // not hold as it was written raises CardReadBackFailed_t, which names it;
  // a stop request raises glo::Terminate_t.
  void ReadBack(win::Event_t& stop, TransferProgress_t& progress);
  // Puts what the job wrote in place (CardStage_t::Commit, under the phase
  // "transferring", the old files then removed under "erasing"), flushes,
  // and checks that every file is there under its own name with its size
  // (CardReadBackFailed_t naming the first that is not). Raises
  // win::FileError_t when the card fails meanwhile: what was ready is
  // finished by the next transfer.
  // The commit point is that of CardStage_t::Commit: before it a stop
  // request raises glo::Terminate_t and leaves the card as it was; from it
  // on the commit runs to its end, a stop notwithstanding.
  void Commit(TransferProgress_t& progress, win::Event_t& stop, const std::function<void()>& committed = {});
  // Flushes, then lets the card go; a card that is not held is let go at
  // once. Raises as Flush does.
  void Finish();
  // Gives up what the job wrote and did not commit, and lets the card go.
  // Never raises.
  void Abandon() noexcept;
  // What the card holds after Abandon, as far as the job knows; a card
  // that went away may keep every file the job wrote.
  CardHolds_t Holds(bool cardGone) const noexcept;

  // The card files the job wrote, as they must be on the card now: under
  // their temporary names until Commit.
  const WrittenFiles_t& Written() const noexcept { return written_; }
  // The kinds of the databases the job set out to write, in the order
  // first met.
  const std::vector<std::uint32_t>& Kinds() const noexcept { return kinds_; }

  // The root, once held, must be the root of a mount of the device (stat's
  // st_dev): the card that was found in its reader. A card taken out
  // between its lookup and its hold would otherwise leave the bare folder
  // on the system disk in its place. Else win::CardNotReady_t with the
  // text absent, before anything is written.
  void RequireMountOf(std::uint64_t device, std::u16string absent);

  // Where ProgramConfiguration puts the configuration file on the card.
  std::u16string ConfigurationTarget(int runMode, const std::u16string& path) const;

  const std::u16string Root;

 private:
  void Hold();
  // Refuses (CardRefused_t) what stands in the place of the card path: a
  // folder above it that is no folder, and, unless the path ends in a
  // separator (a folder), a file that is no regular file.
  // True when a regular file stands at the path. The kinds of the folders
  // met on the way are kept in folders, so that a check of many files
  // looks at each folder once.
  using FolderKinds_t = std::map<std::u16string, win::PathKind_t>;
  bool CheckPlace(const std::u16string& path, FolderKinds_t& folders) const;
  void CheckCard(UpdateRegionFile_t& region, const AviationDatabase_t& update) const;
  // Locks the card for this job before its first change; CardRefused_t
  // when another transfer holds it.
  void Claim();
  // Runs a change of the card, claimed first; a file failure while the
  // card is gone is told as the card removed (win::CardRemoved_t).
  void Changing(const std::function<void()>& change);

  std::unique_ptr<win::ConfinedFolder_t> card_;
  bool locked_ = false;
  // Gone before the card is let go, so that it can still clean up.
  std::unique_ptr<CardStage_t> stage_;
  WrittenFiles_t written_;
  std::vector<std::uint32_t> kinds_;
  EraseFirstQuestion_t eraseFirst_;
  std::optional<std::uint64_t> requiredDevice_;
  std::u16string absent_;
  // Whether the card held a file of the job's before it began.
  mutable bool heldFiles_ = false;
  // What the stage given up had done.
  // Set at the commit point, until Finish has made the card hold the job.
  bool committedAt_ = false;
  struct Abandoned_t {
    bool written = false;
    bool left = false;
    bool erasedFirst = false;
  } abandoned_;
};

}  // namespace avn
