/*
 * Reads mount tables in the mountinfo format into MountEntry_t values through libmount, either
 * from a file or from text held in memory. Both paths end in Parse, which keeps each entry's
 * device number, mount point, file system type, source, root and mount id. Separately,
 * WIN_DecodeLabelLink turns the \xHH escapes of a label link's name back into bytes.
 */
#include "WIN_MountTable.h"

#include <fcntl.h>
#include <libmount/libmount.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "WIN_Error.h"
#include "WIN_FileSystem.h"
#include "WIN_Handle.h"

namespace win {
namespace {

// Returns -1 for any character that is not a hex digit, which the decoder uses to reject an
// escape.
int HexValue(char c) noexcept
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct TableFree_t {
  void operator()(libmnt_table* table) const noexcept { mnt_unref_table(table); }
};
struct IterFree_t {
  void operator()(libmnt_iter* iter) const noexcept { mnt_free_iter(iter); }
};
struct StreamClose_t {
  void operator()(std::FILE* stream) const noexcept { std::fclose(stream); }
};
using Stream_t = std::unique_ptr<std::FILE, StreamClose_t>;

std::string Text(const char* text)
{
  return text != nullptr ? text : "";
}

// The volumes of a mount table in the format of /proc/self/mountinfo. A
// line that libmount cannot read is skipped, and so is one whose mount
// point is no absolute path: one odd line must not hide every drive.
std::vector<MountEntry_t> Parse(std::FILE* stream)
{
  std::vector<MountEntry_t> entries;
  const std::unique_ptr<libmnt_table, TableFree_t> table(mnt_new_table());
  if (table == nullptr) throw Error_t(GLO_HERE, ENOMEM);
  // Returning 1 from the error callback makes libmount skip the bad line instead of failing the
  // whole parse.
  mnt_table_set_parser_errcb(table.get(), [](libmnt_table*, const char*, int) { return 1; });
  // libmount reports failure as a negative errno, which is negated for Error_t.
  if (const int failed = mnt_table_parse_stream(table.get(), stream, "mountinfo"); failed < 0)
    throw Error_t(GLO_HERE, static_cast<std::uint32_t>(-failed));
  const std::unique_ptr<libmnt_iter, IterFree_t> iter(mnt_new_iter(MNT_ITER_FORWARD));
  if (iter == nullptr) throw Error_t(GLO_HERE, ENOMEM);
  libmnt_fs* volume = nullptr;
  while (mnt_table_next_fs(table.get(), iter.get(), &volume) == 0) {
    const std::string mountPoint = Text(mnt_fs_get_target(volume));
    if (mountPoint.empty() || mountPoint.front() != '/') continue;
    entries.push_back({static_cast<std::uint64_t>(mnt_fs_get_devno(volume)), mountPoint,
                       Text(mnt_fs_get_fstype(volume)), Text(mnt_fs_get_source(volume)),
                       mnt_fs_get_root(volume) != nullptr ? mnt_fs_get_root(volume) : "/",
                       static_cast<std::uint64_t>(mnt_fs_get_id(volume))});
  }
  return entries;
}

}  // namespace

std::vector<MountEntry_t> WIN_ParseMountTable(std::string_view text)
{
  // fmemopen wants a buffer even for an empty text.
  std::string buffer(text);
  // Empty text becomes "\n", one byte long.
  buffer.push_back('\n');
  const Stream_t stream(::fmemopen(buffer.data(), buffer.size(), "r"));
  if (stream == nullptr) throw Error_t(GLO_HERE);
  return Parse(stream.get());
}

std::string WIN_DecodeLabelLink(std::string_view name)
{
  std::string text;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Both digits must be present and valid: "My\x20Card" gives "My Card", while a "\x4" at the
    // end or a "\xZZ" is copied as it stands.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && HexValue(name[i + 2]) >= 0 &&
        HexValue(name[i + 3]) >= 0) {
      // The first digit is the high nibble: "\x41" gives 4 << 4 | 1, which is 0x41.
      text += static_cast<char>(HexValue(name[i + 2]) << 4 | HexValue(name[i + 3]));
      i += 3;
    } else {
      text += name[i];
    }
  }
  return text;
}

std::vector<MountEntry_t> WIN_ReadMountTable(const std::u16string& path)
{
  Handle_t file(::open(WIN_SystemPath(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsValid()) throw FileError_t(GLO_HERE, path);
  // When fdopen fails, the handle still owns the descriptor.
  const Stream_t stream(::fdopen(file.Get(), "r"));
  if (stream == nullptr) throw FileError_t(GLO_HERE, path);
  // The stream owns the descriptor now.
  file.Release();
  return Parse(stream.get());
}

}  // namespace win
