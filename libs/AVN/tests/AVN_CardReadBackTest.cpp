#include "AVN_CardReadBack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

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

avn::Fingerprint_t FingerprintOf(const Bytes& bytes)
{
  avn::Fingerprint_t fingerprint;
  fingerprint.Feed(bytes.data(), bytes.size());
  return fingerprint;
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
    return {card.Wide(name), {database.size(), 0xFFFFFFFF, TrailerOf(database)}, {}};
  }
  // A file written to the card as name, known by the fingerprint of its
  // bytes as they were written.
  avn::WrittenFile_t Written(const std::string& name, const Bytes& content)
  {
    vtest::WriteFile(card / name, Text(content));
    return {card.Wide(name), FingerprintOf(content), {}};
  }
  // A file copied to the card as name from a source of its own.
  avn::WrittenFile_t Copy(const std::string& name, const Bytes& content)
  {
    vtest::WriteFile(sources / name, Text(content));
    vtest::WriteFile(card / name, Text(content));
    return {card.Wide(name), {}, sources.Wide(name)};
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
    // A database of 1 MiB + 4099 bytes with its trailer, a copied file of
    // the same size compared with its source, and one known by the
    // fingerprint of what was written.
    const Bytes data = Large(1);
    const auto database = Database("db.bin", Bytes(data.begin(), data.end() - 4));
    const auto copy = Copy("chart.tpc", Large(2));
    const auto written = Written("raster.jnx", Large(3));
    for (const char* name : {"db.bin", "chart.tpc", "raster.jnx"}) c.change(card / name);
    EXPECT_EQ(CheckOne(database), c.problem);
    EXPECT_EQ(CheckOne(copy), c.problem);
    EXPECT_EQ(CheckOne(written), c.problem);
    for (const char* name : {"db.bin", "chart.tpc", "raster.jnx"}) fs::remove_all(card / name);
  }
}

// A progress that calls an action once, at the first position after the
// phase began: while the first block of a file has been read.
struct ActingProgress_t : avntest::RecordingProgress_t {
  std::function<void()> action;
  void SetPos(std::uint32_t position) override
  {
    avntest::RecordingProgress_t::SetPos(position);
    if (action) std::exchange(action, {})();
  }
};

TEST_F(CardReadBack, AFileThatChangesWhileItIsReadBackDiffers)
{
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    // For the length of the file, as it was written.
    std::function<std::u16string(std::size_t)> problem;
  };
  const Case cases[] = {
      {"grows", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) + 100); },
       [](std::size_t length) {
         return glo::GLO_ToWide("length " + std::to_string(length + 100) + ", expected " + std::to_string(length),
                                glo::CodePageUtf8);
       }},
      {"shrinks", [](const fs::path& file) { fs::resize_file(file, 600000); },
       [](std::size_t) { return std::u16string(u"differs"); }},
  };
  // Of no whole number of the card's blocks, and of one, where the last
  // read ends at the end that the file had.
  for (const std::size_t length : {(1u << 20) + 4099, (1u << 20) + 8192})
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(length);
      Bytes data = Large(6);
      data.resize(length);
      ActingProgress_t acting;
      for (const auto& file : {Database("db.bin", Bytes(data.begin(), data.end() - 4)), Written("raster.jnx", data),
                               Copy("chart.tpc", data)}) {
        acting.action = [&] { c.change(glo::GLO_ToNarrow(file.card, glo::CodePageUtf8)); };
        avn::CardReadBack_t readBack({file}, ioa::PhaseReadingBack, acting, stop);
        EXPECT_EQ(readBack.Check(0), c.problem(length));
      }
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

TEST_F(CardReadBack, ACounterfeitCardIsFoundOutFromTheCardNotFromTheCache)
{
  const Bytes kept(60000, 'k');
  const Bytes lost = Large(3);
  vtest::WriteFile(sources / "kept", Text(kept));
  vtest::WriteFile(sources / "lost", Text(lost));
  // It keeps the first 100 000 bytes written and acknowledges the rest:
  // behind the writeback cache, and with every file opened for direct I/O.
  for (const bool directIo : {false, true}) {
    SCOPED_TRACE(directIo ? "direct I/O" : "writeback cache");
    vtest::FaultCard fake({.counterfeitAfter = 100000, .directIo = directIo});
    VTEST_REQUIRE_MOUNTED(fake);
    vtest::WriteFile(fake.Root() / "kept", Text(kept));
    vtest::WriteFile(fake.Root() / "lost", Text(lost));
    // What the card tells of the files is all as written; behind the cache,
    // so is every byte read through it.
    EXPECT_EQ(fs::file_size(fake.Root() / "lost"), lost.size());
    if (!directIo) {
      EXPECT_TRUE(vtest::ReadFile(fake.Root() / "lost") == Text(lost));
    }
    avn::CardReadBack_t readBack(
        {{fake.Wide() + u"/kept", {}, sources.Wide("kept")}, {fake.Wide() + u"/lost", FingerprintOf(lost), {}}},
        ioa::PhaseReadingBack, progress, stop);
    EXPECT_EQ(readBack.Check(0), std::nullopt);
    EXPECT_EQ(readBack.Check(1), u"differs");
  }
}

TEST(Fingerprint, IsTheSameFedWholeOrInPieces)
{
  const Bytes bytes = Large(5);
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, std::size_t{1} << 20}) {
    avn::Fingerprint_t fed;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      fed.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    EXPECT_EQ(fed, FingerprintOf(bytes)) << piece;
  }
  // The last four bytes, as a little-endian number, zeros in front of fewer.
  EXPECT_EQ(FingerprintOf({1, 2, 3, 4, 5}).tail, 0x05040302u);
  EXPECT_EQ(FingerprintOf({7, 8}).tail, 0x08070000u);
  const std::string check = "123456789";
  EXPECT_EQ(FingerprintOf(Bytes(check.begin(), check.end())).crc, 0xCBF43926u);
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
  EXPECT_EQ(files.Files()[1].written,
            (avn::Fingerprint_t{24, 0xFFFFFFFF, TrailerOf(vtest::WithTrailer(Bytes(20, 'd')))}));
  EXPECT_EQ(files.Files()[2].source, u"/updates/second");
  // A database the block does not hold whole is a damaged block.
  EXPECT_THROW(files.Database(u"/card/x", stream, 20, 24), avn::BadRegionFile_t);
}

}  // namespace
