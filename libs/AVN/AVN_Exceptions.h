#pragma once
// Failures of an update that the user is told about in the system's own
// words.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "GLO_Exception.h"

namespace avn {

// A block of databases that is damaged: wrong header, a truncated record or
// a database that fails its checksum. Carries only where it was found.
class BadRegionFile_t : public glo::Exception_t {
 public:
  BadRegionFile_t(const char* file, unsigned line) : glo::Exception_t(file, line, {}, {}) {}
};

// A partial chart update that does not fit the charts on the card; the
// message is the text the user is shown.
class BadPartialTpcUpdateFile_t : public glo::Exception_t {
 public:
  BadPartialTpcUpdateFile_t(const char* file, unsigned line, std::u16string message)
      : glo::Exception_t(file, line, std::move(message), {})
  {
  }
};

// A card, or a file beside the update, that the transfer refuses before it
// changes anything on the card; the message is the text the user is shown.
class CardRefused_t : public glo::Exception_t {
 public:
  CardRefused_t(const char* file, unsigned line, std::u16string message)
      : glo::Exception_t(file, line, std::move(message), {})
  {
  }
};

// An update that no card can take as it is: two databases for one card
// file, or nothing for a card at all. The message is the text the user is
// shown.
class UpdateRefused_t : public glo::Exception_t {
 public:
  UpdateRefused_t(const char* file, unsigned line, std::u16string message)
      : glo::Exception_t(file, line, std::move(message), {})
  {
  }
};

// A card read back after it was written that does not hold what was
// written to it: damaged, pulled out or counterfeit. The message is the
// text the user is shown.
class CardReadBackFailed_t : public glo::Exception_t {
 public:
  CardReadBackFailed_t(const char* file, unsigned line, std::u16string message)
      : glo::Exception_t(file, line, std::move(message), {})
  {
  }
};

// The user answered No to what the transfer asked before it changed the
// card: the transfer ends with nothing changed and nothing more to tell.
class TransferDeclined_t : public glo::Exception_t {
 public:
  TransferDeclined_t(const char* file, unsigned line) : glo::Exception_t(file, line, {}, {}) {}
};

// The script that prepares a configuration card failed, or could not be
// run. It carries how it ended (its exit code, "3", or the signal that
// ended it, "SIGKILL"; empty when it did not run) and the last lines it
// wrote on its output and on its errors (bytes as written, without line
// ends, oldest first; none when it did not run), for a message that shows
// them.
class BatchFileFailure_t : public glo::Exception_t {
 public:
  BatchFileFailure_t(const char* file, unsigned line, std::string exitStatus = {},
                     std::vector<std::string> lastOutput = {}, std::vector<std::string> lastErrors = {})
      : glo::Exception_t(file, line, {}, {}),
        exitStatus_(std::move(exitStatus)),
        lastOutput_(std::move(lastOutput)),
        lastErrors_(std::move(lastErrors))
  {
  }

  const std::string& ExitStatus() const noexcept { return exitStatus_; }
  const std::vector<std::string>& LastOutput() const noexcept { return lastOutput_; }
  const std::vector<std::string>& LastErrors() const noexcept { return lastErrors_; }

 private:
  std::string exitStatus_;
  std::vector<std::string> lastOutput_;
  std::vector<std::string> lastErrors_;
};

// The update file is no longer the one loaded: replaced by another, or
// written since. Its contents may be sound; they are not those checked.
class UpdateFileChanged_t : public glo::Exception_t {
 public:
  UpdateFileChanged_t(const char* file, unsigned line) : glo::Exception_t(file, line, {}, {}) {}
};

// The update file could not be opened or read any more: moved, deleted or
// on a card taken away since it was loaded. Its contents may be sound.
class UpdateFileUnreadable_t : public glo::Exception_t {
 public:
  UpdateFileUnreadable_t(const char* file, unsigned line, std::u16string path)
      : glo::Exception_t(file, line, {}, {}), path_(std::move(path))
  {
  }

  const std::u16string& Path() const noexcept { return path_; }

 private:
  std::u16string path_;
};

// Too little free space for the bytes to be written.
class InsufficientFreeSpace_t : public glo::Exception_t {
 public:
  std::uint64_t Needed() const noexcept { return needed_; }
  std::uint64_t Available() const noexcept { return available_; }

 protected:
  InsufficientFreeSpace_t(const char* file, unsigned line, std::uint64_t needed, std::uint64_t available)
      : glo::Exception_t(file, line, {}, {}), needed_(needed), available_(available)
  {
  }

 private:
  std::uint64_t needed_;
  std::uint64_t available_;
};

// The card cannot hold the update.
class InsufficientCardFreeSpace_t : public InsufficientFreeSpace_t {
 public:
  InsufficientCardFreeSpace_t(const char* file, unsigned line, std::uint64_t needed, std::uint64_t available)
      : InsufficientFreeSpace_t(file, line, needed, available)
  {
  }
};

// The computer's drive cannot hold the temporary copy of the block of
// databases.
class InsufficientDriveFreeSpace_t : public InsufficientFreeSpace_t {
 public:
  InsufficientDriveFreeSpace_t(const char* file, unsigned line, std::uint64_t needed, std::uint64_t available)
      : InsufficientFreeSpace_t(file, line, needed, available)
  {
  }
};

}  // namespace avn
