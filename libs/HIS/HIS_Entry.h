#pragma once
// The texts the history gives people, in the program's language: the
// maintenance record entry of one record, and what the station knows of a
// card.

#include <optional>
#include <string>

#include "HIS_Record.h"

namespace his {

// Date, what was done (a failed, stopped, interrupted or running transfer
// says so first, and is never worded as a completed update), the card, the
// read-back, the station, the user, the aircraft and the note, a line each.
std::u16string HIS_EntryText(const Record_t& record);

// "This card was last programmed on ... with cycle ... (verified)", from
// the card's last record; that the station has none.
std::u16string HIS_CardKnownText(const std::optional<Record_t>& last);

// The record's time as people read it: "2026-11-15 09:31 UTC".
std::string HIS_ShownTime(const std::string& utc);

}  // namespace his
