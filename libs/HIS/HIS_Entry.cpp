/*
 * Builds the user-facing texts of the card history from a Record_t, using numbered resource
 * strings. Line formats a one-argument resource string with a record field, widened from UTF-8;
 * Text fetches a resource string as it is; What picks between the wording of an update and of a
 * configuration. HIS_EntryText stacks these into one line each, and HIS_CardKnownText condenses
 * the card's last record into one sentence.
 */
#include "HIS_Entry.h"

#include "GLO_Text.h"
#include "WIN_ResourceString.h"

namespace his {
namespace {

std::u16string Wide(const std::string& text)
{
  return glo::GLO_ToWide(text, glo::CodePageUtf8);
}

std::u16string Line(std::uint32_t id, const std::string& value)
{
  return win::ResourceString_t(id, GLO_HERE).Format(Wide(value), GLO_HERE);
}

std::u16string Text(std::uint32_t id)
{
  return win::ResourceString_t(id, GLO_HERE).Text();
}

// A record counts as an update exactly when it names no configuration.
bool IsUpdate(const Record_t& record)
{
  return record.update.configuration.empty();
}

std::u16string What(const Record_t& record, std::uint32_t update, std::uint32_t configuration)
{
  if (!IsUpdate(record)) return Line(configuration, record.update.configuration);
  // The update wording takes database, device and cycle, in that order, as its arguments.
  return win::ResourceString_t(update, GLO_HERE)
      .Format({Wide(record.update.database), Wide(record.update.device), Wide(record.update.cycle)}, GLO_HERE);
}

// The card as the entry names it: its label, its file system's UUID, and
// the reader it was in; or the folder that stood for it.
std::string CardName(const Record_t& record)
{
  const CardOf_t& card = record.card;
  // A folder, when set, is the whole name; label, UUID and reader are then left out.
  if (!card.folder.empty()) return card.folder;
  // Label, else device: label NAV, UUID 1234 and reader sdb with no model give "NAV (UUID 1234),
  // sdb".
  std::string name = card.label.empty() ? card.device : card.label;
  if (!card.uuid.empty()) name += " (UUID " + card.uuid + ")";
  if (!card.reader.empty()) name += ", " + (card.readerModel.empty() ? card.reader : card.readerModel);
  return name;
}

}  // namespace

std::string HIS_ShownTime(const std::string& utc)
{
  // Takes the date from characters 0 to 9 and hh:mm from characters 11 to 15; any text shorter
  // than 16 characters is shown unchanged.
  if (utc.size() < 16) return utc;
  return utc.substr(0, 10) + " " + utc.substr(11, 5) + " UTC";
}

std::u16string HIS_EntryText(const Record_t& record)
{
  // The end time when the transfer has one, else its start.
  std::u16string text = Line(2089, HIS_ShownTime(record.ended.empty() ? record.started : record.ended)) + u"\n";
  switch (record.outcome) {
    case Outcome_t::Complete:
      text += What(record, 2090, 2091) + u"\n";
      break;
    case Outcome_t::Failed:
      text += Line(2099, record.message) + u"\n" + What(record, 2103, 2104) + u"\n";
      break;
    case Outcome_t::Stopped:
      text += Text(2100) + u"\n" + What(record, 2103, 2104) + u"\n";
      break;
    case Outcome_t::Interrupted:
      text += Text(2101) + u"\n" + What(record, 2103, 2104) + u"\n";
      break;
    case Outcome_t::Started:
      text += Text(2102) + u"\n" + What(record, 2103, 2104) + u"\n";
      break;
  }
  text += Line(2092, CardName(record)) + u"\n";
  // Only a complete transfer reports whether it was read back.
  if (record.outcome == Outcome_t::Complete) text += Text(record.verified ? 2093 : 2094) + u"\n";
  text += Line(2095, record.station) + u"\n" + Line(2096, record.user) + u"\n";
  if (!record.aircraft.empty()) text += Line(2097, record.aircraft) + u"\n";
  if (!record.note.empty()) text += Line(2098, record.note) + u"\n";
  return text;
}

std::u16string HIS_CardKnownText(const std::optional<Record_t>& last)
{
  if (!last) return Text(2107);
  const std::u16string when = Wide(HIS_ShownTime(last->ended.empty() ? last->started : last->ended));
  // A configuration record has no cycle, so its configuration stands in.
  const std::u16string cycle = Wide(last->update.cycle.empty() ? last->update.configuration : last->update.cycle);
  if (last->outcome == Outcome_t::Complete)
    return win::ResourceString_t(last->verified ? 2105 : 2106, GLO_HERE).Format({when, cycle}, GLO_HERE);
  // The outcome is shown as HIS_OutcomeWord's lower-case English word.
  return win::ResourceString_t(2108, GLO_HERE).Format({when, cycle, Wide(HIS_OutcomeWord(last->outcome))}, GLO_HERE);
}

}  // namespace his
