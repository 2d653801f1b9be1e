/*
 * Serves a backing folder through FUSE's low-level interface as a card that can be slow, small,
 * counterfeit or failing. The static functions in Calls receive each request, take the request's
 * user data as the Card, and hand the request to a member that answers it. The inode numbers the
 * kernel sees are addresses of Node objects holding O_PATH descriptors into the backing folder;
 * these live in nodes_ until the kernel forgets them. An open file carries its backing descriptor
 * in fh, and an open folder carries a Folder. used_ counts allocation units of regular files and
 * written_ counts bytes written through the card; Write checks the fault, capacity and counterfeit
 * limits against them in that order.
 */
#include "Card.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

namespace faultcard {
namespace {

// Open and Create put the backing descriptor in fh. For folders fh holds a Folder pointer instead,
// so this is used only on file requests.
int Descriptor(const fuse_file_info* fi)
{
  return static_cast<int>(fi->fh);
}

// The errno of a call that returned a negative value, else 0.
int ErrnoOf(int result)
{
  // Called with the system call as its argument, so errno is read before anything else can change
  // it.
  return result < 0 ? errno : 0;
}

// The flags a file is opened with. With the writeback cache the kernel
// reads around partial pages of any open file, so a file opened to write
// only is opened to read too where that is allowed; and appending is the
// kernel's, at the size it knows.
int OpenFlags(int flags, bool writeback)
{
  // O_NOFOLLOW is dropped because Open reaches the file through its /proc/self/fd link, which has
  // to be followed. O_CLOEXEC keeps the descriptor out of the fusermount3 that Unmount spawns.
  flags = (flags & ~O_NOFOLLOW) | O_CLOEXEC;
  if (!writeback) return flags;
  // For example, O_WRONLY|O_APPEND|O_CREAT becomes O_RDWR|O_CREAT|O_CLOEXEC with the cache;
  // without it only O_CLOEXEC is added.
  flags &= ~O_APPEND;
  return (flags & O_ACCMODE) == O_WRONLY ? (flags & ~O_ACCMODE) | O_RDWR : flags;
}

// Opens with the flags above, and with the caller's own access mode where
// reading too is refused.
template <typename OpenCall>
int OpenWith(int flags, bool writeback, OpenCall open)
{
  const int wanted = OpenFlags(flags, writeback);
  const int fd = open(wanted);
  // For example, a file of mode 0200 refuses O_RDWR with EACCES, so it is opened again with
  // O_WRONLY as asked. When the mode was not widened, or the error is another one, the first
  // result stands.
  if (fd >= 0 || errno != EACCES || (wanted & O_ACCMODE) == (flags & O_ACCMODE)) return fd;
  return open((wanted & ~O_ACCMODE) | (flags & O_ACCMODE));
}

}  // namespace

// A folder being listed, with the entry that did not fit the last answer.
struct Card::Folder {
  // Takes ownership of the DIR; erasing the Folder from folders_ closes it.
  explicit Folder(DIR* opened) : dir(opened) {}
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() { ::closedir(dir); }

  DIR* dir;
  // The telldir position after the last entry handed to the kernel. Readdir compares it with the
  // offset it is asked for.
  off_t offset = 0;
  // An entry already read from dir that did not fit. It stays valid only until the next readdir or
  // closedir on dir.
  dirent* pending = nullptr;
};

// The C entry points FUSE calls, each handing over to the card.
struct Card::Calls {
  // The request's user data is taken to be the Card, so every request reaches the same object.
  static Card& Self(fuse_req_t req) { return *static_cast<Card*>(fuse_req_userdata(req)); }

