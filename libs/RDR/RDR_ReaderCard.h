#pragma once
// The card in a reader, made ready for one transfer and put away after it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "GLO_NonCopyable.h"
#include "RDR_CardMount.h"
#include "RDR_CardReaders.h"
#include "RDR_DismountVolume.h"
#include "WIN_CardNotReady.h"
#include "WIN_Event.h"
#include "WIN_ResourceString.h"

namespace rdr {

class MountFolder_t;
class UDisks2_t;

// Whose words the messages are in: the wizard's, which name its button, or
// the command line's, which has none.
enum class Words_t { Wizard, Console };

class ReaderCard_t : public glo::NonCopyable_t {
 public:
  // Messages, in the wizard's words and the command line's: no card in the
  // reader; a card this process failed to mount; a card UDisks2 refused to
  // mount; a card not mounted that nothing here may mount (no UDisks2, not
  // root).
  static constexpr std::uint32_t NoCard[] = {2048, 2083};
  static constexpr std::uint32_t NotMounted[] = {2049, 2082};
  static constexpr std::uint32_t Refused[] = {2078, 2079};
  static constexpr std::uint32_t NoMounter[] = {2080, 2081};
  // The reader itself unplugged since it was chosen.
  static constexpr std::uint32_t ReaderGone = 2086;
  // How long a card that UDisks2 does not know yet is asked for again.
  static constexpr std::chrono::seconds NewCardSettles{5};

  // Finds the card in the reader as it is now and, where it is not
  // mounted, mounts it: through UDisks2 where it runs, as a desktop would
  // (/media/USER/LABEL); else, as root, by this process on a folder of its
  // own below /run/velmora/. Either way the mount taken
  // is the one found, or the one made: never another mount of the same
  // card that appeared meanwhile. Every wait (for UDisks2, for a card it
  // does not know yet) also waits on the stop event: a stop ends it at once
  // with glo::Terminate_t, and a mount the daemon makes after the stop is
  // taken back when its reply comes. Raises win::CardNotReady_t for a reader
  // that is gone or holds no card, or a card that can be neither found nor
  // mounted, with what would help given what is missing; as RDR_ListReaders
  // when the mount table cannot be read.
  ReaderCard_t(const Reader_t& reader, const ReaderSources_t& sources, win::Event_t& stop,
               Words_t words = Words_t::Wizard);
  // A card that this object mounted and did not put away (a transfer that
  // failed or was stopped) is unmounted again, once, while that mount is
  // still on its folder, and a folder of its own removed; a card found
  // mounted is left as it was, and so is a busy one. Never throws.
  ~ReaderCard_t();

  // The card as it was found in the reader.
  const Card_t& Card() const noexcept { return card_; }
  // The card's root: the mount point of its file system.
  const std::u16string& Root() const noexcept { return root_; }
  // The device that the root reports (stat's st_dev), for checks of the
  // root once it is open.
  std::uint64_t MountDevice() const noexcept { return mount_.device; }
  // The mount taken: the only one that Dismount and clean-up unmount.
  const CardMount_t& Mount() const noexcept { return mount_; }
  // What the user is told when the card is found gone: there is no card in
  // the reader.
  std::u16string AbsentMessage() const;
  // Whether the card has gone since it was taken (RDR_CardWentAway).
  bool WentAway() const noexcept;

  // Flushes the card and unmounts the mount taken: through UDisks2 where it
  // runs, else by umount2. A busy card is tried again as
  // RDR_DismountVolume does, and only while the mount taken is still on
  // its folder. Raises as RDR_DismountVolume.
  void Dismount();

 private:
  void MountWithUDisks2(win::Event_t& stop, const std::string& deviceName);
  void MountByItself(const std::string& deviceName);
  // The message of the kind (NoCard...) in this object's words.
  win::ResourceString_t Text(const std::uint32_t (&kind)[2]) const;
  // This process failed to mount the card, for the reason.
  win::CardNotReady_t Unmountable(const std::u16string& reason) const;
  // Undoes the mount this object made; never throws.
  void Unmount() noexcept;

  ReaderSources_t sources_;
  Reader_t reader_;
  Words_t words_;
  std::u16string where_;  // the reader's device, as messages name it
  std::unique_ptr<UDisks2_t> udisks_;
  Card_t card_;
  std::uint64_t device_ = 0;
  CardMount_t mount_;
  std::unique_ptr<MountFolder_t> ownFolder_;  // the folder this run made for its mount
  std::u16string root_;
  // Who mounted the card for this object, if anyone, and has not unmounted
  // it yet.
  enum class MountedBy_t { Nobody, UDisks2, Itself } mountedBy_ = MountedBy_t::Nobody;
};

}  // namespace rdr
