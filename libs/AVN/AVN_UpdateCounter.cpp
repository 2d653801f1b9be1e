#include "AVN_UpdateCounter.h"

#include <algorithm>

#include "GLO_Text.h"
#include "WIN_ResourceString.h"

namespace avn {

void UpdateCounter_t::Next()
{
  // Loaded once: the language cannot change while the program runs.
  static const win::ResourceString_t text(11806, GLO_HERE);
  ++Count;
  // A set of thousands of charts is counted about a hundred times over, not
  // once per file: each showing waits for the dialog's thread.
  const std::uint32_t step = std::max<std::uint32_t>(1, Total / ShownSteps);
  if (Count != 1 && Count != Total && Count % step != 0) return;
  dialog_.SetItemText(ControlId, text.Format({glo::GLO_Decimal(Count), glo::GLO_Decimal(Total)}, GLO_HERE));
}

}  // namespace avn
