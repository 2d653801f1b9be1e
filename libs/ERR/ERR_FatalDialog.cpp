/*
 * Shows a fatal error. Each constructor turns its kind of error into file, line, message, sub-id,
 * address and stack, then calls Show. Show logs the error, then hands it to the error reporter
 * when supported, or to the program's dialog along with the log text. Any failure on that path
 * falls back to the dialog with a fallback text and no log, followed by the log-not-saved notice
 * when logging failed. Show lets no exception out.
 */
#include "ERR_FatalDialog.h"

#include <optional>

#include "ERR_ClientError.h"
#include "ERR_ErrorReporter.h"
#include "ERR_LogFile.h"
#include "GLO_Text.h"
#include "WIN_Error.h"
#include "WIN_ResourceString.h"
#include "WIN_TempFolderError.h"
#include "WIN_VersionInfo.h"

namespace err {

FatalDialog_t::FatalDialog_t(ErrorDialogIntf_t& dialog, const glo::Exception_t& error) : dialog_(&dialog)
{
  Show(error.SourceFile(), error.SourceLine(), error.Message(), error.SubId(), {}, error.StackTrace());
}

FatalDialog_t::FatalDialog_t(ErrorDialogIntf_t& dialog, const char* file, unsigned line,
                             const win::StructuredException_t& fault)
    : dialog_(&dialog)
{
  Show(file, static_cast<std::uint16_t>(line), fault.Message(), fault.SubId(), fault.ProgramAddress(),
       fault.StackTrace());
}

FatalDialog_t::FatalDialog_t(ErrorDialogIntf_t& dialog, const char* file, unsigned line, const std::exception& error)
    : dialog_(&dialog)
{
  std::u16string text;
  try {
    // A failed conversion leaves the text empty, and the dialog still appears.
    text = glo::GLO_ToWide(error.what(), glo::CodePageWestern);
  } catch (...) {
  }
  Show(file, static_cast<std::uint16_t>(line), text, {}, {}, {});
}

void FatalDialog_t::Show(const std::string& file, std::uint16_t line, const std::u16string& extra,
                         const std::string& subId, const glo::Optional_t<std::uint32_t>& programAddress,
                         const std::vector<std::uint32_t>& stackTrace)
{
  // Where the error could not be logged, and why; told after the dialog.
  struct NotSaved_t {
    std::u16string where;
    std::uint32_t code;
  };
  std::optional<NotSaved_t> notSaved;
  try {
    const ClientError_t error(file, line, extra, subId, programAddress, stackTrace);
    std::string logText;
    try {
      LogFile_t log;
      log.AddError(error);
      logText = log.ReportText();
    } catch (const win::TempFolderError_t& failure) {
      notSaved = NotSaved_t{failure.Folder(), failure.Code()};
      // The rethrow skips both reporter and dialog; the recorded place and code are reported after
      // the fallback dialog.
      throw;
    } catch (const win::FileError_t& failure) {
      notSaved = NotSaved_t{ERR_LogFilePath(), failure.Code()};
      throw;
    }
    if (ERR_ErrorReporterSupported())
      ERR_LaunchErrorReporter(ReportLoggedError, win::VersionInfo_t::Get().ProductName());
    else
      dialog_->ShowErrorDialog(error.ErrorText(), logText);
    return;
  } catch (const win::FileError_t&) {
  } catch (const ErrorReporterLaunchFailureException_t&) {
    // A reporter that cannot start is told as a message, and the code below then still shows the
    // fallback dialog.
    try {
      const std::u16string name = win::VersionInfo_t::Get().ProductName();
      dialog_->ShowMessage(win::ResourceString_t(ReporterLaunchFailedMessage, GLO_HERE).Format(name, GLO_HERE));
    } catch (...) {
    }
  } catch (...) {
  }
  try {
    dialog_->ShowErrorDialog(ERR_FallbackText(file, line, extra, subId, programAddress, stackTrace), {});
    if (notSaved) dialog_->ShowLogNotSaved(notSaved->where, notSaved->code);
  } catch (...) {
  }
}

}  // namespace err
