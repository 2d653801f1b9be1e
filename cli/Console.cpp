#include "Console.h"

#include <iostream>

#include "Cli.h"
#include "JsonLines.h"
#include "ProgressAdapter.h"
#include "WIN_ResourceString.h"

namespace cli {
namespace {

constexpr std::uint32_t FirstLine = vm::ProgressAdapter_t::TitleLine;
constexpr std::uint32_t PhaseLine = vm::ProgressAdapter_t::PhaseLine;
constexpr std::uint32_t PercentLine = vm::ProgressAdapter_t::PercentLine;
// The adapter shows no estimate before a phase ran this long, nor do we.
constexpr std::chrono::milliseconds EstimateDelay{300};

bool IsCompletionText(const std::u16string& text)
{
  static const win::ResourceString_t complete(2010, GLO_HERE), successful(2011, GLO_HERE);
  return text == complete.Text() || text == successful.Text();
}

// The phase by a name that stays the same in every language.
const char* StepOf(ioa::Phase_t phase)
{
  switch (phase) {
    case ioa::PhaseInitial:
      return "preparing card";
    case ioa::PhaseCopying:
      return "copying";
    case ioa::PhasePreparing:
      return "preparing";
    case ioa::PhaseErasing:
      return "erasing";
    case ioa::PhaseVerifying:
      return "verifying update";
    case ioa::PhaseCharts:
      return "charts";
    case ioa::PhaseTransferring:
      return "transferring";
    case ioa::PhaseReadingBack:
      return "reading back";
    case ioa::PhaseFinalizing:
      return "finalizing";
    case ioa::PhaseComplete:
      return "complete";
  }
  return "unknown";
}

// The text with the card's path before each of its lines when the lines
// name the card, as UTF-8.
std::string NamedText(const ConsoleOptions_t& options, const std::u16string& text)
{
  if (!options.named) return Utf8(text);
  const std::u16string prefix = options.card + u": ";
  std::u16string named = prefix;
  for (char16_t c : text) {
    named += c;
    if (c == u'\n') named += prefix;
  }
  return Utf8(named);
}

}  // namespace

std::mutex& ConsoleLock()
{
  static std::mutex lock;
  return lock;
}

ConsoleProgress_t::ConsoleProgress_t(ConsoleOptions_t options)
    : options_(std::move(options)), phaseStart_(std::chrono::steady_clock::now())
{
}

std::string ConsoleProgress_t::Named(const std::u16string& text) const
{
  return NamedText(options_, text);
}

vm::ScriptLineObserver_t ConsoleProgress_t::ScriptLines() const
{
  return [options = options_, drawn = drawn_](win::ScriptStream_t stream, const std::string& line) {
    // The script's bytes, each that is not UTF-8 shown as U+FFFD.
    const std::u16string text = Path(line);
    if (options.json) {
      JsonLine("{\"type\":\"script\",\"card\":" + JsonCard(options.card) + ",\"stream\":\"" +
               (stream == win::ScriptStream_t::Output ? "stdout" : "stderr") + "\",\"text\":" + Json(text) + "}");
      return;
    }
    std::lock_guard guard(ConsoleLock());
    // Above the line being redrawn, which is drawn again under it.
    if (drawn->shown) std::cerr << "\r\033[K";
    std::cerr << NamedText(options, text) << '\n';
    if (drawn->shown) std::cerr << drawn->text << std::flush;
  };
}

void ConsoleProgress_t::SetItemText(std::uint32_t controlId, const std::u16string& text)
{
  const std::uint32_t index = controlId - FirstLine;
  if (index >= 3 || lines_[index] == text) return;
  lines_[index] = text;
  if (options_.json) {
    if (controlId == PhaseLine) {
      if (const auto phase = vm::ProgressAdapter_t::PhaseOfText(text)) phase_ = *phase;
      percent_ = 0;
      phaseStart_ = std::chrono::steady_clock::now();
    }
    WriteJson();
    return;
  }
  // The completion texts, and the note under them, go to standard output
  // once the transfer has finished.
  if (IsCompletionText(text) || IsCompletionText(lines_[PhaseLine - FirstLine])) return;
  if (options_.terminal) {
    Redraw();
  } else if (controlId != PercentLine && !text.empty()) {
    // The counter and the phases, not every percentage.
    std::lock_guard guard(ConsoleLock());
    std::cerr << Named(text) << '\n';
  }
}

void ConsoleProgress_t::SetPos(std::int32_t percent)
{
  // A bar put back to nothing after a failure that never moved is no news.
  if (percent_ == percent) return;
  percent_ = percent;
  if (options_.json) WriteJson();
}

void ConsoleProgress_t::Finish()
{
  finished_ = true;
  if (options_.json) return;
  BreakLine();
  std::lock_guard guard(ConsoleLock());
  std::cout << Named(CompletionText()) << '\n';
}

std::u16string ConsoleProgress_t::CompletionText() const
{
  const std::u16string& note = lines_[PercentLine - FirstLine];
  return lines_[0] + u"\n" + lines_[PhaseLine - FirstLine] + (note.empty() ? u"" : u"\n" + note);
}

void ConsoleProgress_t::BreakLine()
{
  std::lock_guard guard(ConsoleLock());
  if (!drawn_->shown) return;
  std::cerr << '\n';
  drawn_->shown = false;
}

void ConsoleProgress_t::Redraw()
{
  if (finished_) return;
  std::string line;
  for (const auto& text : lines_) {
    if (text.empty()) continue;
    if (!line.empty()) line += "  ";
    line += Utf8(text);
  }
  // Back to the start of the line, which is cleared first.
  std::lock_guard guard(ConsoleLock());
  std::cerr << "\r\033[K" << line << std::flush;
  drawn_->shown = true;
  drawn_->text = std::move(line);
}

void ConsoleProgress_t::WriteJson()
{
  // The estimate of the adapter: the time taken so far in the phase, for
  // the part still to do.
  std::string remaining = "null";
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - phaseStart_);
  if (percent_ >= 1 && percent_ <= 100 && elapsed > EstimateDelay)
    remaining = std::to_string(elapsed.count() * (100 - percent_) / percent_ / 1000);
  std::string object = "{\"type\":\"progress\",\"card\":" + JsonCard(options_.card) +
                       ",\"phase\":" + std::to_string(phase_) + ",\"step\":\"" +
                       StepOf(static_cast<ioa::Phase_t>(phase_)) +
                       "\",\"text\":" + Json(lines_[PhaseLine - FirstLine]) + ",\"title\":" + Json(lines_[0]) +
                       ",\"percent\":" + std::to_string(percent_) + ",\"remaining\":" + remaining + "}";
  // A line that would tell nothing new is left out: the percentage line
  // follows each new position.
  if (object == lastJson_) return;
  JsonLine(object);
  lastJson_ = std::move(object);
}

