/*
 * Keeps the module's one SettingsData in a holder created on first use.
 */
#include "applet/pages/settings_data.h"

#include <memory>

namespace zorvex::applet {

namespace {
std::unique_ptr<SettingsData>& Holder() {
  static std::unique_ptr<SettingsData> data = std::make_unique<SettingsData>();
  return data;
}
}  // namespace

SettingsData& TheSettingsData() { return *Holder(); }

// References taken earlier from TheSettingsData then point at the destroyed instance.
void ResetSettingsData() { Holder() = std::make_unique<SettingsData>(); }

}  // namespace zorvex::applet
