#pragma once
// What the volume that holds a folder makes of the names of its files: a
// card's FAT or exFAT file system takes "map.chr" and "MAP.chr" for one
// file, and has names it cannot hold at all.

#include <string>

namespace win {

// How a volume treats the names of its files.
struct NameRules_t {
  bool foldsCase = false;       // names that differ only in case are one file
  bool fatNames = false;        // FAT-like: no  " * / : < > ? \ |  nor control characters, no trailing dot or space,
                                // at most 255 UTF-16 units
  bool shortNamesOnly = false;  // msdos: 8.3 names only
};

// Asks the volume that holds the folder (given as a path): its type from the
// live mount table entry of the mount that holds it (the folder's device, and
// of its mounts the longest mount point above the folder's canonical path);
// for "fuseblk" the type libblkid finds on the source device, for
// "fuse.NAME" the NAME. vfat, fat, msdos, exfat, ntfs, ntfs3 (and FUSE types
// containing "fat", "exfat", "ntfs") fold case and have FAT names, msdos
// also short names only; an ext4 (or f2fs, tmpfs) folder with the kernel's
// case-folding flag (FS_CASEFOLD_FL) folds case. Unknown: nothing folds.
// Never raises: a question the system cannot answer gives the defaults.
NameRules_t WIN_VolumeNameRules(const std::u16string& folder);

}  // namespace win
