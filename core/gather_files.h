// The dial values of a call gathered from the user's data files (the call-time dialog's
// fallback when the published defaults are incomplete, or after the user changed profile or
// location).
#pragma once

#include <cstdint>
#include <optional>

#include "core/call_kind.h"
#include "core/dial_values.h"
#include "core/stores.h"
#include "platform/secrets/secrets.h"

namespace zorvex {

// Account number and PIN from the selected profile; access number and sequence of the kind
// from the card settings record keyed by the profile's provider, locationCode and the
// profile's home code, or none (empty access number, no sequence) when there is no record.
// The home code in force is the profile's. nullopt without a selected profile. A PIN that
// cannot be opened sets pinUnreadable, so that composing fails.
std::optional<DialValues> GatherFromDataFiles(const ProfileRecord* selected,
                                              const CardSettingsStore& settings,
                                              uint16_t locationCode, CallKind kind,
                                              platform::Secrets& secrets);

}  // namespace zorvex
