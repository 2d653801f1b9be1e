#pragma once
// The names of an update's files against the card's file system: names
// that it folds into one file, or cannot hold at all, are refused before
// the card changes.

#include <string>
#include <vector>

#include "WIN_VolumeNames.h"

namespace avn {

// Refuses (CardRefused_t, with the formatted message 2054 or 2055) the card
// paths (each relative to the card's root, '/' between folders, e.g.
// "sl_tpc/charts/map.chr") when the rules say the card cannot hold them
// apart, in the order given, at the first path that:
// - has a component the card cannot hold: 2055 with that path;
// - equals an earlier path once case is folded, or leads through a folder
//   that does ("Charts/a.tpc" after "charts/b.tpc"): 2054 with the two
//   names up to the first component where they differ in case alone
//   ("charts" and "Charts"; for two files, their two paths).
// Paths that are exactly equal are one path (not a collision); empty
// components ("a//b") are no names. Case is folded by the invariant
// locale's upper case, component by component.
void AVN_CheckCardNames(const win::NameRules_t& rules, const std::vector<std::u16string>& paths);

}  // namespace avn