  // Init gets the user data directly, since there is no request to read it from.
  static void Init(void* card, fuse_conn_info* conn) { static_cast<Card*>(card)->Init(conn); }
  static void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name) { Self(req).Lookup(req, parent, name); }
  // A forget is never answered with a result; fuse_reply_none only ends the request.
  static void Forget(fuse_req_t req, fuse_ino_t ino, std::uint64_t lookups)
  {
    Self(req).Forget(ino, lookups);
    fuse_reply_none(req);
  }
  static void ForgetMulti(fuse_req_t req, std::size_t count, fuse_forget_data* forgets)
  {
    for (std::size_t i = 0; i < count; ++i) Self(req).Forget(forgets[i].ino, forgets[i].nlookup);
    fuse_reply_none(req);
  }
  static void Getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) { Self(req).Getattr(req, ino, fi); }
  static void Setattr(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int set, fuse_file_info* fi)
  {
    Self(req).Setattr(req, ino, attr, set, fi);
  }
  static void Readlink(fuse_req_t req, fuse_ino_t ino) { Self(req).Readlink(req, ino); }
  static void Mkdir(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode)
  {
    Self(req).Mkdir(req, parent, name, mode);
  }
  static void Symlink(fuse_req_t req, const char* target, fuse_ino_t parent, const char* name)
  {
    Self(req).Symlink(req, target, parent, name);
  }
  static void Unlink(fuse_req_t req, fuse_ino_t parent, const char* name) { Self(req).Unlink(req, parent, name); }
  static void Rmdir(fuse_req_t req, fuse_ino_t parent, const char* name) { Self(req).Rmdir(req, parent, name); }
  static void Rename(fuse_req_t req, fuse_ino_t parent, const char* name, fuse_ino_t newParent, const char* newName,
                     unsigned int flags)
  {
    Self(req).Rename(req, parent, name, newParent, newName, flags);
  }
  static void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) { Self(req).Open(req, ino, fi); }
  static void Create(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, fuse_file_info* fi)
  {
    Self(req).Create(req, parent, name, mode, fi);
  }
  static void Read(fuse_req_t req, fuse_ino_t, std::size_t size, off_t offset, fuse_file_info* fi)
  {
    Self(req).Read(req, size, offset, fi);
  }
  static void Write(fuse_req_t req, fuse_ino_t, const char* buffer, std::size_t size, off_t offset, fuse_file_info* fi)
  {
    Self(req).Write(req, buffer, size, offset, fi);
  }
  // What closing the backing file would report, as a close on the card does.
  static void Flush(fuse_req_t req, fuse_ino_t, fuse_file_info* fi)
  {
    // Closing a duplicate gives the result that closing the backing file would give, while fh
    // stays open for later writes and for Release.
    fuse_reply_err(req, ErrnoOf(::close(::dup(Descriptor(fi)))));
  }
  // Each open's backing descriptor is closed here, when the kernel lets go of the file.
  static void Release(fuse_req_t req, fuse_ino_t, fuse_file_info* fi)
  {
    ::close(Descriptor(fi));
    fuse_reply_err(req, 0);
  }
  static void Fsync(fuse_req_t req, fuse_ino_t, int dataOnly, fuse_file_info* fi)
  {
    // dataOnly selects fdatasync, so a data-only sync on the card stays data-only on the backing
    // file.
    fuse_reply_err(req, ErrnoOf(dataOnly ? ::fdatasync(Descriptor(fi)) : ::fsync(Descriptor(fi))));
  }
  static void Statfs(fuse_req_t req, fuse_ino_t) { Self(req).Statfs(req); }
  static void Opendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) { Self(req).Opendir(req, ino, fi); }
  static void Readdir(fuse_req_t req, fuse_ino_t, std::size_t size, off_t offset, fuse_file_info* fi)
  {
    Self(req).Readdir(req, size, offset, fi);
  }
  static void Releasedir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) { Self(req).Releasedir(req, fi); }
};

// Both paths are made absolute so that they keep naming the same folders whatever the working
// directory is. root_ stands for FUSE_ROOT_ID and is the parent for top-level names. used_ starts
// from the files already in the backing folder.
Card::Card(const CardSettings& settings) : settings_(settings)
{
  settings_.backing = std::filesystem::absolute(settings_.backing).string();
  settings_.mountPoint = std::filesystem::absolute(settings_.mountPoint).string();
  root_.fd = ::open(settings_.backing.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root_.fd < 0)
    throw std::runtime_error("cannot open the backing folder " + settings_.backing + ": " + std::strerror(errno));
  used_ = UnitsInUse();
}

