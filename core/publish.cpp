#include "core/publish.h"

#include <array>

#include "core/registry_schema.h"
#include "platform/registry.h"

namespace zorvex {

namespace {

// The provider's first access number for the location, or empty.
std::u16string DefaultAccessNumber(const platform::Env& env, ReferenceTables& tables,
                                   uint32_t providerId, uint32_t dialingCode) {
  try {
    tables.EnsureCardProviders(*env.files, *env.registry);
  } catch (const CTableException&) {
  }
  const CardProviderRecord* provider = FindCardProvider(tables.cardProviders, providerId);
  if (provider == nullptr) return {};
  try {
    tables.EnsureAccessNumbers(*env.files, *env.registry, *provider);
  } catch (const CTableException&) {
  }
  // EnsureAccessNumbers drops another provider's numbers before it loads, even when it fails.
  auto numbers = AccessNumbersFor(tables.accessNumbers, dialingCode);
  return numbers.empty() ? std::u16string() : numbers.front()->number.ToUtf16();
}

// A value that is gone afterwards was deleted, also when it was never there.
bool DeleteValue(platform::Registry& reg, const schema::StringValue& v) {
  return schema::Delete(reg, v) || !schema::Read(reg, v);
}

bool PublishCallKind(const platform::Env& env, ReferenceTables& tables,
                     const ProfileRecord& profile, const CardSettingsRecord* record,
                     uint32_t dialingCode, CallKind kind) {
  std::vector<uint8_t> sequence;
  std::u16string accessNumber;
  if (record != nullptr && !record->setup(kind).accessNumber.view().empty()) {
    sequence = GetSequence(*record, kind);
    accessNumber = record->setup(kind).accessNumber.str();
  } else {
    accessNumber = DefaultAccessNumber(env, tables, profile.providerId, dialingCode);
  }
  // A number stored with its comment (by an older editor) is published without it.
  accessNumber = std::u16string(AccessNumberDialablePart(accessNumber));
  const schema::KeyDef& key = schema::CallKindKeyOf(static_cast<int>(kind));
  bool ok =
      schema::Write(*env.registry, schema::kLength, static_cast<uint32_t>(sequence.size()), &key);
  std::array<uint8_t, schema::kSequence.size> bytes{};
  std::copy_n(sequence.begin(), std::min(sequence.size(), bytes.size()), bytes.begin());
  auto k = schema::CreateKey(*env.registry, key);
  ok = k && k->WriteBinary(schema::kSequence.name, bytes) && ok;
  return schema::Write(*env.registry, schema::kAccessNumber, accessNumber, &key) && ok;
}

}  // namespace

PublishResult PublishSettings(const platform::Env& env, ProfileStore& profiles,
                              CardSettingsStore& cardSettings, ReferenceTables& tables, bool enable,
                              const std::optional<ChosenLocation>& chosen) {
  platform::Registry& reg = *env.registry;
  PublishResult result;
  auto written = [&result](bool ok) { result.defaultsWritten = result.defaultsWritten && ok; };

  written(schema::Write(reg, schema::kEnable, enable ? 1 : 0));
  result.profilesSaved = profiles.Save(*env.secrets);
  if (!cardSettings.empty()) result.settingsSaved = cardSettings.Save();

  // A list without a choice (its table unreadable, the stored id not in it) chose nothing:
  // "CurrentLocation" 0 would lose the card, so the stored location stays and is used.
  const bool hasChoice = chosen && chosen->id != 0;
  if (hasChoice) {
    result.location = chosen->id;
    written(schema::Write(reg, schema::kCurrentLocation, chosen->id));
  } else {
    result.location = schema::ReadOr(reg, schema::kCurrentLocation);
  }

  const ProfileRecord* profile = profiles.Selected();
  if (result.location == 0 || profile == nullptr) {
    written(DeleteValue(reg, schema::kName));
    return result;
  }

  written(schema::Write(reg, schema::kName, profile->name.view()));
  written(schema::Write(reg, schema::kAccountNumber, profile->accountNumber.view()));
  // Only ever the protected form; when there is none, no stale PIN stays published.
  if (auto pin = ProtectedPinOf(*profile, *env.secrets)) {
    written(schema::Write(reg, schema::kPin, *pin));
  } else {
    written(DeleteValue(reg, schema::kPin));
  }
  written(schema::Write(reg, schema::kHomeCountryCode, profile->homeCountryCode));

  try {
    tables.EnsureCountries(*env.files, reg);
  } catch (const CTableException&) {
  }
  const CountryRecord* country = FindCountry(tables.countries, result.location);
  if (country == nullptr) {
    result.outcome = PublishResult::Outcome::NoCountry;
    return result;
  }
  const uint32_t dialingCode = country->dialingCode;
  written(schema::Write(reg, schema::kCountryCode, dialingCode));
  if (hasChoice && !chosen->text.empty()) {
    written(schema::Write(reg, schema::kCountryName, chosen->text));
  }

  if (cardSettings.empty()) cardSettings.Load(*env.files, ResolveDataPath(reg, kCardSettingsFile));
  const CardSettingsRecord* record =
      cardSettings.Find(profile->providerId, dialingCode, profile->homeCountryCode);
  for (CallKind kind : {CallKind::International, CallKind::Local}) {
    written(PublishCallKind(env, tables, *profile, record, dialingCode, kind));
  }
  result.outcome = PublishResult::Outcome::Published;
  return result;
}

}  // namespace zorvex
