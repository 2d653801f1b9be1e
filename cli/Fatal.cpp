/*
 * Prints fatal reports on the console. ConsoleFatalReport_t lets one caller at a time into
 * err::FatalDialog_t, which is built over the ConsoleErrorDialog_t member and reaches its methods
 * to write on standard error.
 */
#include "Fatal.h"

#include <iostream>

#include "Cli.h"

namespace cli {
namespace {

// The dialog's line ends as the console writes them.
std::string Lines(const std::u16string& text)
{
  std::u16string lines;
  // Each '\r' is dropped, so "a\r\nb" prints as "a\nb".
  for (char16_t c : text)
    if (c != u'\r') lines += c;
  return Utf8(lines);
}

}  // namespace

void ConsoleErrorDialog_t::ShowErrorDialog(const std::u16string& errorText, const std::string&)
{
  const err::ErrorDialogTexts_t texts = err::ERR_ErrorDialogTexts(errorText);
  // The explanation and the information are split out of one error text and printed with a blank
  // line between them.
  std::cerr << '\n' << Lines(texts.explanation) << "\n\n" << Lines(texts.information) << '\n';
}

void ConsoleErrorDialog_t::ShowMessage(const std::u16string& text)
{
  std::cerr << '\n' << Lines(text) << '\n';
}

void ConsoleErrorDialog_t::ShowLogNotSaved(const std::u16string& where, std::uint32_t code)
{
  std::cerr << "velmora-cli: the error log could not be saved: " << Utf8(where) << ": " << Utf8(SystemReason(code))
            << '\n';
}

void ConsoleFatalReport_t::Show(const std::string& file, std::uint16_t line, const std::u16string& extra,
                                const std::string& subId, const glo::Optional_t<std::uint32_t>& programAddress,
                                const std::vector<std::uint32_t>& stackTrace)
{
  // Held for the whole report, so a second thread's report waits instead of interleaving with the
  // first.
  std::lock_guard guard(lock_);
  dialog_.Show(file, line, extra, subId, programAddress, stackTrace);
}

}  // namespace cli
