// Card readers on a fixture machine whose cards are real mounts: a tmpfs
// bound onto its mount point (vtest::BoundCard), named as the card in a USB
// reader by a fixture sysfs and listed in a fixture mount table.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>

#include "BoundCard.h"
#include "DriveFixtures.h"
#include "GLO_Text.h"
#include "RDR_CardReaders.h"
#include "RDR_CardWaiter.h"
#include "RDR_NewCards.h"
#include "RDR_ReaderCard.h"
#include "TempFolder.h"
#include "Unavailable.h"
#include "WIN_ResourceString.h"

namespace {

namespace fs = std::filesystem;
using vtest::Attachment;

std::u16string Wide(const fs::path& path)
{
  return path.u16string();
}

class CardReaders : public ::testing::Test {
 protected:
  CardReaders() : sysfs_(folder_ / "sys"), card_(folder_.Path()), other_(folder_.Path())
  {
    sysfs_.Disk("sda", "8:0", Attachment::Sata, false).Partition("sda", "sda1", "8:1");
    // A reader with a card, one without, and one with a card not mounted.
    sysfs_.Disk("sdb", "8:16", Attachment::Usb, true).Partition("sdb", "sdb1", card_.DeviceNumber());
    sysfs_.Size("sdb", 15523840).Size("sdb1", 15521792);
    sysfs_.Disk("sdc", "8:32", Attachment::Usb, true).Size("sdc", 0);
    sysfs_.Disk("mmcblk0", "179:0", Attachment::Mmc, false).Partition("mmcblk0", "mmcblk0p1", "179:1");
    sysfs_.Size("mmcblk0", 3842048).Size("mmcblk0p1", 3840000);
    sysfs_.Disk("fd0", "2:0", Attachment::FloppyController, true).Size("fd0", 2880);
    table_.Mount("/dev/sda1", "/", "ext4", "8:1");
    fs::create_directories(folder_ / "by-label");
    vtest::AddLabelLink(folder_ / "by-label", "NAV", "sdb1");
  }

  void SetUp() override
  {
    // The texts of the program's own language.
    win::WIN_SetResourceModule(nullptr);
    VTEST_REQUIRE_MOUNTED(card_);
    ASSERT_TRUE(card_.Insert(Media("NAV")));
    table_.Mount("/dev/sdb1", Media("NAV").string(), "vfat", card_.DeviceNumber());
    Write();
  }

  fs::path Media(const std::string& label) const { return folder_ / "media" / label; }
  void Write() const { table_.Write(folder_ / "mountinfo"); }
  win::DriveSources_t Sources() const
  {
    return {folder_.Wide("mountinfo"), folder_.Wide("sys"), folder_.Wide("by-label")};
  }
  rdr::Reader_t Reader(const std::string& name) const
  {
    const auto readers = rdr::RDR_FindReaders(Wide(name), Sources());
    EXPECT_EQ(readers.size(), 1u) << name;
    return readers.empty() ? rdr::Reader_t{} : readers.front().reader;
  }

  vtest::TempFolder folder_;
  vtest::SysfsBuilder sysfs_;
  vtest::MountTableBuilder table_;
  vtest::BoundCard card_;
  vtest::BoundCard other_;
};

// In the order of their places, which a card coming or going does not
// change: a list keeps its order and its selection.
TEST_F(CardReaders, ListsRemovableReadersInTheOrderOfTheirPlacesAsCardsComeAndGo)
{
  const auto seen = [this] {
    std::vector<std::tuple<std::string, rdr::CardState_t, std::u16string, std::u16string>> seen;
    for (const auto& [reader, card, text] : rdr::RDR_ListReaders(Sources()))
      seen.emplace_back(reader.name, card.state, card.Root(), text);
    return seen;
  };
  const std::u16string nav = u"NAV (" + Wide(Media("NAV")) + u")";
  using Seen = decltype(seen());
  using enum rdr::CardState_t;
  EXPECT_EQ(seen(), (Seen{
                        {"sdb", Mounted, Wide(Media("NAV")), nav},
                        {"sdc", Empty, u"", u"No Card (/dev/sdc)"},
                        {"mmcblk0", Inserted, u"", u"Removable Disk (/dev/mmcblk0p1)"},
                    }));
  const auto readers = rdr::RDR_ListReaders(Sources());
  EXPECT_EQ(readers.front().reader.id, Wide(sysfs_.DeviceFolder("sdb")));
  EXPECT_EQ(readers.front().reader.model, "");
  // Its card's capacity is the partition's, in bytes.
  EXPECT_EQ(readers.front().card.capacity, std::uint64_t{15521792} * 512);
  EXPECT_EQ(rdr::RDR_ReaderItems(readers).front(), std::make_pair(Wide(sysfs_.DeviceFolder("sdb")), nav));

  // What the readers say of themselves, where they do.
  sysfs_.Product("sdb", "Card Reader", "000000001536").Product("mmcblk0", "SD32G", "0x5c4a1e7b");
  const std::tuple<std::string, std::string, std::string> products[] = {
      {"sdb", "Card Reader", "000000001536"}, {"sdc", "", ""}, {"mmcblk0", "SD32G", "0x5c4a1e7b"}};
  for (const auto& [name, model, serial] : products) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Reader(name).model, model);
    EXPECT_EQ(Reader(name).serial, serial);
  }

  // The card taken out of sdb, and one put into sdc.
  card_.Remove(Media("NAV"));
  sysfs_.Size("sdb", 0).Size("sdb1", 0).Size("sdc", 15523840);
  EXPECT_EQ(seen(), (Seen{
                        {"sdb", Empty, u"", u"No Card (/dev/sdb)"},
                        {"sdc", Inserted, u"", u"Removable Disk (/dev/sdc)"},
                        {"mmcblk0", Inserted, u"", u"Removable Disk (/dev/mmcblk0p1)"},
                    }));
}