Card::~Card()
{
  // Closes the descriptors of nodes the kernel never forgot. The map frees the Node objects
  // themselves.
  for (const auto& [key, node] : nodes_) ::close(node->fd);
  ::close(root_.fd);
}

const fuse_lowlevel_ops& Card::Operations()
{
  // Built once, on the first call, and shared after that. Entries not set here stay null.
  static const fuse_lowlevel_ops operations = [] {
    fuse_lowlevel_ops ops{};
    ops.init = Calls::Init;
    ops.lookup = Calls::Lookup;
    ops.forget = Calls::Forget;
    ops.forget_multi = Calls::ForgetMulti;
    ops.getattr = Calls::Getattr;
    ops.setattr = Calls::Setattr;
    ops.readlink = Calls::Readlink;
    ops.mkdir = Calls::Mkdir;
    ops.symlink = Calls::Symlink;
    ops.unlink = Calls::Unlink;
    ops.rmdir = Calls::Rmdir;
    ops.rename = Calls::Rename;
    ops.open = Calls::Open;
    ops.create = Calls::Create;
    ops.read = Calls::Read;
    ops.write = Calls::Write;
    ops.flush = Calls::Flush;
    ops.release = Calls::Release;
    ops.fsync = Calls::Fsync;
    ops.statfs = Calls::Statfs;
    ops.opendir = Calls::Opendir;
    ops.readdir = Calls::Readdir;
    ops.releasedir = Calls::Releasedir;
    return ops;
  }();
  return operations;
}

void Card::Init(fuse_conn_info* conn)
{
  // Requests of 128 KiB at most, about what a USB card reader takes at once.
  conn->max_write = 128 * 1024;
  // Without the setting, writeback_ stays false and OpenFlags leaves the access mode as asked.
  if (!settings_.writebackCache) return;
  // The cache is used only when it is both asked for and offered. Only then does writeback_ change
  // how files are opened.
  if (conn->capable & FUSE_CAP_WRITEBACK_CACHE) {
    conn->want |= FUSE_CAP_WRITEBACK_CACHE;
    writeback_ = true;
  } else {
    std::fprintf(stderr, "velmora-faultcard: the kernel offers no writeback cache\n");
  }
}

Card::Node& Card::NodeOf(fuse_ino_t ino) noexcept
{
  // The kernel names the root FUSE_ROOT_ID. Any other number is the address of a Node that Entry
  // gave out and Forget has not yet freed.
  return ino == FUSE_ROOT_ID ? root_ : *reinterpret_cast<Node*>(ino);
}

std::string Card::PathOf(const Node& node)
{
  // Opening this path reopens the file behind the O_PATH descriptor with real access flags, and it
  // still works after the file has been renamed.
  return "/proc/self/fd/" + std::to_string(node.fd);
}