std::int32_t ConsoleMessageBox_t::Show(const std::u16string& text, std::uint32_t type, std::uint32_t)
{
  if ((type & ButtonsMask) == YesNo) return Answer(text);
  if (!shown_.empty()) shown_ += u'\n';
  shown_ += text;
  if (progress_.Options().json) return 1;
  // A message told before, with its advice, is not told at length again.
  std::u16string told = text;
  if (told_ != nullptr && !told_->New(progress_.Options().card, text))
    if (const auto end = told.find(u"  "); end != std::u16string::npos) told.resize(end);
  progress_.BreakLine();
  std::lock_guard guard(ConsoleLock());
  std::cerr << progress_.Named(told) << '\n';
  return 1;
}

bool ToldMessages_t::New(const std::u16string& card, const std::u16string& text)
{
  std::lock_guard guard(lock_);
  return told_.emplace(card, text).second;
}

std::int32_t ConsoleMessageBox_t::Answer(const std::u16string& question)
{
  const std::u16string answer =
      yes_ ? u"Yes (--erase-first)."
           : u"No: nothing was changed on the storage device.  Give --erase-first to erase its databases before the "
             u"new ones are written.";
  if (progress_.Options().json) {
    JsonLine("{\"type\":\"question\",\"card\":" + JsonCard(progress_.Options().card) + ",\"text\":" + Json(question) +
             ",\"answer\":\"" + (yes_ ? "yes" : "no") + "\"}");
  } else {
    progress_.BreakLine();
    std::lock_guard guard(ConsoleLock());
    std::cerr << progress_.Named(question + u"\n" + answer) << '\n';
  }
  if (!yes_) {
    if (!shown_.empty()) shown_ += u'\n';
    shown_ += question + u"\n" + answer;
  }
  return yes_ ? IdYes : IdNo;
}

void ConsoleMessageBox_t::ShowNoResult(const std::u16string& text, std::uint32_t type, std::uint32_t helpId)
{
  Show(text, type, helpId);
}

}  // namespace cli