TEST_F(CardReaders, FindsAReaderByItsNameDeviceLabelOrId)
{
  for (const std::u16string& name :
       std::vector<std::u16string>{u"sdb", u"/dev/sdb", u"NAV", Wide(sysfs_.DeviceFolder("sdb"))}) {
    const auto readers = rdr::RDR_FindReaders(name, Sources());
    ASSERT_EQ(readers.size(), 1u);
    EXPECT_EQ(readers.front().reader.name, "sdb");
  }
  for (const std::u16string name : {u"sdb1", u"sda", u"/dev/fd0", u"nav", u""})
    EXPECT_TRUE(rdr::RDR_FindReaders(name, Sources()).empty());
}

// Whatever the mount table claims, only a folder that is the root of a
// mount of the card's own device now is the card.
TEST_F(CardReaders, TakesOnlyAMountRootOfTheCardsOwnDevice)
{
  VTEST_REQUIRE_MOUNTED(other_);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::optional<fs::path> root;
  };
  const Case cases[] = {
      {"the card where the table lists it", [] {}, Media("NAV")},
      {"the folder a card left behind",
       [this] {
         card_.Remove(Media("NAV"));
         sysfs_.Size("sdb", 0).Size("sdb1", 0);
       },
       std::nullopt},
      {"a card that is in but whose folder is bare", [this] { sysfs_.Size("sdb", 15523840).Size("sdb1", 15521792); },
       fs::path()},
      {"another card mounted on the card's folder",
       [this] {
         card_.Remove(Media("NAV"));
         ASSERT_TRUE(other_.Insert(Media("NAV")));
       },
       fs::path()},
      {"a folder of the card bound elsewhere",
       [this] {
         other_.Remove(Media("NAV"));
         fs::create_directories(card_.Content() / "sub");
         fs::create_directories(Media("SUB"));
         ASSERT_EQ(::mount((card_.Content() / "sub").c_str(), Media("SUB").c_str(), nullptr, MS_BIND, nullptr), 0);
         table_.Line("99 21 " + card_.DeviceNumber() + " /sub " + Media("SUB").string() + " rw - tmpfs tmpfs rw");
         Write();
       },
       fs::path()},
      {"the next card in the same reader, mounted elsewhere",
       [this] {
         ::umount2(Media("SUB").c_str(), MNT_DETACH);
         ASSERT_TRUE(other_.Insert(Media("NEXT")));
         vtest::WriteFile(sysfs_.DeviceFolder("sdb1") / "dev", other_.DeviceNumber() + "\n");
         table_.Mount("/dev/sdb1", Media("NEXT").string(), "vfat", other_.DeviceNumber());
         Write();
       },
       Media("NEXT")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    const auto state = rdr::RDR_LocateCard(Reader("sdb"), Sources());
    EXPECT_EQ(state.state != rdr::CardState_t::Empty, c.root.has_value());
    EXPECT_EQ(fs::path(state.Root()), c.root.value_or(fs::path()));
  }
  ::umount2(Media("SUB").c_str(), MNT_DETACH);
}

TEST_F(CardReaders, AnEmptyReaderIsAMessageAndACardInOneIsItsRoot)
{
  rdr::ReaderSources_t sources{Sources(), false, {}};
  win::Event_t stop(true, false);
  try {
    rdr::ReaderCard_t card(Reader("sdc"), sources, stop);
    ADD_FAILURE() << "an empty reader gave a card";
  } catch (const win::CardNotReady_t& absent) {
    EXPECT_EQ(absent.Message(),
              u"There is no storage card in /dev/sdc.  Insert a card and click \"Program Device\" again.");
  }
  // A reader unplugged since it was listed is told as gone.
  rdr::Reader_t unplugged = Reader("sdb");
  unplugged.id = Wide(folder_ / "sys/devices/usb9/block/sdz");
  try {
    rdr::ReaderCard_t card(unplugged, sources, stop);
    ADD_FAILURE() << "a reader that is gone gave a card";
  } catch (const win::CardNotReady_t& gone) {
    EXPECT_EQ(gone.Message(), u"The card reader /dev/sdb is no longer connected.");
  }

  rdr::ReaderCard_t card(Reader("sdb"), sources, stop);
  EXPECT_EQ(card.Root(), Wide(Media("NAV")));
  vtest::WriteFile(Media("NAV") / "written", "kept");
  card.Dismount();
  EXPECT_FALSE(win::WIN_IsMountRoot(Media("NAV").string()));
  EXPECT_EQ(vtest::ReadFile(card_.Content() / "written"), "kept");
}

