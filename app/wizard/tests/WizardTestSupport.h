#pragma once
// What the wizard's tests share: a fixture machine's drives, the update
// files start-up reads, and the hand that closes the modal dialogs and
// message boxes the code under test opens.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BoundCard.h"
#include "DriveFixtures.h"
#include "WIN_Drives.h"
#include "qt/ModalHand.h"

namespace vm {
class SelectDrivePage_t;
}

namespace wtest {

// A machine with a system disk, to which USB card readers are added, with
// or without a card. Every card is a real mount, which the program finds in
// its reader and unmounts after a transfer, as it would a card. A card
// changes as in a real reader: the reader and its partition stay, the
// partition names the device of the card in it, and the reader's size is 0
// while it is empty.
class DriveTree {
 public:
  // Tries whether cards can be mounted here (Mounted, Why).
  explicit DriveTree(std::filesystem::path root);

  // Whether cards can be mounted here, for VTEST_REQUIRE_MOUNTED; why not.
  bool Mounted() const noexcept { return mountable_; }
  const std::string& Why() const noexcept { return why_; }

  // A card on the disk's first partition, labelled: a vtest::BoundCard
  // mounted on a folder media/LABEL made for it; returns that folder.
  std::filesystem::path AddCard(const std::string& disk, const std::string& deviceNumber, const std::string& label);
  // The same with a volume mounted already (a tmpfs, a fault card), whose
  // own device number the tree gives the partition.
  void AddCard(const std::string& disk, const std::string& deviceNumber, const std::string& label,
               const std::filesystem::path& mountPoint);
  // A reader without a card.
  void AddReader(const std::string& disk, const std::string& deviceNumber);
  // A card in a reader that nothing has mounted: its partition has the
  // device number given, a size and a label, and no line in the mount table.
  void AddUnmountedCard(const std::string& disk, const std::string& deviceNumber, const std::string& label,
                        const std::string& partitionNumber);

  // The next card into the reader of the disk, which is empty: a new
  // vtest::BoundCard mounted on a new folder media/LABEL, whose device the
  // reader's partition names from now on; returns that folder.
  std::filesystem::path Insert(const std::string& disk, const std::string& label);
  // The same with a volume mounted already.
  void Insert(const std::string& disk, const std::string& label, const std::filesystem::path& mountPoint);
  // Takes the card on the mount point out of its reader: still bound there
  // or not (the program unmounts what it programmed), the folder is left
  // bare, the reader's size becomes 0, and its line leaves the mount table
  // unless it stays listed, as with a desktop that has not caught up.
  void TakeOut(const std::filesystem::path& mountPoint, bool stillListed = false);
  // The card on the mount point, unmounted by the program, mounted there
  // again, as a desktop mounts a card taken out and put back.
  void MountAgain(const std::filesystem::path& mountPoint);

  // What the card added on the mount point holds, mounted or not.
  std::filesystem::path Content(const std::filesystem::path& mountPoint) const;
  // The identity of the disk's reader, as the drive page gives it.
  std::u16string ReaderId(const std::string& disk) const;
  // A floppy disk drive with a disk in it.
  void AddFloppy();
  win::DriveSources_t Sources() const;
  const std::filesystem::path& Root() const noexcept { return root_; }

 private:
  struct Card_t {
    std::string disk;
    std::string label;
    std::unique_ptr<vtest::BoundCard> bound;  // null for a volume mounted by the test itself
  };
  struct Line_t {
    std::string source;
    std::filesystem::path mountPoint;
    std::string fileSystem;
    std::string deviceNumber;
  };

  // The reader of the disk now holds the card whose device number is given.
  void NameDevice(const std::string& disk, const std::string& deviceNumber);
  void Size(const std::string& disk, bool card);
  // Replaces the mount table at once, so that no reader sees half of it.
  void WriteTable() const;

  std::filesystem::path root_;
  vtest::SysfsBuilder sysfs_;
  std::vector<Line_t> lines_;
  std::map<std::filesystem::path, Card_t> cards_;
  std::map<std::string, std::string> partitions_;  // disk -> its partition's device number
  bool mountable_ = false;
  std::string why_;
};

// An update file for "Skyline 400", "North Atlantic", cycle 2603.
void WriteUpdateFile(const std::filesystem::path& path);

// The id of the reader the drive page has selected; empty for none.
std::u16string Selected(vm::SelectDrivePage_t& page);

using vtest::Button;
using vtest::Text;
using vtest::WhenModal;

}  // namespace wtest
