#pragma once
// A folder below /run/velmora/ that this run made to mount a card on. It
// is locked (flock) for as long as the run has it, so that another run
// clearing away the folders of killed runs never takes a live run's
// folder, not even between its making and its mount.

#include <memory>
#include <string>

#include "GLO_NonCopyable.h"
#include "WIN_Handle.h"

namespace rdr {

class MountFolder_t : public glo::NonCopyable_t {
 public:
  // Where the folders are made.
  static constexpr const char* Parent = "/run/velmora";

  // Clears away the empty folders of runs that are gone, then makes a new
  // folder named after the device ("sdb1-XXXXXX") and locks it. Raises
  // win::Error_t with the errno when the folder cannot be made.
  explicit MountFolder_t(const std::string& deviceName);
  // Removes the folder, unless something is still mounted on it or it is
  // no longer the folder made; never throws.
  ~MountFolder_t();

  const std::string& Path() const noexcept { return path_; }

 private:
  std::string path_;
  win::Handle_t lock_;  // the folder itself, open and locked
};

}  // namespace rdr
