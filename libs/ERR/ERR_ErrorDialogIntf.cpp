/*
 * Supplies the default, silent log-not-saved notice and builds the three texts of the fatal-error
 * dialog from an error text and version information.
 */
#include "ERR_ErrorDialogIntf.h"

#include "WIN_ResourceString.h"
#include "WIN_VersionInfo.h"

namespace err {

void ErrorDialogIntf_t::ShowLogNotSaved(const std::u16string&, std::uint32_t) {}

ErrorDialogTexts_t ERR_ErrorDialogTexts(const std::u16string& errorText)
{
  return ERR_ErrorDialogTexts(errorText, win::VersionInfo_t::Get());
}

ErrorDialogTexts_t ERR_ErrorDialogTexts(const std::u16string& errorText, const win::VersionInfo_t& info)
{
  ErrorDialogTexts_t texts;
  texts.caption = info.ProductName();
  // Release builds use the plain explanation; other builds fill the beta one with the beta
  // contact.
  texts.explanation = info.IsRelease()
                          ? win::ResourceString_t(ReleaseExplanationMessage, GLO_HERE).Text()
                          : win::ResourceString_t(BetaExplanationMessage, GLO_HERE).Format(info.BetaContact(), GLO_HERE);
  texts.information = win::ResourceString_t(ErrorInformationMessage, GLO_HERE).Text() + u"\r\n";
  // Each line feed gets a carriage return before it, so "a\nb" becomes "a\r\nb".
  for (char16_t c : errorText) {
    if (c == u'\n') texts.information += u'\r';
    texts.information += c;
  }
  return texts;
}

}  // namespace err
