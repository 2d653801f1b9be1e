/*
 * Maps each supported kind number to the relative path of its file on a storage card, with
 * backslash separators, in one table built on first use. AVN_CardName asserts on an unknown kind,
 * so callers test AVN_IsSupportedKind first. The other functions draw on the same table: they find
 * clashes between the kinds of one request, list the top folders a card needs, and build
 * slash-separated paths under a card root.
 */
#include "AVN_CardLayout.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "GLO_Exception.h"

namespace avn {
namespace {

const std::map<std::uint32_t, std::u16string>& Layout()
{
  // Kinds below 50 use the "ldr_sys" loader folder and the root, 50 to 60
  // the ".System\AVTN" and "Poi" folders, 70 to 79 single files in the root.
  static const std::map<std::uint32_t, std::u16string> layout{
      {1, u"ldr_sys\\avtn_db.bin"},
      {2, u"ldr_sys\\nav_db2.bin"},
      {3, u"bmap.bin"},
      {5, u"bmap2.bin"},
      {10, u"groundly.bin"},
      {11, u"groundly2.qza"},
      {20, u"sl_tpc\\sl_tpc.dat"},
      {21, u"sl_tpc\\sl_tpc.dat"},
      {26, u"rasters\\rasters.xml"},
      {33, u"terrain.tdb"},
      {34, u"terrain_9as.tdb"},
      {35, u"trn.dat"},
      {36, u"sl_tpc\\sl_tpc.dat"},
      {37, u"sl_tpc\\sl_tpc.sla"},
      {38, u"standard.odb"},
      {39, u"terrain.odb"},
      {40, u"terrain.adb"},
      {50, u".System\\AVTN\\avtn_db.bin"},
      {51, u"Poi\\air_sport.xpt"},
      {52, u".System\\AVTN\\terrain.tdb"},
      {53, u".System\\AVTN\\obstacle.odb"},
      {54, u".System\\AVTN\\groundly.img"},
      {55, u"Poi\\fbo.xpt"},
      {56, u".System\\AVTN\\bmap.bin"},
      {57, u".System\\AVTN\\Skyleaf\\sl_tpc.dat"},
      {58, u".System\\AVTN\\Skyleaf\\sl_tpc.sla"},
      {59, u".System\\AVTN\\groundly2.qza"},
      {60, u".System\\AVTN\\bmap2.bin"},
      {70, u"groundly.qza"},
      {73, u"basemap.qza"},
      {76, u"fbo.xpt"},
      {78, u"apt_dir.qza"},
      {79, u"air_sport.xpt"},
  };
  return layout;
}

}  // namespace

bool AVN_IsSupportedKind(std::uint32_t kind)
{
  return Layout().count(kind) != 0;
}

const std::u16string& AVN_CardName(std::uint32_t kind)
{
  auto found = Layout().find(kind);
  glo::GLO_Assert(found != Layout().end(), GLO_HERE);
  return found->second;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> AVN_SharedCardPlace(const std::vector<std::uint32_t>& kinds)
{
  const auto meant = [](std::uint32_t a, std::uint32_t b) { return (a == 20 && b == 21) || (a == 21 && b == 20); };
  const auto terrain = [](std::uint32_t kind) {
    return std::find(std::begin(AVN_TerrainKinds), std::end(AVN_TerrainKinds), kind) != std::end(AVN_TerrainKinds);
  };
  // Each pair is tried once, earlier index first. For 3, 20, 21, 36 the first clash is 20 with 36,
  // which share sl_tpc.dat, because 20 with 21 is let through.
  for (std::size_t later = 0; later < kinds.size(); ++later)
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      const std::uint32_t a = kinds[earlier];
      const std::uint32_t b = kinds[later];
      // A repeated kind, or one outside the table, is not reported as a clash here.
      if (a == b || !AVN_IsSupportedKind(a) || !AVN_IsSupportedKind(b) || meant(a, b)) continue;
      // Two terrain kinds clash even when their file names differ.
      if (AVN_CardName(a) == AVN_CardName(b) || (terrain(a) && terrain(b))) return std::pair{a, b};
    }
  return std::nullopt;
}

const std::vector<std::u16string>& AVN_CardLayoutFolders()
{
  // Built once: "cfg" comes first, then the first segment of each name in ascending kind order
  // without repeats. That gives cfg, ldr_sys, sl_tpc, rasters, .System, Poi; nested folders such
  // as AVTN are not listed.
  static const std::vector<std::u16string> folders = [] {
    std::vector<std::u16string> found{u"cfg"};
    for (const auto& [kind, name] : Layout())
      if (const auto separator = name.find(u'\\'); separator != std::u16string::npos) {
        const std::u16string folder = name.substr(0, separator);
        if (std::find(found.begin(), found.end(), folder) == found.end()) found.push_back(folder);
      }
    return found;
  }();
  return folders;
}

std::u16string CardFolder(const std::u16string& root, const std::u16string& name)
{
  std::u16string folder = root;
  // The slash is added only when missing, so "/m" and "/m/" both give "/m/name"; an empty root
  // gives "/name".
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  return folder + name;
}

std::u16string CardPath(const std::u16string& root, std::uint32_t kind)
{
  // The empty name yields the root with its trailing slash; for kind 57 under "/m" the result is
  // "/m/.System/AVTN/Skyleaf/sl_tpc.dat".
  std::u16string path = CardFolder(root, {});
  for (char16_t c : AVN_CardName(kind)) path += c == u'\\' ? u'/' : c;
  return path;
}

}  // namespace avn