int Card::Entry(fuse_ino_t parent, const char* name, fuse_entry_param* entry)
{
  // O_NOFOLLOW with O_PATH makes a symlink a node of its own, so Getattr and Readlink see the link
  // and not its target.
  const int fd = ::openat(NodeOf(parent).fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  *entry = {};
  if (::fstatat(fd, "", &entry->attr, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  // Keyed by device and inode, so a name looked up twice, or two hard links to one file, share one
  // Node. The descriptor just opened is then closed.
  const std::pair<dev_t, ino_t> key(entry->attr.st_dev, entry->attr.st_ino);
  std::unique_ptr<Node>& node = nodes_[key];
  if (node) {
    ::close(fd);
  } else {
    node = std::make_unique<Node>();
    node->fd = fd;
    node->key = key;
  }
  // Each successful Entry counts one lookup, which the kernel later gives back through Forget.
  ++node->lookups;
  Shape(&entry->attr);
  // Nothing cached: changes made in the backing folder show at once.
  entry->ino = reinterpret_cast<fuse_ino_t>(node.get());
  entry->attr_timeout = 0;
  entry->entry_timeout = 0;
  return 0;
}

void Card::Forget(fuse_ino_t ino, std::uint64_t lookups) noexcept
{
  if (ino == FUSE_ROOT_ID) return;
  Node& node = NodeOf(ino);
  // Clamped, so a larger count leaves 0 instead of wrapping. At 0 the descriptor is closed and
  // erasing the Node frees it, so its number must not reach NodeOf again.
  node.lookups -= std::min(lookups, node.lookups);
  if (node.lookups > 0) return;
  ::close(node.fd);
  nodes_.erase(node.key);
}

void Card::Shape(struct stat* st) const noexcept
{
  // What the card allocates, not what the backing folder does.
  st->st_blksize = static_cast<blksize_t>(settings_.unit);
  // For a regular file that takes 2 units with a unit of 32768, st_blocks is 2 * 32768 / 512 =
  // 128. Other kinds keep the backing blocks.
  if (S_ISREG(st->st_mode)) st->st_blocks = static_cast<blkcnt_t>(Units(st->st_size) * settings_.unit / 512);
}

std::uint64_t Card::UnitsInUse() const
{
  std::uint64_t units = 0;
  std::error_code error;
  // An error stops the walk and keeps the units counted so far. Symlinks and folders count
  // nothing, and a file whose size cannot be read is skipped.
  for (std::filesystem::recursive_directory_iterator it(settings_.backing, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code ignored;
    if (it->symlink_status(ignored).type() != std::filesystem::file_type::regular) continue;
    const std::uintmax_t size = it->file_size(ignored);
    if (!ignored) units += Units(size);
  }
  return units;
}

void Card::Resized(std::uint64_t from, std::uint64_t to) noexcept
{
  // Amounts to used_ - Units(from) + Units(to), never below 0. For example, 10 - 4 + 1 = 7, and
  // with used_ 3, from 20 units and to 0 the result is 0.
  used_ = used_ + Units(to) - std::min(Units(from), used_ + Units(to));
}

std::uint64_t Card::RegularSize(int folder, const char* name) noexcept
{
  struct stat st;
  // 0 for a name that is missing or not a regular file, so Resized then changes nothing.
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

int Card::CreateRefused() noexcept
{
  // Refuses only a lasting fault: when failOnce is set, creates always go through.
  return settings_.failAfter && !settings_.failOnce && written_ >= *settings_.failAfter ? Fail() : 0;
}

int Card::Fail() noexcept
{
  // In the errno mode each call returns the same errno. In the vanish mode the unmount and the end
  // of the session loop happen only once, and every later caller gets EIO.
  if (!settings_.vanish) return settings_.failErrno;
  if (!vanished_) {
    vanished_ = true;
    Unmount();
    fuse_session_exit(session_);
  }
  return EIO;
}

void Card::Unmount() noexcept
{
  // Lazily, before the failed request is answered: whatever the program
  // does after seeing the failure finds the bare folder.
  const char* mountPoint = settings_.mountPoint.c_str();
  // As root the card detaches its own mount. Otherwise the setuid helper is asked for the same
  // lazy unmount.
  if (::geteuid() == 0) {
    if (::umount2(mountPoint, MNT_DETACH) != 0)
      std::fprintf(stderr, "velmora-faultcard: cannot unmount: %s\n", std::strerror(errno));
    return;
  }
  // These are writable arrays because posix_spawnp takes char* arguments. -u unmounts, -q keeps
  // the helper quiet, -z makes the unmount lazy, and -- ends the options.
  char program[] = "fusermount3";
  char unmount[] = "-uqz";
  char end[] = "--";
  char* arguments[] = {program, unmount, end, const_cast<char*>(mountPoint), nullptr};
  pid_t child = 0;
  int status = 0;
  if (::posix_spawnp(&child, program, nullptr, nullptr, arguments, environ) != 0 ||
      ::waitpid(child, &status, 0) != child || status != 0)
    std::fprintf(stderr, "velmora-faultcard: fusermount3 cannot unmount the card\n");
}

// With a rate of 1000000 and a request of 131072 bytes, next moves 0.131 s on. The request after
// it then sleeps until that point.
void Card::Throttle(std::uint64_t bytes, std::uint64_t rate, std::chrono::steady_clock::time_point& next)
{
  if (rate == 0) return;
  // Each transfer starts no sooner than the bytes before it allow, so what
  // has passed by any moment is at most the rate's worth plus one request.
  const auto now = std::chrono::steady_clock::now();
  // A deadline in the past is moved up to now, so idle time builds up no credit for a burst later.
  if (next < now) next = now;
  std::this_thread::sleep_until(next);
  next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(static_cast<double>(bytes) / static_cast<double>(rate)));
}

void Card::Lookup(fuse_req_t req, fuse_ino_t parent, const char* name)
{
  fuse_entry_param entry;
  if (const int error = Entry(parent, name, &entry)) {
    fuse_reply_err(req, error);
    return;
  }
  fuse_reply_entry(req, &entry);
}

void Card::Getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*)
{
  struct stat st;
  if (::fstatat(NodeOf(ino).fd, "", &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
    fuse_reply_err(req, errno);
    return;
  }
  Shape(&st);
  // A timeout of 0 means the kernel asks again each time, so changes made in the backing folder
  // show at once.
  fuse_reply_attr(req, &st, 0);
}

// Applies mode, owner, size and times in that order and stops at the first failure, answering with
// its errno. On success it answers with attributes read afresh.
void Card::Setattr(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int set, fuse_file_info* fi)
{
  const Node& node = NodeOf(ino);
  const std::string path = PathOf(node);
  int result = 0;
  if (set & FUSE_SET_ATTR_MODE)
    result = fi != nullptr ? ::fchmod(Descriptor(fi), attr->st_mode) : ::chmod(path.c_str(), attr->st_mode);
  if (result == 0 && (set & (FUSE_SET_ATTR_UID | FUSE_SET_ATTR_GID))) {
    const uid_t uid = (set & FUSE_SET_ATTR_UID) ? attr->st_uid : static_cast<uid_t>(-1);
    const gid_t gid = (set & FUSE_SET_ATTR_GID) ? attr->st_gid : static_cast<gid_t>(-1);
    result = ::fchownat(node.fd, "", uid, gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
  }
  if (result == 0 && (set & FUSE_SET_ATTR_SIZE)) {
    struct stat before;
    // The size before truncating, so that Resized frees or adds the units the change makes.
    result = ::fstatat(node.fd, "", &before, AT_EMPTY_PATH);
    if (result == 0)
      result = fi != nullptr ? ::ftruncate(Descriptor(fi), attr->st_size) : ::truncate(path.c_str(), attr->st_size);
    if (result == 0) Resized(static_cast<std::uint64_t>(before.st_size), static_cast<std::uint64_t>(attr->st_size));
  }
  if (result == 0 && (set & (FUSE_SET_ATTR_ATIME | FUSE_SET_ATTR_MTIME))) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    if (set & FUSE_SET_ATTR_ATIME_NOW)
      times[0].tv_nsec = UTIME_NOW;
    else if (set & FUSE_SET_ATTR_ATIME)
      times[0] = attr->st_atim;
    if (set & FUSE_SET_ATTR_MTIME_NOW)
      times[1].tv_nsec = UTIME_NOW;
    else if (set & FUSE_SET_ATTR_MTIME)
      times[1] = attr->st_mtim;
    // A link's own times cannot be set through its descriptor; a card
    // keeps none for links anyway.
    struct stat st;
    // For a symlink, result stays 0, so setting its times succeeds without changing anything.
    if (::fstatat(node.fd, "", &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode))
      result = fi != nullptr ? ::futimens(Descriptor(fi), times) : ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  if (result != 0) {
    fuse_reply_err(req, errno);
    return;
  }
  Getattr(req, ino, fi);
}

void Card::Readlink(fuse_req_t req, fuse_ino_t ino)
{
  // One byte more than readlinkat may fill, for the terminating null.
  char target[PATH_MAX + 1];
  const ssize_t length = ::readlinkat(NodeOf(ino).fd, "", target, PATH_MAX);
  if (length < 0) {
    fuse_reply_err(req, errno);
    return;
  }
  target[length] = '\0';
  fuse_reply_readlink(req, target);
}

void Card::Mkdir(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode)
{
  fuse_entry_param entry;
  // The refusal comes first, so nothing is made once the fault holds. Entry then gives the kernel
  // the lookup it expects for the new name.
  int error = CreateRefused();
  if (error == 0) error = ErrnoOf(::mkdirat(NodeOf(parent).fd, name, mode));
  if (error == 0) error = Entry(parent, name, &entry);
  if (error != 0) {
    fuse_reply_err(req, error);
    return;
  }
  fuse_reply_entry(req, &entry);
}

void Card::Symlink(fuse_req_t req, const char* target, fuse_ino_t parent, const char* name)
{
  fuse_entry_param entry;
  int error = CreateRefused();
  // Same order as Mkdir. Links count no units, so only the fault can refuse one.
  if (error == 0) error = ErrnoOf(::symlinkat(target, NodeOf(parent).fd, name));
  if (error == 0) error = Entry(parent, name, &entry);
  if (error != 0) {
    fuse_reply_err(req, error);
    return;
  }
  fuse_reply_entry(req, &entry);
}

void Card::Unlink(fuse_req_t req, fuse_ino_t parent, const char* name)
{
  const int folder = NodeOf(parent).fd;
  // The size is read before the name goes; afterwards there is nothing left to read it from.
  const std::uint64_t size = RegularSize(folder, name);
  const int error = ErrnoOf(::unlinkat(folder, name, 0));
  if (error == 0) Resized(size, 0);
  fuse_reply_err(req, error);
}

void Card::Rmdir(fuse_req_t req, fuse_ino_t parent, const char* name)
{
  // Folders count no units, so nothing is freed.
  fuse_reply_err(req, ErrnoOf(::unlinkat(NodeOf(parent).fd, name, AT_REMOVEDIR)));
}

void Card::Rename(fuse_req_t req, fuse_ino_t parent, const char* name, fuse_ino_t newParent, const char* newName,
                  unsigned int flags)
{
  // The delay comes before the rename, so during it the file still has its old name.
  if (settings_.renameDelay != 0) std::this_thread::sleep_for(std::chrono::milliseconds(settings_.renameDelay));
  const int to = NodeOf(newParent).fd;
  // A replaced regular file frees its units. RENAME_EXCHANGE keeps both files, so nothing is
  // freed.
  const std::uint64_t replaced = (flags & RENAME_EXCHANGE) != 0 ? 0 : RegularSize(to, newName);
  const int error = ErrnoOf(::renameat2(NodeOf(parent).fd, name, to, newName, flags));
  if (error == 0) Resized(replaced, 0);
  fuse_reply_err(req, error);
}

void Card::Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
  const Node& node = NodeOf(ino);
  const std::string path = PathOf(node);
  struct stat before {};
  // before stays zeroed when the open does not truncate, so the S_ISREG test below fails and
  // nothing is freed.
  if ((fi->flags & O_TRUNC) != 0) ::fstatat(node.fd, "", &before, AT_EMPTY_PATH);
  const int fd = OpenWith(fi->flags, writeback_, [&](int flags) { return ::open(path.c_str(), flags); });
  if (fd < 0) {
    fuse_reply_err(req, errno);
    return;
  }
  if (S_ISREG(before.st_mode)) Resized(static_cast<std::uint64_t>(before.st_size), 0);
  fi->fh = static_cast<std::uint64_t>(fd);
  fi->direct_io = settings_.directIo;
  // A counterfeit card keeps what it was given in the page cache from one
  // open to the next, as a card's own file system does: only a read from
  // the card itself shows what the card lost.
  fi->keep_cache = settings_.counterfeitAfter.has_value();
  // The answer carries fh, direct_io and keep_cache back to the kernel.
  fuse_reply_open(req, fi);
}

void Card::Create(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, fuse_file_info* fi)
{
  if (const int refused = CreateRefused()) {
    fuse_reply_err(req, refused);
    return;
  }
  const int folder = NodeOf(parent).fd;
  // Read before the open that truncates it; a new file gives 0.
  const std::uint64_t truncated = (fi->flags & O_TRUNC) != 0 ? RegularSize(folder, name) : 0;
  const int fd =
      OpenWith(fi->flags | O_CREAT, writeback_, [&](int flags) { return ::openat(folder, name, flags, mode); });
  fuse_entry_param entry;
  // The file is opened first and entered second. If Entry fails, the descriptor is closed so that
  // nothing leaks.
  const int error = fd < 0 ? errno : Entry(parent, name, &entry);
  if (error != 0) {
    if (fd >= 0) ::close(fd);
    fuse_reply_err(req, error);
    return;
  }
  Resized(truncated, 0);
  fi->fh = static_cast<std::uint64_t>(fd);
  fi->direct_io = settings_.directIo;
  // A counterfeit card keeps what it was given in the page cache from one
  // open to the next, as a card's own file system does: only a read from
  // the card itself shows what the card lost.
  fi->keep_cache = settings_.counterfeitAfter.has_value();
  fuse_reply_create(req, &entry, fi);
}

void Card::Read(fuse_req_t req, std::size_t size, off_t offset, fuse_file_info* fi)
{
  // The pread loop fills the buffer up to size, retries on EINTR and stops early at end of file.
  std::vector<char> buffer(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(Descriptor(fi), buffer.data() + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      fuse_reply_err(req, errno);
      return;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  // Only the bytes actually read count against the read rate.
  Throttle(done, settings_.readRate, nextRead_);
  fuse_reply_buf(req, buffer.data(), done);
}

void Card::Write(fuse_req_t req, const char* buffer, std::size_t size, off_t offset, fuse_file_info* fi)
{
  // Once vanished, every write fails with EIO until the session loop ends.
  if (vanished_) {
    fuse_reply_err(req, EIO);
    return;
  }
  // Up to the fault the bytes land; the request that goes beyond it fails.
  std::size_t take = size;
  // With failAfter 100 and written_ 90, a request of 30 bytes takes 10. With written_ 120, 100 -
  // min(120, 100) = 0 bytes are taken. After a failOnce fault the whole request is taken.
  if (settings_.failAfter && !failedOnce_)
    take = std::min<std::uint64_t>(size, *settings_.failAfter - std::min(written_, *settings_.failAfter));
  struct stat st;
  if (::fstat(Descriptor(fi), &st) != 0) {
    fuse_reply_err(req, errno);
    return;
  }
  const auto before = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t after = std::max(before, static_cast<std::uint64_t>(offset) + take);
  // With capacity 1 GiB and unit 32768, the limit is 32768 units. A write fails with ENOSPC,
  // before any byte is written, when the growth would pass that limit.
  if (used_ + Units(after) - Units(before) > settings_.capacity / settings_.unit) {
    fuse_reply_err(req, ENOSPC);
    return;
  }
  // A request that takes nothing does not wait.
  if (take > 0) Throttle(take, settings_.rate, nextWrite_);
  // A counterfeit card keeps what fits its real size and drops the rest.
  std::size_t keep = take;
  // With counterfeitAfter 100, written_ 90 and take 30, only 10 bytes reach the backing file.
  if (settings_.counterfeitAfter)
    keep = std::min<std::uint64_t>(take, *settings_.counterfeitAfter - std::min(written_, *settings_.counterfeitAfter));
  std::size_t done = 0;
  while (done < keep) {
    const ssize_t put = ::pwrite(Descriptor(fi), buffer + done, keep - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      fuse_reply_err(req, errno);
      return;
    }
    done += static_cast<std::size_t>(put);
  }
  // Growing the file to after makes the dropped tail read back as zeros. A dropped write within
  // the old size leaves the old bytes in place.
  if (keep < take && after > before && ::ftruncate(Descriptor(fi), static_cast<off_t>(after)) != 0) {
    fuse_reply_err(req, errno);
    return;
  }
  // The whole taken length is reported as written, and it counts toward both thresholds even where
  // the counterfeit card dropped it.
  done = take;
  written_ += done;
  Resized(before, after);
  // failedOnce_ is set before Fail, so every later write is taken whole.
  if (take < size && settings_.failOnce) failedOnce_ = true;
  if (take < size)
    fuse_reply_err(req, Fail());
  else
    fuse_reply_write(req, done);
}

void Card::Statfs(fuse_req_t req)
{
  // Counted afresh, so that files put into the backing folder count too.
  used_ = UnitsInUse();
  // With capacity 1 GiB, unit 32768 and 100 units used, blocks is 32768 and available is 32668. A
  // backing folder holding more than the capacity gives 0 and does not wrap.
  const std::uint64_t blocks = settings_.capacity / settings_.unit;
  const std::uint64_t available = blocks - std::min(used_, blocks);
  struct statvfs st {};
  st.f_bsize = settings_.unit;
  st.f_frsize = settings_.unit;
  st.f_blocks = blocks;
  st.f_bfree = available;
  st.f_bavail = available;
  // The file counts mirror the block counts.
  st.f_files = blocks;
  st.f_ffree = available;
  st.f_favail = available;
  st.f_namemax = 255;
  fuse_reply_statfs(req, &st);
}

void Card::Opendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
  // A readable descriptor of the folder, reopened from the O_PATH one. Once fdopendir succeeds,
  // the DIR owns it.
  const int fd = ::openat(NodeOf(ino).fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    fuse_reply_err(req, error);
    return;
  }
  auto folder = std::make_unique<Folder>(dir);
  fi->fh = reinterpret_cast<std::uint64_t>(folder.get());
  // folders_ owns the Folder, and fh holds its address until Releasedir erases it.
  folders_.emplace(folder.get(), std::move(folder));
  fuse_reply_open(req, fi);
}

void Card::Releasedir(fuse_req_t req, fuse_file_info* fi)
{
  folders_.erase(reinterpret_cast<const Folder*>(fi->fh));
  fuse_reply_err(req, 0);
}

void Card::Readdir(fuse_req_t req, std::size_t size, off_t offset, fuse_file_info* fi)
{
  Folder& folder = *reinterpret_cast<Folder*>(fi->fh);
  // When the kernel asks for an offset other than the one this Folder stopped at, it seeks there
  // and drops the pending entry.
  if (offset != folder.offset) {
    ::seekdir(folder.dir, offset);
    folder.pending = nullptr;
    folder.offset = offset;
  }
  std::vector<char> buffer(size);
  std::size_t used = 0;
  for (;;) {
    if (folder.pending == nullptr) {
      errno = 0;
      folder.pending = ::readdir(folder.dir);
      if (folder.pending == nullptr) {
        // A read error is reported only when nothing has been gathered yet; otherwise the entries
        // already gathered are sent.
        if (errno != 0 && used == 0) {
          fuse_reply_err(req, errno);
          return;
        }
        break;
      }
    }
    struct stat st {};
    st.st_ino = folder.pending->d_ino;
    st.st_mode = DTTOIF(folder.pending->d_type);
    // The position after this entry is handed to the kernel as the offset to resume from.
    const off_t next = ::telldir(folder.dir);
    const std::size_t entry =
        fuse_add_direntry(req, buffer.data() + used, size - used, folder.pending->d_name, &st, next);
    // What does not fit waits for the next call.
    if (entry > size - used) break;
    // fuse_add_direntry returns the size it needs even when the entry does not fit, and then adds
    // nothing. That is why the check above compares it with the space left before counting it.
    used += entry;
    folder.pending = nullptr;
    folder.offset = next;
  }
  fuse_reply_buf(req, buffer.data(), used);
}

}  // namespace faultcard
