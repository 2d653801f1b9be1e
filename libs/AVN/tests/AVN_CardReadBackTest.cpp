#include "AVN_CardReadBack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "AVN_Exceptions.h"
#include "AVN_Recorders.h"
#include "BIN_StringStream.h"
#include "FaultCard.h"
#include "TempFolder.h"
#include "Unavailable.h"
#include "UpdateFileBuilder.h"
#include "WIN_Error.h"

namespace {

namespace fs = std::filesystem;
using vtest::Bytes;

std::string Text(const Bytes& bytes)
{
  return std::string(bytes.begin(), bytes.end());
}

// Larger than one block of the read-back, and of no whole number of the
// card's blocks.
Bytes Large(unsigned char seed)
{
  Bytes bytes((1 << 20) + 4099);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(seed + i * 7 + i / 4096);
  return bytes;
}

std::uint32_t TrailerOf(const Bytes& database)
{
  const std::size_t end = database.size();
  return static_cast<std::uint32_t>(database[end - 4]) | static_cast<std::uint32_t>(database[end - 3]) << 8 |
         static_cast<std::uint32_t>(database[end - 2]) << 16 | static_cast<std::uint32_t>(database[end - 1]) << 24;
}

class CardReadBack : public ::testing::Test {
 protected:
  vtest::TempFolder card;
  vtest::TempFolder sources;
  win::Event_t stop{true, false};
  avntest::RecordingProgress_t progress;

