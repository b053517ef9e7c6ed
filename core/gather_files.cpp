#include "core/gather_files.h"

namespace zorvex {

std::optional<DialValues> GatherFromDataFiles(const ProfileRecord* selected,
                                              const CardSettingsStore& settings,
                                              uint16_t locationCode, CallKind kind,
                                              platform::Secrets& secrets) {
  if (selected == nullptr) return std::nullopt;
  DialValues values;
  values.accountNumber = selected->accountNumber.str();
  values.pin = GetPin(*selected, secrets).value_or(std::u16string());
  const CardSettingsRecord* record =
      settings.Find(selected->providerId, locationCode, selected->homeCountryCode);
  if (record != nullptr && kind != CallKind::None) {
    values.accessNumber = record->setup(kind).accessNumber.str();
    values.sequence = GetSequence(*record, kind);
  }
  return values;
}

}  // namespace zorvex
