/*
 * Finds and starts the external error reporter. Its path comes from the install folder setting, or
 * from the running program's folder when reading that setting throws a registry exception. Support
 * is checked before a launch, and a spawn that returns nonzero becomes a launch-failure exception
 * carrying the code.
 */
#include "ERR_ErrorReporter.h"

#include "ERR_Spawn.h"
#include "GLO_Text.h"
#include "WIN_RegException.h"
#include "WIN_ResourceModule.h"
#include "WIN_Settings.h"
#include "WIN_VersionInfo.h"

namespace err {
namespace {

// The most a launch failure's code may be.
constexpr std::uint32_t MaxLaunchCode = 32;

std::u16string BesideProgram()
{
  const std::u16string& program = win::WIN_GetModulePath(win::WIN_GetMainModule());
  // With no '/' in the path, npos + 1 wraps to 0 and the result is the bare file name.
  return program.substr(0, program.find_last_of(u'/') + 1) + ErrorReporterFileName;
}

std::u16string LaunchFailureText(std::uint32_t code)
{
  return u"The error reporter could not be started: " + glo::GLO_Decimal(code);
}

}  // namespace

ErrorReporterLaunchFailureException_t::ErrorReporterLaunchFailureException_t(const char* file, unsigned line,
                                                                             std::uint32_t code)
    : glo::Exception_t(file, line, LaunchFailureText(code), std::to_string(code)), code_(code)
{
}

std::u16string ERR_ErrorReporterPath()
{
  std::u16string folder = win::WIN_ErrorReporterInstallDir().get();
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  return folder + ErrorReporterFileName;
}

bool ERR_ErrorReporterSupported()
{
  // A program whose product name is the reporter's file name is never supported.
  if (win::VersionInfo_t::Get().ProductName() == ErrorReporterFileName) return false;
  try {
    ERR_ErrorReporterPath();
    return true;
  } catch (const win::RegException_t&) {
  }
  return ERR_IsFile(BesideProgram());
}

void ERR_LaunchErrorReporter(std::uint32_t mode, const std::u16string& applicationName)
{
  glo::GLO_Assert(mode != ReporterOwnMode && ERR_ErrorReporterSupported(), GLO_HERE);
  std::u16string reporter;
  try {
    reporter = ERR_ErrorReporterPath();
  } catch (const win::RegException_t&) {
    reporter = BesideProgram();
  }
  const std::uint32_t code =
      ERR_Spawn(reporter, {u"/Mode", glo::GLO_Decimal(mode), u"/AppName", applicationName});
  // Codes above 32 are reported as 32, so a spawn code of 140 becomes 32.
  if (code != 0) throw ErrorReporterLaunchFailureException_t(GLO_HERE, std::min(code, MaxLaunchCode));
}

}  // namespace err