  // A database written to the card as name, and what the read-back expects.
  avn::WrittenFile_t Database(const std::string& name, const Bytes& data)
  {
    const Bytes database = vtest::WithTrailer(data);
    vtest::WriteFile(card / name, Text(database));
    return {card.Wide(name), static_cast<std::uint32_t>(database.size()), TrailerOf(database), {}};
  }
  // A file copied to the card as name from a source of its own.
  avn::WrittenFile_t Copy(const std::string& name, const Bytes& content)
  {
    vtest::WriteFile(sources / name, Text(content));
    vtest::WriteFile(card / name, Text(content));
    return {card.Wide(name), 0, 0, sources.Wide(name)};
  }
  std::optional<std::u16string> CheckOne(const avn::WrittenFile_t& file)
  {
    avn::CardReadBack_t readBack({file}, ioa::PhaseReadingBack, progress, stop);
    return readBack.Check(0);
  }
};

TEST_F(CardReadBack, TellsWhatIsWrongWithEachFileOfTheCard)
{
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;  // what happens to the card's file
    std::optional<std::u16string> problem;
  };
  const auto flip = [](std::size_t at) {
    return [at](const fs::path& file) {
      std::string bytes = vtest::ReadFile(file);
      bytes[at < bytes.size() ? at : bytes.size() - 1] ^= 0x20;
      vtest::WriteFile(file, bytes);
    };
  };
  const Case cases[] = {
      {"as written", [](const fs::path&) {}, std::nullopt},
      {"missing", [](const fs::path& file) { fs::remove(file); }, u"missing"},
      {"cut short", [](const fs::path& file) { fs::resize_file(file, 100); }, u"length 100, expected 1052675"},
      {"grown", [](const fs::path& file) { fs::resize_file(file, 1052676); }, u"length 1052676, expected 1052675"},
      {"a byte in the first block", flip(10), u"differs"},
      {"a byte past the first block", flip((1 << 20) + 17), u"differs"},
      {"the last byte", flip(1 << 30), u"differs"},
      {"zeros past the first block",
       [](const fs::path& file) {
         const auto size = fs::file_size(file);
         fs::resize_file(file, 1 << 20);
         fs::resize_file(file, size);
       },
       u"differs"},
      {"a folder",
       [](const fs::path& file) {
         fs::remove(file);
         fs::create_directory(file);
       },
       u"not a file"},
      {"a link",
       [this](const fs::path& file) {
         fs::remove(file);
         vtest::WriteFile(sources / "elsewhere", "x");
         fs::create_symlink(sources / "elsewhere", file);
       },
       u"not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A database of 1 MiB + 4099 bytes with its trailer, and a copied file
    // of the same size.
    const Bytes data = Large(1);
    const auto database = Database("db.bin", Bytes(data.begin(), data.end() - 4));
    const auto copy = Copy("chart.tpc", Large(2));
    c.change(card / "db.bin");
    c.change(card / "chart.tpc");
    EXPECT_EQ(CheckOne(database), c.problem);
    EXPECT_EQ(CheckOne(copy), c.problem);
    fs::remove_all(card / "db.bin");
    fs::remove_all(card / "chart.tpc");
  }
}

TEST_F(CardReadBack, ADatabaseOfTheSameLengthButAnotherTrailerDiffers)
{
  // Both are whole databases, so the checksum over each ends the same: the
  // trailer tells them apart.
  auto written = Database("db.bin", Bytes(50, 'a'));
  Database("db.bin", Bytes(50, 'b'));
  EXPECT_EQ(CheckOne(written), u"differs");
}

TEST_F(CardReadBack, CountsWhatTheFilesMustHoldAndStopsWhenAsked)
{
  const auto first = Database("a.bin", Bytes(96, 'a'));
  const auto second = Copy("b.tpc", Bytes(400, 'b'));
  {
    avn::CardReadBack_t readBack({first, second}, ioa::PhaseReadingBack, progress, stop);
    EXPECT_EQ(progress.Phases(), std::vector<std::string>{"phase 12/500"});
    // A file that holds less still counts as much as it must hold.
    fs::resize_file(card / "a.bin", 10);
    EXPECT_EQ(readBack.Check(0), u"length 10, expected 100");
    EXPECT_EQ(progress.Position(), 100u);
    EXPECT_EQ(readBack.Check(1), std::nullopt);
    EXPECT_EQ(progress.Position(), 500u);
  }
  // A stop ends the reading of a file of one block and of one read ahead
  // block by block.
  const auto large = Copy("large.tpc", Large(4));
  stop.Set();
  avn::CardReadBack_t readBack({second, large}, ioa::PhaseReadingBack, progress, stop);
  EXPECT_THROW(readBack.Check(0), glo::Terminate_t);
  EXPECT_THROW(readBack.Check(1), glo::Terminate_t);
}

TEST_F(CardReadBack, ASourceThatCannotBeReadIsNoFaultOfTheCard)
{
  auto copy = Copy("b.tpc", Bytes(4, 'b'));
  fs::remove(sources / "b.tpc");
  EXPECT_THROW(avn::CardReadBack_t({copy}, ioa::PhaseReadingBack, progress, stop), win::FileError_t);
}

TEST_F(CardReadBack, ACounterfeitCardIsFoundOut)
{
  // It keeps the first 100 000 bytes written and acknowledges the rest.
  vtest::FaultCardOptions options;
  options.counterfeitAfter = 100000;
  vtest::FaultCard fake(options);
  VTEST_REQUIRE_MOUNTED(fake);
  const Bytes kept(60000, 'k');
  const Bytes lost = Large(3);
  vtest::WriteFile(sources / "kept", Text(kept));
  vtest::WriteFile(sources / "lost", Text(lost));
  vtest::WriteFile(fake.Root() / "kept", Text(kept));
  vtest::WriteFile(fake.Root() / "lost", Text(lost));
  // What the card tells of the files is all as written.
  EXPECT_EQ(fs::file_size(fake.Root() / "lost"), lost.size());
  avn::CardReadBack_t readBack(
      {{fake.Wide() + u"/kept", 0, 0, sources.Wide("kept")}, {fake.Wide() + u"/lost", 0, 0, sources.Wide("lost")}},
      ioa::PhaseReadingBack, progress, stop);
  EXPECT_EQ(readBack.Check(0), std::nullopt);
  EXPECT_EQ(readBack.Check(1), u"differs");
}

TEST(WrittenFiles, KeepTheLastWriteOfAFileAndForgetWhatAnEraseTook)
{
  const Bytes block = vtest::Join({Bytes(3, 'x'), vtest::WithTrailer(Bytes(20, 'd'))});
  bin::stringstream stream(block);
  avn::WrittenFiles_t files;
  files.Copy(u"/card/sl_tpc/charts/a.tpc", u"/updates/old/a.tpc");
  files.Copy(u"/card/sl_tpc2/keep.tpc", u"/updates/keep.tpc");
  files.Database(u"/card/sl_tpc/sl_tpc.dat", stream, 3, 24);
  files.Copy(u"/card/ldr_sys/avtn_db.bin", u"/updates/first");
  files.Erased(u"/card/sl_tpc/");
  files.Database(u"/card/sl_tpc/sl_tpc.dat", stream, 3, 24);
  files.Copy(u"/card/ldr_sys/avtn_db.bin", u"/updates/second");
  std::vector<std::u16string> cards;
  for (const auto& file : files.Files()) cards.push_back(file.card);
  EXPECT_EQ(cards, (std::vector<std::u16string>{u"/card/sl_tpc2/keep.tpc", u"/card/sl_tpc/sl_tpc.dat",
                                                u"/card/ldr_sys/avtn_db.bin"}));
  EXPECT_EQ(files.Files()[1].length, 24u);
  EXPECT_EQ(files.Files()[1].trailer, TrailerOf(vtest::WithTrailer(Bytes(20, 'd'))));
  EXPECT_EQ(files.Files()[2].source, u"/updates/second");
  // A database the block does not hold whole is a damaged block.
  EXPECT_THROW(files.Database(u"/card/x", stream, 20, 24), avn::BadRegionFile_t);
}

}  // namespace
