#include "core/gather_files.h"

namespace zorvex {

std::optional<DialValues> GatherFromDataFiles(const ProfileRecord* selected,
                                              const CardSettingsStore& settings,
                                              uint16_t locationCode, CallKind kind,
                                              platform::Secrets& secrets) {
  if (selected == nullptr) return std::nullopt;
  DialValues values;
  values.accountNumber = selected->accountNumber.str();
  auto pin = GetPin(*selected, secrets);
  values.pin = pin.value_or(std::u16string());
  values.pinUnreadable = !pin.has_value();
  values.homeCode = selected->homeCountryCode;
  const CardSettingsRecord* record =
      settings.Find(selected->providerId, locationCode, selected->homeCountryCode);
  if (record != nullptr && kind != CallKind::None) {
    values.accessNumber = record->setup(kind).accessNumber.str();
    values.sequence = GetSequence(*record, kind);
  }
  return values;
}

}  // namespace zorvex
