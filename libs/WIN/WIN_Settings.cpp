/*
 * Builds the process-wide settings from the settings key and derives the answers callers ask of
 * them, each of which decides for itself what a missing value means.
 */
#include "WIN_Settings.h"

namespace win {

Settings_t::Settings_t(const RegKey_t& settingsKey)
    : useLocalTime_(settingsKey, u"UseLocalTime", true),
      userUtcOffset_(settingsKey, u"UserUtcOffset", glo::TimeSpan_t()),
      showDebug_(settingsKey, u"ShowDebug", {}),
      showUsbDebug_(settingsKey, u"ShowUsbDebug", {}),
      readBackCards_(settingsKey, u"ReadBackCards", {}),
      sharedHistory_(settingsKey, u"SharedHistory", {})
{
}

std::u16string Settings_t::SharedHistory() const
{
  const auto& value = sharedHistory_.Value();
  return value ? value.Get() : std::u16string();
}

bool Settings_t::ReadBackOn() const
{
  // A missing value counts as on: only a stored false turns read-back off.
  return !readBackCards_.Value() || readBackCards_.Value().Get();
}

bool Settings_t::DebugTraceOn() const
{
  // Here a missing value counts as off, the reverse of ReadBackOn.
  return showDebug_.Value() && showDebug_.Value().Get();
}

const Settings_t& WIN_GetSettings()
{
  // A function-local static, built on the first call only and thread-safely.
  static const Settings_t settings(WIN_SettingsKey());
  return settings;
}

ConstRegValue_t<std::u16string> WIN_ErrorReporterInstallDir()
{
  const RegKey_t key(WIN_LocalMachineMakerKey(), u"ErrorReporter", RegKey_t::KeyReader_t());
  return ConstRegValue_t<std::u16string>(key, u"InstallDir", {});
}

}  // namespace win
