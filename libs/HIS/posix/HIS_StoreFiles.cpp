/*
 * Creates the store's folders and file with owner-only modes, and moves a store, together with its
 * write-ahead log, to another name.
 */
#include "HIS_StoreFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "HIS_Exceptions.h"

namespace his {

void HIS_MakeFolders(const std::string& folder)
{
  // The search starts at 1 so an absolute path's leading slash gives no empty name. For "/a/b" it
  // makes "/a", then "/a/b" from the npos substring. Folders that already exist keep their mode.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      throw HistoryError_t(GLO_HERE, part + ": " + std::strerror(errno));
    if (slash == std::string::npos) return;
  }
}

void HIS_MakeOwnFile(const std::string& path)
{
  // The database's journals take the database's mode.
  const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (made >= 0) {
    ::close(made);
    return;
  }
  // Permission and read-only errors are let through so that opening the database reports them.
  if (errno != EACCES && errno != EROFS) throw HistoryError_t(GLO_HERE, path + ": " + std::strerror(errno));
}

void HIS_MoveStore(const std::string& from, const std::string& to)
{
  if (std::rename(from.c_str(), to.c_str()) != 0) throw HistoryError_t(GLO_HERE, from + ": " + std::strerror(errno));
  // The log may be absent, so this rename's result is not checked. The shared-memory index is
  // removed rather than moved.
  std::rename((from + "-wal").c_str(), (to + "-wal").c_str());
  std::remove((from + "-shm").c_str());
}

}  // namespace his
