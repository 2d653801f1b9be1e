/*
 * Checks the card layout table: which kinds are supported, where each kind's file lies below a
 * card root, and which kinds of one update would share one place on the card.
 */
#include "AVN_CardLayout.h"

#include <gtest/gtest.h>

#include "GLO_Exception.h"

namespace {

TEST(CardLayout, ThirtyThreeKindsHaveTheirCardFiles)
{
  int supported = 0;
  // Exactly 33 of the kinds 0 to 99 are supported.
  for (std::uint32_t kind = 0; kind < 100; ++kind) supported += avn::AVN_IsSupportedKind(kind) ? 1 : 0;
  EXPECT_EQ(supported, 33);
  const std::pair<std::uint32_t, const char16_t*> cases[] = {
      {1, u"/media/card/ldr_sys/avtn_db.bin"},
      {20, u"/media/card/sl_tpc/sl_tpc.dat"},
      {21, u"/media/card/sl_tpc/sl_tpc.dat"},
      {37, u"/media/card/sl_tpc/sl_tpc.sla"},
      {52, u"/media/card/.System/AVTN/terrain.tdb"},
      {57, u"/media/card/.System/AVTN/Skyleaf/sl_tpc.dat"},
      {79, u"/media/card/air_sport.xpt"},
  };
  for (const auto& [kind, path] : cases) EXPECT_EQ(avn::CardPath(u"/media/card", kind), path) << kind;
  // A root with a trailing slash gives no doubled slash.
  EXPECT_EQ(avn::CardPath(u"/media/card/", 3), u"/media/card/bmap.bin");
  EXPECT_EQ(avn::AVN_CardName(1), u"ldr_sys\\avtn_db.bin");
}

TEST(CardLayout, AnUnsupportedKindHasNoCardFile)
{
  for (std::uint32_t kind : {0u, 4u, 80u, 65535u}) {
    EXPECT_FALSE(avn::AVN_IsSupportedKind(kind)) << kind;
    // CardPath asserts on an unsupported kind rather than returning a path.
    EXPECT_THROW(avn::CardPath(u"/media/card", kind), glo::Assert_t) << kind;
  }
}

TEST(CardLayout, KindsThatACardKeepsInOnePlace)
{
  using Pair = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  struct Case {
    std::vector<std::uint32_t> kinds;
    Pair shared;
  };
  // Kinds 20 and 21 share their file in either order without forming a pair; the first pair in
  // list order is the one reported; a repeated kind is no pair.
  const Case cases[] = {
      {{1, 20, 33, 79}, std::nullopt}, {{20, 36}, Pair{{20, 36}}},
      {{36, 21}, Pair{{36, 21}}},      {{1, 21, 20, 36}, Pair{{21, 36}}},  // the first pair found, in the order given
      {{21, 20}, std::nullopt},                                            // meant: the partial chart update goes first
      {{20, 21}, std::nullopt},        {{33, 1, 35}, Pair{{33, 35}}},      // one terrain database a card
      {{52, 34}, Pair{{52, 34}}},      {{1, 1}, std::nullopt},             // a kind again is no pair
      {{4, 4, 36}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(avn::AVN_SharedCardPlace(c.kinds), c.shared) << ::testing::PrintToString(c.kinds);
}

}  // namespace
