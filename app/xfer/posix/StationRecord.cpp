/*
 * Fills a history record with the host name, the user who ran the program and the version text,
 * all as UTF-8; a field whose lookup fails keeps its default.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "CardRecorder.h"
#include "GLO_Text.h"
#include "WIN_VersionInfo.h"

namespace vm {

his::Record_t VM_StationRecord()
{
  his::Record_t record;
  char host[256] = {};
  // One byte less than the zeroed buffer is passed, so a cut-short name still ends in a zero.
  if (::gethostname(host, sizeof host - 1) == 0) record.station = his::HIS_Utf8(host);
  // Who ran it: under sudo, the user who asked.
  const char* asked = ::geteuid() == 0 ? std::getenv("SUDO_USER") : nullptr;
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (asked != nullptr && asked[0] != '\0') {
    record.user = his::HIS_Utf8(asked);
  } else if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    record.user = his::HIS_Utf8(found->pw_name);
  }
  record.programVersion = his::HIS_Utf8(glo::GLO_FileNameToNarrow(win::VersionInfo_t::Get().VersionText()));
  return record;
}

}  // namespace vm
