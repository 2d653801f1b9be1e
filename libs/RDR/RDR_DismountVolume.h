#pragma once
// Makes a card safe to pull out after a transfer: everything written to it
// reaches the card, and its volume is unmounted.

#include <string>

#include "RDR_CardMount.h"
#include "WIN_Drives.h"

namespace rdr {

// What a dismount reads and whom it asks. The defaults are the system's
// own; tests point the drive list at fixture trees, and UDisks2 at a bus of
// their own or nowhere.
struct ReaderSources_t {
  win::DriveSources_t drives;  // where the drive list and the volumes' devices are read from
  // Cards are mounted and unmounted through UDisks2 where it runs, on the
  // bus at this address (empty: the system bus). Off, or where it does not
  // run, this process does it itself, which needs privileges.
  bool udisks = true;
  std::string bus;
};

// Flushes and unmounts the volume of a removable drive that a transfer
// took: the mount it saw on the card's folder when it started (RDR_MountAt).
// A folder that is no removable drive of the list (a fixed disk, a folder
// inside a volume) is left alone without a word. Only the mount taken is
// ever unmounted: once another mount is seen on its folder (the next card
// in the same reader, or anything mounted on top), or none, the dismount
// ends without a word, as nothing of the transfer's is left mounted there.
//
// The volume's file system is flushed first (syncfs), then it is unmounted.
// An unmount that is refused because the volume is busy is tried again
// 500 ms later, 4 attempts in all, so that giving up takes 1.5 s.
//
// Raises win::Error_t when it gives up (EBUSY) or the unmount fails
// otherwise (its errno), win::FileError_t with the folder when it cannot be
// opened or its file system not flushed, and as win::WIN_ListDrives when
// the mount table cannot be read. After any of these the volume may still
// be mounted.
void RDR_DismountVolume(const CardMount_t& taken, const ReaderSources_t& sources = {});

}  // namespace rdr
