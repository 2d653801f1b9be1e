#pragma once
// What tells a running transfer's record from one whose run is gone: each
// run holds a lock on a file of its own, named after its record, in the
// store's folder. The system lets go of it when the run ends in any way,
// killed or with the station's power.

#include <string>

#include "GLO_NonCopyable.h"
#include "WIN_Handle.h"

namespace his {

class RunLock_t : public glo::NonCopyable_t {
 public:
  // Takes the lock of the record uuid, in folder (made where missing).
  // Raises HistoryError_t.
  RunLock_t(const std::string& folder, const std::string& uuid);
  // Lets go of the lock and removes its file.
  ~RunLock_t();

 private:
  std::string path_;
  win::Handle_t file_;
};

// Whether a run still holds the lock of the record uuid in folder.
bool HIS_RunHeld(const std::string& folder, const std::string& uuid);
// Removes the lock file of a run that is gone; nothing when there is none.
void HIS_ForgetRun(const std::string& folder, const std::string& uuid) noexcept;

}  // namespace his
