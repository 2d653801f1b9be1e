#pragma once
// What the card history raises: a store that cannot be opened, read or
// written. Its message is the reason, as the system or the database tells
// it; the caller says whose record it was.

#include <string>

#include "GLO_Exception.h"

namespace his {

class HistoryError_t : public glo::Exception_t {
 public:
  HistoryError_t(const char* file, unsigned line, const std::string& reason, int code = 0);
  // The database's result code; 0 when the system's call failed.
  int Code() const noexcept { return code_; }

 private:
  int code_;
};

}  // namespace his
