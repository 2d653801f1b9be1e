#pragma once
// Card readers and the cards in them. A reader is the drive a user picks:
// a whole removable disk (sdb, mmcblk0), known by its place in sysfs. The
// card in it is looked up anew whenever it is needed, in the live mount
// table, because the next card in the same reader may hold its file system
// on the disk or on a partition, be mounted elsewhere, or not at all.

#include <cstdint>
#include <string>
#include <vector>

#include "GLO_Exception.h"
#include "RDR_CardMount.h"
#include "WIN_CardNotReady.h"
#include "WIN_Drives.h"
#include "WIN_MountRoot.h"

namespace rdr {

// A card reader: the drive a user picks. Its identity is its place in
// sysfs, which outlives the cards in it.
struct Reader_t {
  std::u16string id;         // its place in sysfs
  std::string name;          // the kernel's name, "sdb"
  std::uint64_t device = 0;  // the disk's device number
  std::string model;         // as sysfs tells them; empty where it does not
  std::string serial;

  // Its device as messages name it: "/dev/sdb".
  std::u16string Device() const;
  bool operator==(const Reader_t&) const = default;
};

enum class CardState_t { Empty, Inserted, Mounted };

// The card in a reader as the reader and the mount table show it at one
// moment.
struct Card_t {
  CardState_t state = CardState_t::Empty;
  // Its file system's device: the disk itself or one of its partitions.
  std::uint64_t device = 0;
  std::string deviceName;      // "sdb1"
  std::u16string label;        // empty without one; text to be shown, never a name to open
  std::string uuid;            // the file system's UUID or serial, where it can be read
  std::uint64_t capacity = 0;  // bytes
  // While mounted: the mount whose root is the card's root. Its device is
  // the one files below the root report: the card's own, but a number of
  // FUSE's for a file system it serves.
  CardMount_t mount;

  // Its root while mounted, else empty.
  std::u16string Root() const;
};

// A reader with its card, as a list shows it.
struct ReaderState_t {
  Reader_t reader;
  Card_t card;
  // "CARD (/media/alice/CARD)" for a mounted card, "CARD (/dev/sdb1)" for
  // one not mounted, "No Card (/dev/sdb)" for an empty reader; the type's
  // name stands in for a missing label.
  std::u16string displayText;
};

// The removable readers of the sources, floppy and optical drives aside,
// each with the card it holds now, in the order of their places in sysfs,
// which a card coming or going does not change. A card counts as in its
// reader when the reader reports a medium or the mount table lists one of
// its file systems. Raises win::FileError_t when the mount table cannot be
// read.
std::vector<ReaderState_t> RDR_ListReaders(const win::DriveSources_t& sources = {});

// Id -> display text, in the list's order.
win::DriveItems_t RDR_ReaderItems(const std::vector<ReaderState_t>& readers);

// The readers a user names by an id, a kernel name ("sdb"), a device
// ("/dev/sdb"), or the label of the card in it, in that order of
// precedence: empty when none answers to the name, several when cards in
// several readers have that label. Raises as RDR_ListReaders.
std::vector<ReaderState_t> RDR_FindReaders(const std::u16string& name, const win::DriveSources_t& sources = {});

// Looks the card in the reader up: empty where the reader is gone. A root
// is taken only when the mount table lists it as the mount point of the
// whole file system of a device on that reader (by its number, or by its
// name for a file system that FUSE serves), and the folder is the root of
// a mount of that very device at this moment: a folder left behind by a
// card that is gone is never taken. Where the mount table is the system's
// own, the mount seen on the folder must also be the one the table lists
// (a folder of the card bound over its root is not its root). Where the
// developer trace is on, it tells why each mount of the reader's devices
// was not taken ("card lookup sdb: FOLDER not taken: REASON"). Raises as
// RDR_ListReaders.
Card_t RDR_LocateCard(const Reader_t& reader, const win::DriveSources_t& sources = {});
// Whether the card that was taken from the reader, mounted as given, has
// gone since: the reader is gone or reports no medium, or the mount is no
// longer on its folder. Looks only at sysfs and at the mount's folder,
// never at the card's files. Never throws.
bool RDR_CardWentAway(const Reader_t& reader, const CardMount_t& mount) noexcept;

}  // namespace rdr
