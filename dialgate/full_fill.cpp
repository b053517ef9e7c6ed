// The data-files half of the call-time dialog: the full fill, the access-number list and the
// access-number refresh. Table-reading errors are caught wherever a table is loaded; a list
// then stays empty or holds what was read before the bad line, and nothing is shown.
#include "core/network.h"
#include "core/registry_schema.h"
#include "dialgate/call_dialog.h"

namespace zorvex::dialgate {

namespace {

constexpr size_t kCountryItemChars = 32;

// Runs a table load; a table error leaves what was read and is otherwise forgotten.
template <typename Load>
bool Loaded(Load load) {
  try {
    load();
    return true;
  } catch (const CTableException&) {
    return false;
  }
}

// The item whose data is `data`; -1 when none.
int ItemWithData(CallControls& controls, ListRole list, intptr_t data) {
  int count = controls.Count(list);
  for (int i = 0; i < count; ++i) {
    if (controls.ItemData(list, i) == data) return i;
  }
  return -1;
}

}  // namespace

bool CallDialog::FullFillIfPublished() {
  if (dataFilesMode_) return false;
  FullFill();
  return true;
}

void CallDialog::FullFill() {
  dataFilesMode_ = true;
  if (profiles_.empty()) {
    profiles_.Load(*env_.files, ResolveDataPath(*env_.registry, kProfilesFile));
  }
  FillProfiles();
  FillLocations();
  // The card settings are read afresh on every fall-back to the data files.
  cardSettings_.Load(*env_.files, ResolveDataPath(*env_.registry, kCardSettingsFile));
}

void CallDialog::FillProfiles() {
  controls_->Reset(ListRole::Profile);
  for (size_t i = 0; i < profiles_.size(); ++i) {
    controls_->Add(ListRole::Profile, profiles_.Get(i)->name.view(), static_cast<intptr_t>(i));
  }
  // Selected after every item is in: a sorted list moves items as others are added.
  size_t selected = profiles_.header().selected;
  controls_->Select(ListRole::Profile,
                    ItemWithData(*controls_, ListRole::Profile, static_cast<intptr_t>(selected)));
  currentProfile_ = profiles_.Get(selected);
}

void CallDialog::FillLocations() {
  controls_->Reset(ListRole::Location);
  platform::Registry& reg = *env_.registry;
  currentLocation_ = schema::ReadOr(reg, schema::kCurrentLocation, platform::TypeCheck::Strict);
  DetectedNetwork detected;
  if (currentLocation_ == 0) {
    Loaded([&] { tables_.EnsureNetworks(*env_.files, reg); });
    if (env_.telephony != nullptr) {
      Loaded([&] { detected = DetectNetwork(*env_.telephony, *env_.files, reg, tables_); });
    }
    locationCode_ = static_cast<uint32_t>(detected.dialingCode);
  }
  EnsureCountries();
  uint32_t wantedId = PreselectedCountryId(tables_.countries, currentLocation_, detected);
  uint32_t chosenId = 0;
  for (const auto& country : tables_.countries) {
    controls_->Add(ListRole::Location, country->name.ToUtf16().substr(0, kCountryItemChars),
                   country->id);
    if (wantedId != 0 && country->id == wantedId) {
      chosenId = country->id, locationCode_ = country->dialingCode;
    }
  }
  if (chosenId != 0) {
    controls_->Select(ListRole::Location, ItemWithData(*controls_, ListRole::Location, chosenId));
  }
}

void CallDialog::RefreshAccessNumbers() {
  controls_->Reset(ListRole::Access);
  if (currentProfile_ == nullptr) return;
  uint32_t code = SelectedLocationCode();
  const CardSettingsRecord* record =
      cardSettings_.Find(currentProfile_->providerId, code, currentProfile_->homeCountryCode);
  CallKind kind = controls_->ChosenKind();
  if (kind == CallKind::None) return;
  if (record == nullptr || record->setup(kind).sequence.empty()) {
    // No dialing sequence: the user picks (or types) the number that is dialed.
    controls_->EnableAccess(true);
    FillAccessNumberList(code);
    controls_->Select(ListRole::Access, 0);
  } else {
    controls_->EnableAccess(false);
  }
  if (record != nullptr && !record->setup(kind).accessNumber.view().empty()) {
    controls_->ShowAccessNumber(record->setup(kind).accessNumber.view());
  }
}

void CallDialog::FillAccessNumberList(uint32_t locationCode) {
  if (currentProfile_ == nullptr) return;
  platform::Registry& reg = *env_.registry;
  if (!Loaded([&] { tables_.EnsureCardProviders(*env_.files, reg); })) return;
  const CardProviderRecord* provider =
      FindCardProvider(tables_.cardProviders, currentProfile_->providerId);
  if (provider == nullptr) return;
  Loaded([&] { tables_.EnsureAccessNumbers(*env_.files, reg, *provider); });
  for (const AccessNumberRecord* number : AccessNumbersFor(tables_.accessNumbers, locationCode)) {
    controls_->Add(ListRole::Access, AccessNumberDisplay(*number), 0);
  }
}

uint32_t CallDialog::SelectedLocationCode() {
  int sel = controls_->Selection(ListRole::Location);
  if (sel < 0) return 0;
  intptr_t id = controls_->ItemData(ListRole::Location, sel);
  if (id <= 0) return 0;
  EnsureCountries();
  return CountryDialingCode(tables_.countries, static_cast<uint32_t>(id));
}

void CallDialog::EnsureCountries() {
  Loaded([&] { tables_.EnsureCountries(*env_.files, *env_.registry); });
}

}  // namespace zorvex::dialgate
