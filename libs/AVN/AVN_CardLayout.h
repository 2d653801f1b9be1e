#pragma once
// Where the avionics expects each kind of database on its card.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace avn {

// Whether the kind is one of the 33 kinds written to cards; a database of any
// other kind is skipped.
bool AVN_IsSupportedKind(std::uint32_t kind);

// The card file of a kind, relative to the card's root, as the avionics
// names it ("ldr_sys\avtn_db.bin"). A kind that is not supported is a
// program fault (glo::Assert_t).
const std::u16string& AVN_CardName(std::uint32_t kind);

// The terrain kinds: a card keeps one terrain database, so each of them
// erases the others from the card.
inline constexpr std::uint32_t AVN_TerrainKinds[] = {33, 34, 35, 52};

// The first two of the kinds, in the order given, that a card would keep in
// one place, which holds only one of them: one card file, or the one
// terrain database; nothing when there are none. A partial chart update
// (21) and a full one (20) share their file on purpose: the partial one is
// written first and the full one replaces it. Kinds that no card takes, and
// a kind given again, are no such pair.
std::optional<std::pair<std::uint32_t, std::uint32_t>> AVN_SharedCardPlace(const std::vector<std::uint32_t>& kinds);

// The folders directly below a card's root that the card layout, and the
// configuration folder "cfg", put files in: "ldr_sys", "sl_tpc", ...
const std::vector<std::u16string>& AVN_CardLayoutFolders();

// A folder below the card's root, given with its trailing "/" ("sl_tpc/"),
// or the root itself with its separator for an empty name.
std::u16string CardFolder(const std::u16string& root, const std::u16string& name);

// The card file of a kind below the card's root folder, with "/" between
// folders: "/media/card/ldr_sys/avtn_db.bin".
std::u16string CardPath(const std::u16string& root, std::uint32_t kind);

}  // namespace avn
