/*
 * Installs a terminate handler that, once per process, recovers the escaping exception's details
 * by rethrowing it, appends them to the error log as a client error, and then aborts. Any failure
 * while logging is swallowed, so the abort still happens.
 */
#include "ERR_TerminateHandler.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "ERR_ClientError.h"
#include "ERR_LogFile.h"
#include "GLO_Exception.h"
#include "GLO_Text.h"
#include "WIN_StructuredException.h"

namespace err {
namespace {

[[noreturn]] void LogAndAbort() noexcept
{
  // A second failure on the way (another thread, or the log itself) must
  // not log again or loop: it aborts at once.
  static std::atomic<bool> entered{false};
  // exchange returns the previous value, so only the first caller logs.
  if (!entered.exchange(true)) {
    try {
      std::string file = __FILE__;
      std::uint16_t line = __LINE__;
      std::u16string extra = u"terminate called without an active exception";
      std::string subId;
      glo::Optional_t<std::uint32_t> programAddress;
      std::vector<std::uint32_t> stackTrace;
      try {
        // With no current exception, as after a plain std::terminate, nothing is rethrown and the
        // defaults above go into the log entry.
        if (const std::exception_ptr failure = std::current_exception()) std::rethrow_exception(failure);
      } catch (const glo::Exception_t& error) {
        file = error.SourceFile();
        line = error.SourceLine();
        extra = error.Message();
        subId = error.SubId();
        stackTrace = error.StackTrace();
        // Only a win::StructuredException_t supplies a program address; other exceptions leave it
        // empty.
        if (const auto* fault = dynamic_cast<const win::StructuredException_t*>(&error))
          programAddress = fault->ProgramAddress();
      } catch (const std::exception& error) {
        extra = glo::GLO_ToWide(error.what(), glo::CodePageWestern);
      } catch (...) {
        extra = u"an exception of unknown type";
      }
      LogFile_t log;
      log.AddError(ClientError_t(file, line, extra, subId, programAddress, stackTrace));
    } catch (...) {
    }
  }
  std::abort();
}

}  // namespace

void ERR_InstallTerminateHandler()
{
  std::set_terminate(&LogAndAbort);
}

}  // namespace err
