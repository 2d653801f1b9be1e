#pragma once
// Card readers and the cards in them. A reader is the drive a user picks:
// a whole removable disk (sdb, mmcblk0), known by its place in sysfs. The
// card in it is looked up anew whenever it is needed, in the live mount
// table, because the next card in the same reader may hold its file system
// on the disk or on a partition, be mounted elsewhere, or not at all.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "GLO_Exception.h"
#include "WIN_CardNotReady.h"
#include "WIN_Drives.h"
#include "WIN_MountRoot.h"

namespace rdr {

struct Reader_t {
  // Its place in sysfs: the identity that outlives the cards in it.
  std::u16string id;
  // The kernel's name, "sdb"; its device is /dev/<name>.
  std::string name;
  bool card = false;     // holds a card now
  std::u16string label;  // the card's label; empty without one
  std::u16string root;   // the card's mount root now; empty when it is not mounted
  // "CARD (/media/alice/CARD)" for a mounted card, "CARD (/dev/sdb1)" for
  // one not mounted, "No Card (/dev/sdb)" for an empty reader; the type's
  // name stands in for a missing label.
  std::u16string displayText;
};

// The removable readers of the sources, floppy and optical drives aside,
// each with the card it holds now, in the order of their places in sysfs,
// which a card coming or going does not change. A card counts as in its
// reader when the reader reports a medium or the mount table lists one of
// its file systems.
// Raises win::FileError_t when the mount table cannot be read.
std::vector<Reader_t> RDR_ListReaders(const win::DriveSources_t& sources = {});

// Id -> display text, in the list's order.
win::DriveItems_t RDR_ReaderItems(const std::vector<Reader_t>& readers);

// The readers a user names by an id, a kernel name ("sdb"), a device
// ("/dev/sdb"), or the label of the card in it, in that order of
// precedence: empty when none answers to the name, several when cards in
// several readers have that label. Raises as RDR_ListReaders.
std::vector<Reader_t> RDR_FindReaders(const std::u16string& name, const win::DriveSources_t& sources = {});

// The card in a reader, as the mount table and the reader show it now.
struct CardState_t {
  // The device of its file system: the disk itself or one of its
  // partitions. Empty for a reader without a card.
  std::optional<std::uint64_t> device;
  std::string deviceName;  // "sdb1"
  // Its mount root; empty when it is not mounted.
  std::string root;
  // The device that files below the root report (stat's st_dev): the
  // card's own, but a number of FUSE's for a file system it serves.
  std::uint64_t mountDevice = 0;
  // The mount on the root (CardMount_t::id) when it was looked up.
  std::uint64_t mountId = 0;
};

// Looks the card in the reader up. A root is taken only when the mount
// table lists it as the mount point of the whole file system of a device
// on that reader (by its number, or by its name for a file system that
// FUSE serves), and the folder is the root of a mount of that very device
// at this moment: a folder left behind by a card that is gone is never
// taken. Where the mount table is the system's own, the mount seen on the
// folder must also be the one the table lists (a folder of the card bound
// over its root is not its root). Where the developer trace is on, it
// tells why each mount of the reader's devices was not taken ("card lookup
// sdb: FOLDER not taken: REASON"). Raises as RDR_ListReaders.
CardState_t RDR_LocateCard(const Reader_t& reader, const win::DriveSources_t& sources = {});

}  // namespace rdr
