#pragma once
// A card that cannot be written because it is not there to be written.

#include <string>

#include "GLO_Exception.h"

namespace win {

// A card that cannot be written because the reader holds none, or the card
// in it can be neither found mounted nor mounted. The message says which,
// in the application's language.
class CardNotReady_t : public glo::Exception_t {
 public:
  CardNotReady_t(const char* file, unsigned line, std::u16string message)
      : glo::Exception_t(file, line, std::move(message), {})
  {
  }
};

}  // namespace win
