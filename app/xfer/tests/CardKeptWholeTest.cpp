// A transfer onto a card that holds an older update, stopped or failed at
// every phase: the card holds the old update afterwards, byte for byte, or
// the new one whole; never neither, and never a mix within a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "FaultCard.h"
#include "RecordingDialogs.h"
#include "RecordingFatalDialog.h"
#include "TempFolder.h"
#include "Unavailable.h"
#include "UpdateFileBuilder.h"
#include "VlmsXferThread.h"
#include "WIN_ResourceString.h"
#include "XferHost.h"

namespace {

namespace fs = std::filesystem;
using vtest::Bytes;

// Every file below the folder with its bytes.
using Snapshot_t = std::map<std::string, std::string>;

Snapshot_t SnapshotOf(const fs::path& folder)
{
  Snapshot_t files;
  for (const auto& name : vtest::FilesBelow(folder)) files[name] = vtest::ReadFile(folder / name);
  return files;
}

// A progress dialog on which the user asks for a stop once a text shows.
struct StopsAt_t : vtest::RecordingProgressDlg {
  void SetItemText(std::uint32_t controlId, const std::u16string& shown) override
  {
    RecordingProgressDlg::SetItemText(controlId, shown);
    if (!text.empty() && shown == text && host != nullptr) host->RequestStop();
  }
  std::u16string text;
  vm::XferHost_t* host = nullptr;
};

class CardKeptWhole : public ::testing::Test {
 protected:
  void SetUp() override
  {
    win::WIN_SetResourceModule(nullptr);
    // The old update: a database, a terrain alternate, two charts and a
    // raster set of its own.
    vtest::WriteFile(updates / "old/charts/a.tpc", std::string(5000, 'a'));
    vtest::WriteFile(updates / "old/charts/b.tpc", std::string(7000, 'b'));
    vtest::WriteFile(updates / "old/north/x.jnx", std::string(3000, 'x'));
    Write("old/nav.vlm", vtest::RegionBlock()
                             .Database(1, Bytes(300000, 'o'))
                             .Database(35, Bytes(90000, 'r'))
                             .Database(20, Index(40))
                             .Database(26, Bytes(50, 'q')));
    // The new one: larger, another terrain kind, a chart set that drops
    // b.tpc, rasters in another folder.
    vtest::WriteFile(updates / "new/charts/a.tpc", std::string(1500000, 'A'));
    vtest::WriteFile(updates / "new/charts/c.tpc", std::string(400000, 'C'));
    vtest::WriteFile(updates / "new/south/y.jnx", std::string(300000, 'Y'));
    Write("new/nav.vlm", vtest::RegionBlock()
                             .Database(1, Bytes(1500000, 'n'))
                             .Database(33, Bytes(600000, 't'))
                             .Database(20, Index(41))
                             .Database(26, Bytes(60, 'Q')));
    ASSERT_TRUE(Program(older.Wide(), "old/nav.vlm"));
    old = SnapshotOf(older.Path());
    ASSERT_EQ(old.size(), 7u);
  }

  static Bytes Index(std::uint32_t cycle)
  {
    Bytes index(160, 'i');
    for (int i = 0; i < 4; ++i) index[145 + i] = static_cast<unsigned char>(cycle >> (8 * i));
    return index;
  }
  void Write(const std::string& name, const vtest::RegionBlock& block)
  {
    vtest::UpdateFile file;
    file.region = block.Build();
    const Bytes bytes = file.Build();
    vtest::WriteFile(updates / name, std::string(bytes.begin(), bytes.end()));
  }
  // Programs the update onto the card; stops once the dialog shows the
  // text, if one is given. True when the transfer ran unstopped.
  bool Program(const std::u16string& card, const std::string& name, const std::u16string& stopAt = {})
  {
    avn::VlmsDatabase_t update;
    update.Load(updates.Wide(name));
    StopsAt_t progress;
    progress.text = stopAt;
    vtest::RecordingMessageBox messages(answer);
    vm::XferHost_t host{progress, messages, fatal};
    progress.host = &host;
    auto parameter = std::make_unique<vm::VlmsXferParameter_t>();
    parameter->root = card;
    parameter->workerFatalDialog = &fatal;
    parameter->update = &update;
    const bool unstopped =
        host.Run(vm::XferWorkerEntry<vm::VlmsXferThread_t, vm::VlmsXferParameter_t>, std::move(parameter));
    completed = std::find(progress.calls.begin(), progress.calls.end(), "Finish") != progress.calls.end();
    ended = std::find(progress.calls.begin(), progress.calls.end(), "End") != progress.calls.end();
    shown = messages.shown;
    return unstopped;
  }
  // The card programmed with the old update, at a folder of its own.
  void PutOldUpdateOn(const fs::path& folder)
  {
    for (const auto& [name, bytes] : old) vtest::WriteFile(folder / name, bytes);
  }