// The waiter of `program --wait` and of the wizard's check box, on the
// fixture machine: sdb holds NAV, sdc is empty, mmcblk0 holds a card not
// mounted.
TEST_F(CardReaders, AWaitTakesEachNewCardOnceAndNoneWhileItsReaderIsBusy)
{
  const auto in = [this](const char* disk) { return [this, disk] { sysfs_.Size(disk, 15523840); }; };
  const auto out = [this](const char* disk) { return [this, disk] { sysfs_.Size(disk, 0); }; };
  rdr::CardWaiter_t waiter(Sources());
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> taken;
    std::size_t most = SIZE_MAX;
    const char* done = nullptr;  // the reader whose card ends after the step
  };
  const Step steps[] = {
      {"the cards there at the start", [] {}, {}},
      {"a card into the empty reader", in("sdc"), {"sdc"}},
      {"that card again while it is programmed", [] {}, {}},
      {"taken out while it is programmed", out("sdc"), {}},
      {"the next one in before the last has ended", in("sdc"), {}, SIZE_MAX, "sdc"},
      {"the next one once the last has ended", [] {}, {"sdc"}, SIZE_MAX, "sdc"},
      {"two cards at once, one asked for",
       [&] {
         out("sdc")();
         card_.Remove(Media("NAV"));
         sysfs_.Size("sdb", 0).Size("sdb1", 0);
         waiter.Take();
         in("sdc")();
         sysfs_.Size("sdb", 15523840).Size("sdb1", 15521792);
       },
       {"sdb"},
       1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    std::vector<std::string> taken;
    for (const auto& reader : waiter.Take(step.most)) taken.push_back(reader.name);
    EXPECT_EQ(taken, step.taken);
    if (step.done != nullptr) waiter.Done(Reader(step.done));
  }
  EXPECT_TRUE(waiter.Busy());
  // A waiter for one reader takes no other's card.
  rdr::CardWaiter_t one(Sources(), {Reader("sdc")});
  out("sdb")();
  sysfs_.Size("sdb1", 0);
  one.Take();
  in("sdb")();
  EXPECT_TRUE(one.Take().empty());
  EXPECT_FALSE(one.Busy());
}

TEST(NewCards, TakesEachCardInsertedOrMountedAfterTheStartOnce)
{
  const auto reader = [](const char* id, bool card, const char* root) {
    rdr::ReaderState_t state;
    state.reader.id = glo::GLO_FileNameToWide(id);
    state.card.state = !card           ? rdr::CardState_t::Empty
                       : *root != '\0' ? rdr::CardState_t::Mounted
                                       : rdr::CardState_t::Inserted;
    state.card.mount.folder = root;
    return state;
  };
  // a: a card there at the start; b: empty; c: a card there, not mounted.
  rdr::NewCards_t cards({reader("a", true, "/media/A"), reader("b", false, ""), reader("c", true, "")});
  struct Step {
    std::vector<rdr::ReaderState_t> readers;
    std::vector<std::u16string> busy;
    std::vector<std::u16string> taken;
  };
  const Step steps[] = {
      {{reader("a", true, "/media/A"), reader("b", false, ""), reader("c", true, "")}, {}, {}},
      {{reader("a", true, "/media/A"), reader("b", true, ""), reader("c", true, "/media/C")}, {}, {u"b", u"c"}},
      // Programmed and unmounted, still in: not again.
      {{reader("a", true, ""), reader("b", true, ""), reader("c", true, "")}, {}, {}},
      {{reader("a", false, ""), reader("b", false, ""), reader("c", true, "")}, {}, {}},
      {{reader("a", true, "/media/A2"), reader("b", true, "/media/B2")}, {u"b"}, {u"a"}},
      {{reader("b", true, "/media/B2"), reader("c", true, "")}, {}, {u"b", u"c"}},
      // Its card taken out and the next one in while the last one is still
      // being ended: the next one is new once the reader is free.
      {{reader("b", false, ""), reader("c", true, "")}, {u"b"}, {}},
      {{reader("b", true, "/media/B3"), reader("c", true, "")}, {u"b"}, {}},
      {{reader("b", true, "/media/B3"), reader("c", true, "")}, {}, {u"b"}},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    std::vector<std::u16string> taken;
    for (const auto& card : cards.Take(steps[i].readers, steps[i].busy)) taken.push_back(card.reader.id);
    EXPECT_EQ(taken, steps[i].taken) << "step " << i;
  }
}

}  // namespace
