#pragma once
// How a transfer changes a card so that a stop or a failure at any moment
// leaves every card file either as it was or whole and new. Each file is
// written under a temporary name beside its place, read back there, and
// only then put in place by one rename over the old one. A chart or raster
// set replaces the old set file by file, and the old files that the new set
// does not have go last, with the variants the update makes obsolete.
// Folders are never renamed: not every card file system moves a folder
// with what is in it.
//
// The names on the card: "NAME.velmora-new" beside the place NAME while the
// file is written and until it is put in place; at the root,
// ".velmora-ready" lists the places once every new file is whole and they
// are about to be put in place (a single file is marked ready by its name
// instead, "NAME.velmora-ready"), and ".velmora-remove" the old files that
// go after. A card pulled out meanwhile keeps some of them; the next
// transfer finishes or undoes what was begun (AVN_RepairCard).

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "AVN_UpdateDb.h"
#include "GLO_NonCopyable.h"
#include "WIN_Event.h"

namespace avn {

class CardStage_t : public glo::NonCopyable_t {
 public:
  // The card is its root folder.
  explicit CardStage_t(std::u16string root);
  // Abandons what was not committed.
  ~CardStage_t();

  // The old card files and folders are erased before the new ones are
  // written, as on a card without room for both; the writers erase them,
  // and File erases the old file at its place.
  bool EraseFirst = false;

  // Where to write the card file at path now: beside its place under the
  // temporary name. The folders above it are made. Raises
  // win::FileError_t.
  std::u16string File(const std::u16string& path);
  // The card folder (given with its trailing "/") is written anew as a
  // whole: what was written into it before is dropped, and the files it
  // holds now that the new set does not have go once the new ones are in
  // place, with the folders they leave empty.
  void Replace(const std::u16string& folder);
  // A card file that goes once the new files are in place; nothing when
  // the card does not hold it by then.
  void RemoveAfter(const std::u16string& path);

  // The card path that a path written now will have once it is in place.
  std::u16string Final(const std::u16string& path) const;

  // Puts everything written in place. The old files of the replaced
  // folders and the files given to RemoveAfter are listed on the card, the
  // new files are listed ready and the card synced: the commit point, where
  // committed is called. Then the new files are renamed into place, and
  // the old ones removed last, under the erase phase.
  // Before the commit point a stop request raises glo::Terminate_t, and
  // what committed raises ends the commit too: the stage is then abandoned
  // as if nothing had been marked. From the commit point on, the card can
  // no longer be kept as it was, and the commit runs to its end whatever
  // is asked. Raises win::FileError_t; what was ready then is finished by
  // the next repair.
  void Commit(TransferProgress_t& progress, win::Event_t& stop, const std::function<void()>& sync,
              const std::function<void()>& committed = {});
  // Removes what was written and not put in place (the new names, the
  // lists of ready and old files), and the folders made for it, when they are
  // empty again; nothing past the commit point. Never raises: what stays
  // is removed by the next repair.
  void Abandon() noexcept;

  // What the list of ready files takes on the card for these places (card
  // paths below its root), in bytes; nothing where no list is needed.
  static std::uint64_t ReadyListBytes(const std::vector<std::u16string>& places);

  // Whether anything was written on the card.
  bool Written() const noexcept { return written_; }
  // Whether the commit point was passed.
  bool Committed() const noexcept { return committing_; }
  // Whether the commit ran to its end.
  bool Complete() const noexcept { return complete_; }
  // Whether files of the stage may still be on the card: written, and not
  // all removed again or put in place.
  bool Left() const noexcept { return left_; }

 private:
  void MakeFoldersAbove(const std::u16string& path);
  void MarkReady(const std::u16string& place);

  const std::u16string root_;
  // The places of the files written, in the order they were first written,
  // and the same for looking one up.
  std::vector<std::u16string> places_;
  std::unordered_set<std::u16string> placed_;
  std::vector<std::u16string> replaced_;
  std::vector<std::u16string> removedAfter_;
  std::vector<std::u16string> made_;
  // The folders made or found on the card so far.
  std::set<std::u16string> folders_;
  bool written_ = false;
  bool listed_ = false;
  bool readied_ = false;
  bool committing_ = false;
  bool complete_ = false;
  bool left_ = false;
};

// Whether the name is one of the temporary names of a stage.
bool AVN_IsStageName(const std::u16string& name);

// The files of temporary names that transfers cut off left on the card,
// with "/" between folders and relative to its root, in the folders where
// the transfers write, and the list of old files.
std::vector<std::u16string> AVN_LeftoverNames(const std::u16string& root);

// Undoes what a transfer cut off before its first rename into place left
// on the card (a new file is left: every temporary file goes); else
// finishes it (the ready files put in place, the listed old files
// removed). Raises win::FileError_t.
void AVN_RepairCard(const std::u16string& root);

}  // namespace avn
