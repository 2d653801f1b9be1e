#pragma once
// How the file modules reach a system path: through the confined folder
// that holds it (WIN_ConfinedFolder.h), or as the path names it.

#include <memory>
#include <string>

#include "WIN_Handle.h"

namespace win {

// Opens the path as open(2) does; -1 with errno set on failure. Below a
// confined folder, no link is followed and no mount crossed (ELOOP, EXDEV).
int WIN_OpenPath(const std::string& path, int flags, unsigned mode = 0) noexcept;

// The folder that holds the path's last component, and that component, for
// the system's *at calls.
struct PathAt_t {
  std::shared_ptr<const Handle_t> held;  // the folder below a confined one, kept open while used
  int folder = -1;
  std::string name;
};

// False with errno set when the folder cannot be reached. Below a confined
// folder, each folder is reached (beneath it, no link, no other volume)
// once per confinement and then held open: what is done in it later is
// done in that folder, even if its path is changed meanwhile.
bool WIN_PathAt(const std::string& path, PathAt_t& at) noexcept;

// The program removed or moved the folder at the path: the folders held
// for it and below it are reached again from their paths.
void WIN_ForgetFolders(const std::string& path) noexcept;

}  // namespace win

namespace win {

// Opens the path below the folder by walking it one component at a time,
// refusing links and other volumes: what the kernel's own resolution
// (openat2) does, for kernels without it.
int WIN_OpenBeneathByWalk(int folder, const std::string& relative, int flags, unsigned mode) noexcept;

}  // namespace win
