// Publishing the settings: what the settings applet's OK does (and "zorvex-data publish").
//
// In this order: write "Enable"; save the profiles; save the card settings when there are
// any; settle "CurrentLocation"; then either delete the published "Name" (no location or no
// selected profile) or publish the selected profile, the current location and, for each kind
// of call, the access number and dialing sequence that apply there. Table errors are ignored:
// publishing goes on with what the tables hold. A registry write that fails does not stop
// publishing either, but is reported (defaultsWritten), so that no failure reads as success.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/records.h"
#include "core/stores.h"
#include "platform/env.h"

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
  // False when a value of the published defaults could not be written or deleted: the
  // defaults may then mix old and new values until the next publish succeeds.
  bool defaultsWritten = true;
  uint32_t location = 0;  // the current location used
  enum class Outcome {
    NameDeleted,  // no location or no selected profile: only "Name" was deleted
    NoCountry,    // the location names no country: the profile alone was published
    Published,    // profile, location and both kinds of call published
  } outcome = Outcome::NameDeleted;
};

// env needs registry, files and secrets. The stores are those the caller edits (loaded by it);
// tables are loaded on need.
PublishResult PublishSettings(const platform::Env& env, ProfileStore& profiles,
                              CardSettingsStore& cardSettings, ReferenceTables& tables, bool enable,
                              const std::optional<ChosenLocation>& chosen);

}  // namespace zorvex