  vtest::TempFolder updates;
  vtest::TempFolder older;
  Snapshot_t old;
  // The answer to a question, and the boxes the last transfer showed.
  std::int32_t answer = 1;
  std::vector<vtest::RecordingMessageBox::Shown> shown;
  vtest::RecordingFatalDialog fatal;
  bool completed = false;
  // The worker ended the dialog's work itself, as after a failure.
  bool ended = false;
};

TEST_F(CardKeptWhole, AStopAtAnyPhaseLeavesTheOldUpdate)
{
  for (const char16_t* phase :
       {u"Copying database(s)...", u"Verifying Database Signature...", u"Preparing database(s)...",
        u"Transferring database(s)...", u"Transferring Chart(s)...", u"Finalizing transfer...",
        u"Verifying data on storage device..."}) {
    SCOPED_TRACE(glo::GLO_ToNarrow(phase, glo::CodePageUtf8));
    vtest::TempFolder card;
    PutOldUpdateOn(card.Path());
    EXPECT_FALSE(Program(card.Wide(), "new/nav.vlm", phase));
    EXPECT_FALSE(completed);
    EXPECT_EQ(SnapshotOf(card.Path()), old);
  }
}

TEST_F(CardKeptWhole, ATransferThatEndsPutsTheNewUpdateInPlaceAndTheOldVariantsGo)
{
  vtest::TempFolder card;
  PutOldUpdateOn(card.Path());
  ASSERT_TRUE(Program(card.Wide(), "new/nav.vlm"));
  EXPECT_TRUE(completed);
  const Snapshot_t now = SnapshotOf(card.Path());
  std::vector<std::string> names;
  for (const auto& [name, bytes] : now) names.push_back(name);
  // trn.dat, b.tpc and north/x.jnx were the old update's alone.
  EXPECT_EQ(names, (std::vector<std::string>{"ldr_sys/avtn_db.bin", "rasters/rasters.xml", "rasters/south/y.jnx",
                                             "sl_tpc/charts/a.tpc", "sl_tpc/charts/c.tpc", "sl_tpc/sl_tpc.dat",
                                             "terrain.tdb"}));
  EXPECT_EQ(now.at("sl_tpc/charts/a.tpc"), std::string(1500000, 'A'));
  EXPECT_EQ(now.at("ldr_sys/avtn_db.bin").substr(0, 1500000), std::string(1500000, 'n'));
}

TEST_F(CardKeptWhole, ACardThatFailsAtAnyPointLeavesTheOldUpdate)
{
  struct Case {
    const char* what;
    vtest::CardFault fault;
    std::uint64_t failAfter;
    std::uint64_t counterfeitAfter;
  };
  // The new update writes the main database (1.5 MB), the chart index and
  // charts (1.9 MB), the raster index and rasters (0.3 MB), then terrain.
  const Case cases[] = {
      {"full in the main database", vtest::CardFault::NoSpace, 100000, 0},
      {"failing among the charts", vtest::CardFault::IoError, 2000000, 0},
      {"full among the rasters", vtest::CardFault::NotPermitted, 3500000, 0},
      {"failing in the terrain database", vtest::CardFault::IoError, 3900000, 0},
      {"counterfeit", vtest::CardFault::None, 0, 2500000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vtest::FaultCardOptions options;
    options.fault = c.fault;
    options.failAfter = c.failAfter;
    options.counterfeitAfter = c.counterfeitAfter;
    options.unit = 4096;
    vtest::FaultCard card(options);
    VTEST_REQUIRE_MOUNTED(card);
    PutOldUpdateOn(card.Backing());
    Program(card.Wide(), "new/nav.vlm");
    EXPECT_FALSE(completed);
    ASSERT_TRUE(card.Unmount());
    EXPECT_EQ(SnapshotOf(card.Backing()), old);
  }
}

TEST_F(CardKeptWhole, ACardWithoutRoomForBothAsksBeforeItErases)
{
  // Room for the new update once the old one is gone, not beside it.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    vtest::FaultCardOptions options;
    options.unit = 4096;
    options.capacity = 1101 * 4096;
    vtest::FaultCard card(options);
    VTEST_REQUIRE_MOUNTED(card);
    PutOldUpdateOn(card.Backing());
    answer = yes ? 6 : 7;
    Program(card.Wide(), "new/nav.vlm");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].type, 0x34u);
    const std::string question = glo::GLO_ToNarrow(shown[0].text, glo::CodePageUtf8);
    EXPECT_EQ(question.rfind("The storage device does not have room for the new databases beside the ones it holds "
                             "now: the update needs 4.13 MB, and 3.90 MB are free.  To go on, the databases on it "
                             "must be erased first.",
                             0),
              0u)
        << question;
    EXPECT_EQ(completed, yes);
    ASSERT_TRUE(card.Unmount());
    const Snapshot_t now = SnapshotOf(card.Backing());
    if (yes) {
      EXPECT_EQ(now.at("sl_tpc/charts/a.tpc"), std::string(1500000, 'A'));
      EXPECT_EQ(now.count("trn.dat"), 0u);
    } else {
      // Nothing more is said, and the page is ready again.
      EXPECT_EQ(shown.size(), 1u);
      EXPECT_TRUE(ended);
      EXPECT_EQ(now, old);
    }
  }
}

}  // namespace
