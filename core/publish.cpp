#include "core/publish.h"

#include <array>
#include <vector>

#include "core/registry_schema.h"
#include "platform/registry/registry.h"

namespace zorvex {

namespace {

using Batch = std::vector<platform::RegWrite>;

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

void PublishCallKind(const platform::Env& env, ReferenceTables& tables,
                     const ProfileRecord& profile, const CardSettingsRecord* record,
                     uint32_t dialingCode, CallKind kind, Batch& batch) {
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
  batch.push_back(schema::SetOf(schema::kLength, static_cast<uint32_t>(sequence.size()), &key));
  std::array<uint8_t, schema::kSequence.size> bytes{};
  std::copy_n(sequence.begin(), std::min(sequence.size(), bytes.size()), bytes.begin());
  batch.push_back(schema::SetOf(schema::kSequence, bytes, &key));
  batch.push_back(schema::SetOf(schema::kAccessNumber, accessNumber, &key));
}

// Without a country the location's values of an earlier publish would pair the new profile
// with another card's access numbers: they go, and the call-time dialog reads the data files.
void RemoveLocationValues(Batch& batch) {
  batch.push_back(schema::DeleteOf(schema::kCountryCode));
  batch.push_back(schema::DeleteOf(schema::kCountryName));
  for (int kind : {0, 1}) {
    const schema::KeyDef& key = schema::CallKindKeyOf(kind);
    batch.push_back(schema::DeleteOf(schema::kLength, &key));
    batch.push_back(schema::DeleteOf(schema::kSequence, &key));
    batch.push_back(schema::DeleteOf(schema::kAccessNumber, &key));
  }
}

// The published card (from step 5 of the OK on), appended to the batch.
void PublishCard(const platform::Env& env, ProfileStore& profiles, CardSettingsStore& cardSettings,
                 ReferenceTables& tables, const std::optional<ChosenLocation>& chosen,
                 PublishResult& result, Batch& batch) {
  platform::Registry& reg = *env.registry;
  const ProfileRecord* profile = profiles.Selected();
  if (result.location == 0 || profile == nullptr) {
    batch.push_back(schema::DeleteOf(schema::kName));
    result.outcome = PublishResult::Outcome::NameDeleted;
    return;
  }

  batch.push_back(schema::SetOf(schema::kName, profile->name.view()));
  batch.push_back(schema::SetOf(schema::kAccountNumber, profile->accountNumber.view()));
  // Only ever the protected form; when there is none, no stale PIN stays published.
  if (auto pin = ProtectedPinOf(*profile, *env.secrets)) {
    batch.push_back(schema::SetOf(schema::kPin, *pin));
  } else {
    batch.push_back(schema::DeleteOf(schema::kPin));
  }
  batch.push_back(schema::SetOf(schema::kHomeCountryCode, profile->homeCountryCode));

  try {
    tables.EnsureCountries(*env.files, reg);
  } catch (const CTableException&) {
  }
  const CountryRecord* country = FindCountry(tables.countries, result.location);
  if (country == nullptr) {
    RemoveLocationValues(batch);
    result.outcome = PublishResult::Outcome::NoCountry;
    return;
  }
  const uint32_t dialingCode = country->dialingCode;
  batch.push_back(schema::SetOf(schema::kCountryCode, dialingCode));
  if (chosen && chosen->id != 0 && !chosen->text.empty()) {
    batch.push_back(schema::SetOf(schema::kCountryName, chosen->text));
  }

  if (cardSettings.empty()) cardSettings.Load(*env.files, ResolveDataPath(reg, kCardSettingsFile));
  const CardSettingsRecord* record =
      cardSettings.Find(profile->providerId, dialingCode, profile->homeCountryCode);
  for (CallKind kind : {CallKind::International, CallKind::Local}) {
    PublishCallKind(env, tables, *profile, record, dialingCode, kind, batch);
  }
  result.outcome = PublishResult::Outcome::Published;
}

}  // namespace

PublishResult PublishSettings(const platform::Env& env, ProfileStore& profiles,
                              CardSettingsStore& cardSettings, ReferenceTables& tables, bool enable,
                              const std::optional<ChosenLocation>& chosen, uint32_t maxWaitMs) {
  platform::Registry& reg = *env.registry;
  PublishResult result;
  result.profilesSaved = profiles.Save(*env.secrets, maxWaitMs);
  if (!cardSettings.empty()) result.settingsSaved = cardSettings.Save(maxWaitMs);

  Batch batch;
  batch.push_back(schema::SetOf(schema::kEnable, enable ? 1 : 0));
  // A list without a choice (its table unreadable, the stored id not in it) chose nothing:
  // "CurrentLocation" 0 would lose the card, so the stored location stays and is used.
  if (chosen && chosen->id != 0) {
    result.location = chosen->id;
    batch.push_back(schema::SetOf(schema::kCurrentLocation, chosen->id));
  } else {
    result.location = schema::ReadOr(reg, schema::kCurrentLocation);
  }
  PublishCard(env, profiles, cardSettings, tables, chosen, result, batch);

  if (!result.profilesSaved || !result.settingsSaved) {
    result.defaultsSkipped = true;
    return result;
  }
  result.defaultsWritten = reg.Apply(batch, maxWaitMs) == platform::RegResult::Ok;
  return result;
}

}  // namespace zorvex
