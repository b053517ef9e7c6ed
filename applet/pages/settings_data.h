// What the pages of the settings applet share while it is loaded: the user's two stores and
// the reference tables. Edits stay here, in memory, until the sheet's OK writes them.
#pragma once

#include "core/records.h"
#include "core/stores.h"

namespace zorvex::applet {

struct SettingsData {
  ProfileStore profiles;
  CardSettingsStore cardSettings;
  ReferenceTables tables;
};

// The module's one instance.
SettingsData& TheSettingsData();
// Drops everything held (a test's fresh start; the module's unload).
void ResetSettingsData();

}  // namespace zorvex::applet
