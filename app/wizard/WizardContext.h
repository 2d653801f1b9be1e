#pragma once
// What the wizard's pages are built from: the run mode and what start-up
// read for it, where the card readers come from and how a card is mounted
// and unmounted.

#include <string>

#include "AVN_AviationDatabase.h"
#include "GLO_Optional.h"
#include "RDR_DismountVolume.h"
#include "RunMode.h"

namespace vm {

struct WizardContext_t {
  RunMode_t runMode = RunModeUpdateFile;
  // The loaded update file in run mode 0, null in run modes 1 and 2; it
  // outlives the wizard.
  const avn::VlmsDatabase_t* updateFile = nullptr;
  glo::Optional_t<std::u16string> batchScriptPath;
  // The file the program was started with: the configuration file that run
  // modes 1 and 2 copy to the card.
  std::u16string filePath;
  // Where the readers are read from, and how a card is mounted and
  // unmounted.
  rdr::ReaderSources_t dismountSources;
};

}  // namespace vm
