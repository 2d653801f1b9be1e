#pragma once
// The dialogs of a transfer on a console. As text: progress on standard
// error (one line redrawn in place on a terminal, one line per phase and per
// database otherwise), messages alone on standard error, the completion
// texts on standard output. As JSON (--json): one object a line on standard
// output for every change of what the dialog shows (JsonLines.h), and the
// messages kept for the command's outcome.
//
// Several cards may be served at once, each by its own dialogs on its own
// thread: every line is written whole, and as text each one starts with the
// card's path when the dialogs are told to name it.
//
// The lines a configuration card's script writes go where the dialogs'
// lines go, never to standard output as text: as JSON, an object of the
// type "script" each; as text, on standard error as they come, above the
// line being redrawn, each after the card's path when the lines name the
// card (with one card, as the script wrote them).

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "ConfigXferThread.h"
#include "TUI_MessageBoxIntf.h"
#include "TUI_ProgressDlgIntf.h"

namespace cli {

// Held for every line written to the console, from any thread.
std::mutex& ConsoleLock();

struct ConsoleOptions_t {
  // Standard error is a terminal, and the line can be redrawn.
  bool terminal = false;
  // JSON lines on standard output instead of text.
  bool json = false;
  // The card the dialogs are about; empty for none.
  std::u16string card;
  // Every text line starts with the card's path and ": ".
  bool named = false;
};

class ConsoleProgress_t : public tui::ProgressDlgIntf_t {
 public:
  explicit ConsoleProgress_t(ConsoleOptions_t options);

  void SetItemText(std::uint32_t controlId, const std::u16string& text) override;
  void ShowItem(std::uint32_t, std::int32_t) override {}
  void SetPos(std::int32_t percent) override;
  void SetTitle(const std::u16string&) override {}
  void Show() override {}
  void Hide() override {}
  void ShowBar() override {}
  void HideBar() override {}
  void StartIndefinite() override {}
  void StopIndefinite() override {}
  void RaiseHold() override {}
  void ReleaseHold() override {}
  // Prints the completion texts, as text.
  void Finish() override;
  void End() override { BreakLine(); }

  // Ends the line being redrawn, so that other output starts on its own.
  void BreakLine();
  bool Finished() const noexcept { return finished_; }
  // The completion texts, one a line.
  std::u16string CompletionText() const;
  const ConsoleOptions_t& Options() const noexcept { return options_; }
  // The text with the card's path before it when the lines name the card,
  // as UTF-8.
  std::string Named(const std::u16string& text) const;
  // Prints the script's lines for the card of these dialogs, from any
  // thread; it holds what it needs, and outlives the dialogs.
  vm::ScriptLineObserver_t ScriptLines() const;

 private:
  // The line drawn on the terminal, redrawn in place; under ConsoleLock.
  struct Drawn_t {
    bool shown = false;
    std::string text;
  };

  void Redraw();
  void WriteJson();

  const ConsoleOptions_t options_;
  std::u16string lines_[3];
  // Shared with the script's lines, which go above it.
  const std::shared_ptr<Drawn_t> drawn_ = std::make_shared<Drawn_t>();
  bool finished_ = false;
  // What the JSON lines tell beyond the lines.
  std::int32_t phase_ = 0;
  std::int32_t percent_ = 0;
  std::chrono::steady_clock::time_point phaseStart_;
  std::string lastJson_;
};

// The messages told of each card, from any thread: a card that fails the
// same way as the last one in its reader is told in a line, not again at
// length.
class ToldMessages_t {
 public:
  // Whether the text is new for the card; it is known from now on.
  bool New(const std::u16string& card, const std::u16string& text);

 private:
  std::mutex lock_;
  std::set<std::pair<std::u16string, std::u16string>> told_;
};

class ConsoleMessageBox_t : public tui::MessageBoxIntf_t {
 public:
  // A question with Yes and No is answered without asking anyone: Yes when
  // the user said so beforehand, on the command line. With told, a message
  // told of the card before is printed as its first sentence alone.
  explicit ConsoleMessageBox_t(ConsoleProgress_t& progress, bool yes = false, ToldMessages_t* told = nullptr)
      : progress_(progress), yes_(yes), told_(told)
  {
  }
  // Prints the text alone, as text; keeps it. OK is the answer. A question
  // is printed with its answer and, as JSON, is an object of the type
  // "question" (card, text, answer "yes" or "no"); an answer No is kept
  // with it, with what to give on the command line for Yes.
  std::int32_t Show(const std::u16string& text, std::uint32_t type, std::uint32_t helpId) override;
  void ShowNoResult(const std::u16string& text, std::uint32_t type, std::uint32_t helpId) override;

  // What was shown, one message a line; empty when nothing was.
  const std::u16string& Shown() const noexcept { return shown_; }

 private:
  // The buttons of a message box type, the type with Yes and No, and their
  // answers.
  static constexpr std::uint32_t ButtonsMask = 0xF;
  static constexpr std::uint32_t YesNo = 0x4;
  static constexpr std::int32_t IdYes = 6;
  static constexpr std::int32_t IdNo = 7;

  std::int32_t Answer(const std::u16string& question);

  ConsoleProgress_t& progress_;
  const bool yes_;
  ToldMessages_t* told_;
  std::u16string shown_;
};

}  // namespace cli
