#pragma once
// A temporary folder that cannot be used: something in the user's
// environment (TMPDIR naming a missing folder or a file, a folder without
// write permission), told as a plain message rather than as a fault.

#include <cstdint>
#include <string>
#include <utility>

#include "WIN_Error.h"
#include "WIN_ResourceString.h"
#include "WIN_VersionInfo.h"

namespace win {

// Raised by the temporary-folder functions of WIN_Utilities.h for the
// user's temporary folder or a private folder in it. The code is the errno
// value; the message is the one the user is shown, in the application's
// language: message 2064, "Cannot use the temporary folder %1$@: %2$@", with
// the folder and the system's text for the code.
class TempFolderError_t : public FileError_t {
 public:
  static constexpr std::uint32_t TempFolderMessage = 2064;

  TempFolderError_t(const char* file, unsigned line, std::u16string folder, std::uint32_t code)
      : FileError_t(file, line, code, Text(folder, code)), folder_(std::move(folder))
  {
  }

  const std::u16string& Folder() const noexcept { return folder_; }

 private:
  static std::u16string Text(const std::u16string& folder, std::uint32_t code)
  {
    std::u16string reason = WIN_GetSystemMessage(code, WIN_GetAppLanguageId());
    while (!reason.empty() && reason.back() == u'\n') reason.pop_back();
    // The message of an exception being raised must not raise another: without
    // the program's strings, the sentence is the English one.
    try {
      return ResourceString_t(TempFolderMessage, GLO_HERE).Format({folder, reason}, GLO_HERE);
    } catch (const glo::Exception_t&) {
      return u"Cannot use the temporary folder " + folder + u": " + reason;
    }
  }

  std::u16string folder_;
};

}  // namespace win
