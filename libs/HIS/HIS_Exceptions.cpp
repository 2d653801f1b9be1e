/*
 * Makes a history error whose message is the UTF-8 reason widened, with sub-id "history" and the
 * code kept.
 */
#include "HIS_Exceptions.h"

#include "GLO_Text.h"

namespace his {

HistoryError_t::HistoryError_t(const char* file, unsigned line, const std::string& reason, int code)
    : glo::Exception_t(file, line, glo::GLO_ToWide(reason, glo::CodePageUtf8), "history"), code_(code)
{
}

}  // namespace his
