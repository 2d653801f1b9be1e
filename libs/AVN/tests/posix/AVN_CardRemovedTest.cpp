// A card that goes away while a file is copied to it ends the copy with the
// plain message, as soon as a chunk shows it.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "AVN_CopyToFile.h"
#include "AVN_Recorders.h"
#include "BIN_FileStream.h"
#include "BIN_StringStream.h"
#include "FaultCard.h"
#include "TempFolder.h"
#include "Unavailable.h"
#include "WIN_ConfinedFolder.h"
#include "WIN_Error.h"
#include "WIN_ResourceString.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::u16string Removed = u"The storage card went away while it was in use.  Please insert it again, then try again.\n\n";

std::vector<unsigned char> Pattern(std::size_t size)
{
  std::vector<unsigned char> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
  return bytes;
}

// What the copy raised.
struct Outcome {
  bool removed = false;
  std::uint32_t code = 0;
  std::u16string message;
  Clock::time_point at;
};

class CardRemoved : public ::testing::Test {
 protected:
  void SetUp() override { win::WIN_SetResourceModule(nullptr); }

  // Copies count bytes of the source onto the card's file, which must fail.
  Outcome Copy(bin::istream& source, std::uint32_t count, const std::u16string& path)
  {
    try {
      avn::CopyToCardFile(source, count, path, stop, progress, avn::CopyChunk);
      ADD_FAILURE() << "the copy finished";
    } catch (const win::CardRemoved_t& error) {
      return {true, error.Code(), error.Message(), Clock::now()};
    } catch (const win::FileError_t& error) {
      return {false, error.Code(), error.Message(), Clock::now()};
    }
    return {};
  }

  vtest::TempFolder folder;
  win::Event_t stop{true, false};
  avntest::RecordingProgress_t progress;
};

// Writes to a card unmounted lazily go on succeeding until its files are
// closed: the copy must see the card gone after the chunk under way,
// however much of the file is left.
TEST_F(CardRemoved, ACardUnmountedUnderTheCopyEndsItWithinAChunk)
{
  if (::geteuid() != 0) VTEST_UNAVAILABLE("unmounting the card needs root");
  constexpr std::uint32_t size = 64 << 20;
  const std::vector<unsigned char> bytes = Pattern(size);
  vtest::WriteFile(folder / "source.bin", std::string(bytes.begin(), bytes.end()));
  // From memory, and from a file as the kernel copies it.
  for (const bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "from a file" : "from memory");
    progress.events.clear();
    // A slow card, so that the copy would go on for many seconds.
    vtest::FaultCard card({.rate = 4 << 20});
    VTEST_REQUIRE_MOUNTED(card);
    fs::create_directory(card.Root() / "ldr_sys");
    const win::ConfinedFolder_t confined(card.Wide());
    bin::stringstream memory(bytes);
    bin::fstream file(folder.Wide("source.bin"), bin::fstream::in, fil::DenyNone);
    const std::u16string path = card.Wide() + u"/ldr_sys/avtn_db.bin";

    Clock::time_point unmounted;
    int unmount = -1;
    std::thread remover([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      unmount = ::umount2(card.Root().c_str(), MNT_DETACH) == 0 ? 0 : errno;
      unmounted = Clock::now();
    });
    const Outcome outcome = Copy(fromFile ? static_cast<bin::istream&>(file) : memory, size, path);
    remover.join();
    ASSERT_EQ(unmount, 0) << std::strerror(unmount);

    EXPECT_TRUE(outcome.removed);
    EXPECT_EQ(outcome.code, static_cast<std::uint32_t>(ENODEV));
    EXPECT_EQ(outcome.message, Removed + u"System Error Code: 19\nNo such device\nPath: " + path);
    // Only a bound that catches a copy that runs on: the card is seen gone
    // after one chunk, a fraction of a second at this rate.
    EXPECT_LT(outcome.at - unmounted, std::chrono::seconds(5));
    EXPECT_LT(progress.events.size(), size / avn::CopyChunk);
  }
}

// A card pulled out fails the writes (or the write-back behind them) with
// EIO, then with the errors of a connection that is gone; a card that fails
// while it stays in is not one that was removed.
TEST_F(CardRemoved, ACardPulledOutIsACardRemovedAndAFailingOneIsNot)
{
  struct Case {
    vtest::CardFault fault;
    bool writebackCache;
    bool removed;
    // 0: whichever failure shows it first, behind the cache (the
    // write-back's EIO, the connection's ECONNABORTED or ENOTCONN, or the
    // card's absence, ENODEV).
    int code;
  };
  const Case cases[] = {
      {vtest::CardFault::Vanish, false, true, EIO},
      {vtest::CardFault::Vanish, true, true, 0},
      {vtest::CardFault::IoError, false, false, EIO},
  };
  constexpr std::uint32_t size = 4 << 20;
  const std::vector<unsigned char> bytes = Pattern(size);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.fault)) + (c.writebackCache ? " behind the cache" : ""));
    vtest::FaultCard card({.fault = c.fault, .failAfter = 1 << 20, .writebackCache = c.writebackCache});
    VTEST_REQUIRE_MOUNTED(card);
    const win::ConfinedFolder_t confined(card.Wide());
    bin::stringstream memory(bytes);
    const std::u16string path = card.Wide() + u"/avtn_db.bin";

    const Outcome outcome = Copy(memory, size, path);
    EXPECT_EQ(outcome.removed, c.removed);
    if (c.code != 0) {
      EXPECT_EQ(outcome.code, static_cast<std::uint32_t>(c.code));
      EXPECT_EQ(outcome.message, (c.removed ? Removed : u"") + win::WIN_GetWindowsErrorText(c.code) + u"Path: " + path);
    } else {
      EXPECT_NE(outcome.code, 0u);
      EXPECT_EQ(outcome.message, Removed + win::WIN_GetWindowsErrorText(outcome.code) + u"Path: " + path);
    }
  }
}

}  // namespace
