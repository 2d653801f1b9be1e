#pragma once
// A folder that the program writes below, such as the root of a card.

#include <cstdint>
#include <memory>
#include <string>

#include "GLO_NonCopyable.h"

namespace win {

// Holds the folder open for as long as the object lives. Meanwhile every
// path of this process that lies below the folder's path is reached through
// the folder held: beneath it, never through a symbolic link and never into
// another mounted volume. A link on the card cannot send a write elsewhere,
// and a card that is unmounted under the program cannot send the rest of
// the files into the bare mount-point folder: every use of a path below it
// checks first that the path still leads to the folder held, and fails
// with ENODEV when it does not (or as the path's lookup failed: ENOENT,
// ENOTCONN). Each folder below it is reached once, and then held: what is
// done in it later is done in that folder, whatever was put in its place
// since (CheckFolders tells). Paths outside the folder are not affected.
class ConfinedFolder_t : public glo::NonCopyable_t {
 public:
  // Opens the folder (a link to a folder is followed here, once). Raises
  // FileError_t with the path: ENOTDIR when it is no folder.
  explicit ConfinedFolder_t(const std::u16string& path);
  // Lets the paths go free again.
  ~ConfinedFolder_t();

  const std::u16string& Path() const noexcept { return path_; }

  // Takes the folder for this object alone, against every other confinement
  // of it in any process; false when another one has it. Given up with the
  // object.
  bool Lock();

  // Raises CardRemoved_t when the path no longer leads to the folder held:
  // ENODEV when another folder stands there (its volume was unmounted or
  // replaced), else what the path's lookup answered.
  void CheckPresent() const;

  // The folders below it are each held from their first use (WIN_PathAt.h),
  // so that a link or a mount put in one's place is never entered: raises
  // FileError_t with ENOENT when the path of one no longer leads to the
  // folder held (it was moved or replaced since), and as CheckPresent.
  void CheckFolders() const;

  // Makes everything written to the folder's volume durable (syncfs), and
  // reports what the volume could not write: CardRemoved_t as CheckPresent
  // raises it, and also when the sync fails and the folder is gone by then
  // (with the sync's errno); FileError_t otherwise.
  void Sync() const;

  // Whether the folder held is the root of a mount of the device (as
  // statx's stx_dev tells it), as a card's root is.
  bool IsMountRootOf(std::uint64_t device) const;

  // The volume's allocation unit in bytes: what a file of one byte takes.
  std::uint64_t AllocationUnit() const;

  struct Held_t;

 private:
  std::u16string path_;
  std::shared_ptr<Held_t> held_;
};

// Whether the card that holds the path is still there: false, with errno set
// as CheckPresent's code, when the path lies below a confined folder whose
// path no longer leads to the folder held. A path outside every confined
// folder is always present. Costs one stat of the folder's path, so a writer
// can ask after every chunk: a volume unmounted lazily goes on taking the
// writes of files already open, and this is how its writer learns.
bool WIN_IsStillPresent(const std::u16string& path) noexcept;

}  // namespace win
