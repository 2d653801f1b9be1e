/*
 * Moves a file from one path to another, either over whatever file or link stands at the target or
 * only when nothing does. Each path is first resolved by Reach into a folder descriptor and a
 * final name, which the renameat calls take. After every successful move, both paths are handed to
 * WIN_ForgetFolders.
 */
#include "WIN_ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "WIN_Error.h"
#include "WIN_FileSystem.h"
#include "WIN_PathAt.h"
#include "WIN_Utilities.h"

namespace win {
namespace {

struct Ends_t {
  PathAt_t from;
  PathAt_t to;
};

// Resolves both paths before anything is renamed; a path that cannot be resolved raises
// FileError_t naming that path.
Ends_t Reach(const std::u16string& from, const std::u16string& to)
{
  Ends_t ends;
  if (!WIN_PathAt(WIN_SystemPathWithoutTrailingSeparator(from), ends.from)) throw FileError_t(GLO_HERE, from);
  if (!WIN_PathAt(WIN_SystemPathWithoutTrailingSeparator(to), ends.to)) throw FileError_t(GLO_HERE, to);
  return ends;
}

// A folder moved by the program is reached anew at both paths.
void Moved(const std::u16string& from, const std::u16string& to)
{
  WIN_ForgetFolders(WIN_SystemPathWithoutTrailingSeparator(from));
  WIN_ForgetFolders(WIN_SystemPathWithoutTrailingSeparator(to));
}

}  // namespace

void WIN_ReplaceFile(const std::u16string& from, const std::u16string& to)
{
  // A folder or special file at the target is refused before anything moves, as EISDIR and EEXIST.
  // A link is replaced itself, not followed, since renameat never follows its target name.
  switch (WIN_PathKind(to)) {
    case PathKind_t::Folder:
      WIN_ThrowFileError(GLO_HERE, EISDIR, to);
    case PathKind_t::Special:
      WIN_ThrowFileError(GLO_HERE, EEXIST, to);
    case PathKind_t::Missing:
    case PathKind_t::File:
    case PathKind_t::Link:
      break;
  }
  const Ends_t ends = Reach(from, to);
  if (::renameat(ends.from.folder, ends.from.name.c_str(), ends.to.folder, ends.to.name.c_str()) != 0)
    throw FileError_t(GLO_HERE, from);
  Moved(from, to);
}

void WIN_MoveNoReplace(const std::u16string& from, const std::u16string& to)
{
  const Ends_t ends = Reach(from, to);
  // RENAME_NOREPLACE makes the existence check and the move a single step, so a target that
  // appears meanwhile is still refused.
  if (::renameat2(ends.from.folder, ends.from.name.c_str(), ends.to.folder, ends.to.name.c_str(), RENAME_NOREPLACE) ==
      0) {
    Moved(from, to);
    return;
  }
  if (errno == EEXIST) WIN_ThrowFileError(GLO_HERE, EEXIST, to);
  // Some file systems (FUSE ones among them) know no such flag: the name is
  // checked first instead.
  if (errno != EINVAL && errno != ENOSYS) throw FileError_t(GLO_HERE, from);
  struct stat status;
  // AT_SYMLINK_NOFOLLOW makes a link at the target count as present even when it points nowhere.
  if (::fstatat(ends.to.folder, ends.to.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
    WIN_ThrowFileError(GLO_HERE, EEXIST, to);
  if (::renameat(ends.from.folder, ends.from.name.c_str(), ends.to.folder, ends.to.name.c_str()) != 0)
    throw FileError_t(GLO_HERE, from);
  Moved(from, to);
}

}  // namespace win
