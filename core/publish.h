// Publishing the settings: what the settings applet's OK does (and "zorvex-data publish").
//
// In this order: save the profiles; save the card settings when there are any; then, only when
// both are saved, write in one registry transaction "Enable", "CurrentLocation" (when a
// location was chosen) and the published card: the selected profile, the current location and,
// for each kind of call, the access number and dialing sequence that apply there; or, with no
// location or no selected profile, the deletion of the published "Name". The call-time dialog
// therefore sees the card published before or the new one, never a mix of the two, whether
// publishing succeeds, fails or is killed part-way. Table errors are ignored: publishing goes
// on with what the tables hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/records.h"
#include "core/stores.h"
#include "platform/base/env.h"
#include "platform/registry/registry.h"

namespace zorvex {

// The location chosen on the card settings page, when that page was shown and has a choice.
struct ChosenLocation {
  uint32_t id = 0;      // country id (item data of the location list); 0: none, the stored one
                        // is kept and used
  std::u16string text;  // as the list shows it; published as "CountryName" when not empty
};

struct PublishResult {
  bool profilesSaved = false;
  bool settingsSaved = true;  // also true when there were no card settings to save
  // The registry's part went in, whole. When false nothing of it changed: the call-time dialog
  // goes on with the card published before.
  bool defaultsWritten = false;
  // The registry's part was not tried because a file was not saved: the published card always
  // is one the files hold.
  bool defaultsSkipped = false;
  uint32_t location = 0;  // the current location used
  enum class Outcome {
    NameDeleted,  // no location or no selected profile: only "Name" is deleted
    NoCountry,    // the location names no country: the profile alone, without location values
    Published,    // profile, location and both kinds of call
  } outcome = Outcome::NameDeleted;

  bool Succeeded() const { return profilesSaved && settingsSaved && defaultsWritten; }
};

// env needs registry, files and secrets. The stores are those the caller edits (loaded by it);
// tables are loaded on need. maxWaitMs bounds each wait for another writer: at each store's
// lock and at the registry (the settings sheet waits briefly and then says so).
PublishResult PublishSettings(const platform::Env& env, ProfileStore& profiles,
                              CardSettingsStore& cardSettings, ReferenceTables& tables, bool enable,
                              const std::optional<ChosenLocation>& chosen,
                              uint32_t maxWaitMs = platform::kRegistryWaitMs);

}  // namespace zorvex
