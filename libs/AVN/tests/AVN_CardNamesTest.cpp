/*
 * Checks AVN_CheckCardNames, which refuses a list of card paths when the card's name rules would
 * make two of them one file or folder, or when the card cannot hold one of them at all. Refusal
 * turns the CardRefused_t into the UTF-8 text the user reads, and OneFile and CannotHold build the
 * two expected texts. Whichever fault comes first in list order is the one reported.
 */
#include "AVN_CardNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AVN_Exceptions.h"
#include "GLO_Text.h"
#include "WIN_ResourceString.h"

namespace {

// The three flags, as the cases use them: case folding, FAT's name rules, and 8.3 short names.
constexpr win::NameRules_t CaseSensitive{};
constexpr win::NameRules_t FoldsCase{true, false, false};
constexpr win::NameRules_t FatNamesAlone{false, true, false};
constexpr win::NameRules_t Fat{true, true, false};
constexpr win::NameRules_t Msdos{true, true, true};

std::string OneFile(const std::string& first, const std::string& second)
{
  // Must match the refusal word for word, the two spaces between sentences included.
  return "\"" + first + "\" and \"" + second +
         "\" would be one file on this storage device, whose file system does not tell upper case from lower case.  "
         "Nothing was changed on the storage device.  Please remove one of the two files beside the update file, then "
         "try again.";
}

std::string CannotHold(const std::string& path)
{
  return "The file system of this storage device cannot hold the name \"" + path +
         "\".  Nothing was changed on the storage device.";
}

// The refusal's text as the user reads it; empty when the names pass.
std::string Refusal(const win::NameRules_t& rules, const std::vector<std::u16string>& paths)
{
  try {
    avn::AVN_CheckCardNames(rules, paths);
  } catch (const avn::CardRefused_t& refused) {
    // Only CardRefused_t becomes text; any other exception fails the case.
    return glo::GLO_ToNarrow(refused.Message(), glo::CodePageUtf8);
  }
  return {};
}

class CardNames : public testing::Test {
 protected:
  void SetUp() override { win::WIN_SetResourceModule(nullptr); }
};

TEST_F(CardNames, NamesTheCardCannotTellApartOrHoldAreRefused)
{
  struct Case {
    const char* what;
    win::NameRules_t rules;
    std::vector<std::u16string> paths;
    std::string refusal;
  };
  // The longest name that passes; the case built from it drops one letter and adds a character of
  // two UTF-16 units, 256 units in all, which is refused.
  const std::u16string longest(255, u'a');
  // A clash names the first components that differ, so two folders are reported as folders; a path
  // met twice or an empty component clashes with nothing; case is folded beyond ASCII and without
  // Turkish rules; 8.3 names allow no leading dot, one dot at most, eight and three characters,
  // and no letter beyond ASCII or +.
  const Case cases[] = {
      {"files that differ in case alone",
       Fat,
       {u"sl_tpc/charts/map.chr", u"sl_tpc/charts/MAP.chr"},
       OneFile("sl_tpc/charts/map.chr", "sl_tpc/charts/MAP.chr")},
      {"a volume that tells case apart holds both",
       CaseSensitive,
       {u"sl_tpc/charts/map.chr", u"sl_tpc/charts/MAP.chr"},
       ""},
      {"case folded without FAT names", FoldsCase, {u"a.chr", u"A.chr"}, OneFile("a.chr", "A.chr")},
      {"a path given twice is one path", Fat, {u"sl_tpc/charts/map.chr", u"sl_tpc/charts/map.chr"}, ""},
      {"empty components name nothing", Fat, {u"charts//a.tpc", u"charts/a.tpc/"}, ""},
      {"folders that differ in case alone",
       Fat,
       {u"rasters/North/a.jnx", u"rasters/north/b.jnx"},
       OneFile("rasters/North", "rasters/north")},
      {"a file and a folder that differ in case alone", Fat, {u"charts", u"CHARTS/a.tpc"}, OneFile("charts", "CHARTS")},
      {"the first two in the order given", Fat, {u"a.chr", u"b.chr", u"B.chr", u"A.chr"}, OneFile("b.chr", "B.chr")},
      {"against the first spelling met", Fat, {u"c.chr", u"c.chr", u"C.chr", u"c.CHR"}, OneFile("c.chr", "C.chr")},
      {"an i folded as everywhere, not as in Turkish",
       Fat,
       {u"info.tpc", u"INFO.tpc"},
       OneFile("info.tpc", "INFO.tpc")},
      {"letters beyond ASCII", Fat, {u"caf\u00e9.chr", u"CAF\u00c9.chr"}, OneFile("caf\u00e9.chr", "CAF\u00c9.chr")},
      {"a whole card of different names",
       Fat,
       {u"ldr_sys/avtn_db.bin", u".System/AVTN/avtn_db.bin", u"sl_tpc/charts/a.tpc", u"sl_tpc/charts/b.tpc",
        u"rasters/north/b.jnx", u"air_sport.xpt"},
       ""},
      {"a character FAT lacks", Fat, {u"charts/a?.tpc"}, CannotHold("charts/a?.tpc")},
      {"a folder with a trailing dot", Fat, {u"charts./a.tpc"}, CannotHold("charts./a.tpc")},
      {"a trailing space", Fat, {u"a.tpc "}, CannotHold("a.tpc ")},
      {"FAT names where case is kept apart", FatNamesAlone, {u"a:b"}, CannotHold("a:b")},
      {"any name where nothing restricts names", FoldsCase, {u"a:b?", u"c.", u"d ", u"e\u0001"}, ""},
      {"255 UTF-16 units", Fat, {longest}, ""},
      {"256 UTF-16 units, the last character two of them",
       Fat,
       {longest.substr(1) + u"\U0001F600"},
       CannotHold(std::string(254, 'a') + "\U0001F600")},
      {"a bad name before a collision", Fat, {u"b?", u"a", u"A"}, CannotHold("b?")},
      {"a collision before a bad name", Fat, {u"a", u"A", u"b?"}, OneFile("a", "A")},
      {"8.3 names", Msdos, {u"ldr_sys/avtn_db.bin", u"trn.dat", u"SL_TPC/CHARTS/A.TPC", u"README", u"{A}~1.$$$"}, ""},
      {"a base longer than eight", Msdos, {u"sl_tpc/chartsets/a.tpc"}, CannotHold("sl_tpc/chartsets/a.tpc")},
      {"an extension longer than three", Msdos, {u"a.tpcx"}, CannotHold("a.tpcx")},
      {"two dots", Msdos, {u"a.b.c"}, CannotHold("a.b.c")},
      {"a leading dot", Msdos, {u".System/AVTN/avtn_db.bin"}, CannotHold(".System/AVTN/avtn_db.bin")},
      {"a character short names lack", Msdos, {u"a+b.bin"}, CannotHold("a+b.bin")},
      {"a letter beyond ASCII in a short name", Msdos, {u"caf\u00e9.chr"}, CannotHold("caf\u00e9.chr")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Refusal(c.rules, c.paths), c.refusal);
  }
}

TEST_F(CardNames, EveryCharacterFatForbidsIsRefusedAndNoOther)
{
  // Every character FAT forbids, the control characters among them, put between two letters.
  for (const char16_t c : std::u16string(u"\"*:<>?\\|\u0001\t\u001f")) {
    const std::u16string name = u"a" + std::u16string(1, c) + u"b";
    SCOPED_TRACE(glo::GLO_ToNarrow(name, glo::CodePageUtf8));
    EXPECT_EQ(Refusal(FatNamesAlone, {name}), CannotHold(glo::GLO_ToNarrow(name, glo::CodePageUtf8)));
  }
  // One name holding every other printable mark, DEL, é, a leading space and an inner dot and
  // space passes: only a trailing dot or space is refused.
  EXPECT_EQ(Refusal(FatNamesAlone, {u" !#$%&'()+,-;=@[]^_`{}~\u007f\u00e9. a"}), "");
}

}  // namespace
