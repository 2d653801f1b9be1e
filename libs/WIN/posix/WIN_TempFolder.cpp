#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "GLO_Exception.h"
#include "GLO_Text.h"
#include "WIN_Error.h"
#include "WIN_FileSystem.h"
#include "WIN_TempFolderError.h"
#include "WIN_Utilities.h"
#include "WIN_VersionInfo.h"

namespace win {
namespace {

// Creates the folder for this user alone. One that is there already must be
// our own folder and no link, or someone else could read or plant our files;
// it is made private (mode 0700) again, which also gives us back the right
// to write in it. The errno value of what went wrong; 0 when it is ready.
int MakePrivateFolder(const std::string& name)
{
  if (::mkdir(name.c_str(), 0700) == 0) return 0;
  if (errno != EEXIST) return errno;
  struct stat status;
  if (::lstat(name.c_str(), &status) != 0) return errno;
  if (S_ISLNK(status.st_mode) || status.st_uid != ::geteuid()) return EACCES;
  if (!S_ISDIR(status.st_mode)) return ENOTDIR;
  if ((status.st_mode & 0777) != 0700 && ::chmod(name.c_str(), 0700) != 0) return errno;
  return 0;
}

}  // namespace

std::u16string WIN_TempFolderFromEnvironment()
{
  const char* variable = std::getenv("TMPDIR");
  std::string folder = variable != nullptr && variable[0] == '/' ? variable : "/tmp";
  if (folder.back() != '/') folder += '/';
  return glo::GLO_FileNameToWide(folder);
}

std::u16string WIN_GetTempFolder()
{
  static const std::u16string folder = WIN_TempFolderFromEnvironment();
  try {
    WIN_CreateFolder(folder);
  } catch (const FileError_t& error) {
    throw TempFolderError_t(GLO_HERE, folder, error.Code());
  }
  return folder;
}

std::u16string WIN_GetAppTempFolder()
{
  return WIN_GetAppTempFolder(WIN_GetTempFolder());
}

std::u16string WIN_GetAppTempFolder(const std::u16string& tempFolder)
{
  return WIN_GetPrivateTempFolder(tempFolder, VersionInfo_t::Get().ProductName());
}

std::u16string WIN_GetPrivateTempFolder(const std::u16string& tempFolder, const std::u16string& name)
{
  glo::GLO_Assert(!tempFolder.empty(), GLO_HERE);
  std::u16string folder = tempFolder;
  if (!WIN_IsSeparator(folder.back())) folder += u'/';
  folder += name + u"-" + glo::GLO_Decimal(::geteuid()) + u"/";
  if (const int error = MakePrivateFolder(WIN_SystemPathWithoutTrailingSeparator(folder)); error != 0)
    throw TempFolderError_t(GLO_HERE, folder, static_cast<std::uint32_t>(error));
  return folder;
}

}  // namespace win
