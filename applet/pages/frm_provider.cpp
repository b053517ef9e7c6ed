/*
 * Runs the Card settings page: it follows the profile store's selected profile by index, shows
 * that profile's card provider, fills the location list from the country table with the stored or
 * detected location chosen, and opens the dialing editor for one provider, location and home code.
 * The General and Update pages call RefreshProfile and FillLocations whether or not the window
 * exists, so m_initialised gates every step that reads the controls. Reference tables are loaded
 * on demand through the Ensure calls, and table errors are shown with ShowTableError. A confirmed
 * edit only changes the shared card-settings store in memory; the General page's OK publishes it.
 */
#include "applet/pages/frm_provider.h"

#include "applet/pages/applet_messages.h"
#include "applet/pages/dlg_card.h"
#include "applet/pages/list_items.h"
#include "applet/pages/settings_data.h"
#include "core/call_kind.h"
#include "core/network.h"
#include "core/registry_schema.h"
#include "core/stores.h"
#include "resources/applet/applet_resources.h"

namespace zorvex::applet {

namespace res = resources::applet;

namespace {

// The services the page reads its data through; null when the module has none.
platform::FileSystem* Files() {
  const platform::Env* env = TheModule().env;
  // Files is null whenever the registry is missing, so code that got a non-null Files may
  // dereference Registry().
  return env && env->registry ? env->files : nullptr;
}
platform::Registry* Registry() {
  const platform::Env* env = TheModule().env;
  return env ? env->registry : nullptr;
}

// These controls are enabled only while the store holds at least one profile.
constexpr int kCallKindControls[] = {res::kLocationList, res::kInternationalCallsButton,
                                     res::kLocalCallsButton, res::kHomeCallsButton,
                                     res::kDetectLocationButton};

}  // namespace

CFrmProvider::CFrmProvider() : CFrmPageBase(res::kCardSettingsPage, res::kCardSettingsTitle) {}

const ProfileRecord* CFrmProvider::CurrentProfile() const {
  return m_currentProfile ? TheSettingsData().profiles.Get(*m_currentProfile) : nullptr;
}

intptr_t CFrmProvider::OnInitDialog(WParam wParam, LParam lParam) {
  CFrmPageBase::OnInitDialog(wParam, lParam);
  // The call-kind button is chosen while the list fills: against the profile selected now.
  SyncCurrentProfile();
  FillLocations();
  if (TheSettingsData().profiles.empty()) {
    ShowExclamation(m_hWnd, ModuleString(res::kNoProfileForCardString));
  }
  // The flag is set only after the list is filled, so EnableControls returns early inside
  // FillLocations; the RefreshProfile that follows enables the controls and shows the provider.
  m_initialised = true;
  RefreshProfile();
  return 1;
}

LResult CFrmProvider::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  // The lists go with the window: until the page is shown again there is nothing to read.
  if (message == ui::WM_DESTROY) m_initialised = false;
  return CFrmPageBase::OnMessage(message, wParam, lParam);
}

void CFrmProvider::EnableControls() {
  if (!m_initialised) return;
  bool any = !TheSettingsData().profiles.empty();
  for (int id : kCallKindControls) Wm().EnableWindow(Wm().GetDlgItem(m_hWnd, id), any);
}

void CFrmProvider::SyncCurrentProfile() {
  const ProfileStore& profiles = TheSettingsData().profiles;
  size_t selected = profiles.header().selected;
  // Only the index is kept. A selection that names no record, as in an empty store, leaves no
  // current profile.
  m_currentProfile = profiles.Get(selected) ? std::optional<size_t>(selected) : std::nullopt;
}

void CFrmProvider::RefreshProfile() {
  // Enabling runs before the early return below, so the controls follow the store even when no
  // provider can be shown.
  EnableControls();
  SyncCurrentProfile();
  const ProfileRecord* profile = CurrentProfile();
  platform::FileSystem* files = Files();
  if (!m_initialised || !profile || !files) return;
  ReferenceTables& tables = TheSettingsData().tables;
  try {
    // A table error is reported, and the lookup still runs over whatever the table holds.
    tables.EnsureCardProviders(*files, *Registry());
  } catch (const CTableException& e) {
    ShowTableError(m_hWnd, e);
  }
  // An unknown provider leaves the name shown before.
  if (const CardProviderRecord* provider =
          FindCardProvider(tables.cardProviders, profile->providerId)) {
    Wm().SetDlgItemText(m_hWnd, res::kCardProviderField, provider->displayName.ToUtf16());
  }
}

bool CFrmProvider::EnsureCountries() {
  platform::FileSystem* files = Files();
  if (!files) return true;  // no file system: an empty table
  try {
    TheSettingsData().tables.EnsureCountries(*files, *Registry());
    return true;
  } catch (const CTableException& e) {
    ShowTableError(m_hWnd, e);
    return false;
  }
}

DetectedNetwork CFrmProvider::DetectNetworkHere() {
  const platform::Env* env = TheModule().env;
  platform::FileSystem* files = Files();
  if (!env || !env->telephony || !files) return {};
  try {
    DetectedNetwork network =
        DetectNetwork(*env->telephony, *files, *env->registry, TheSettingsData().tables);
    // A dialing code of 0 or less counts as nothing detected, so callers test only dialingCode.
    return network.dialingCode > 0 ? network : DetectedNetwork{};
  } catch (const CTableException& e) {
    // The network table cannot be read: nothing detected.
    ShowTableError(m_hWnd, e);
    return {};
  }
}

void CFrmProvider::FillLocations() {
  EnableControls();
  if (m_hWnd == ui::kNoWindow) return;  // the page was not shown: there is no list to fill
  platform::Registry* registry = Registry();
  // A missing registry counts as stored 0, and only a stored 0 triggers network detection.
  uint32_t stored = registry ? schema::ReadOr(*registry, schema::kCurrentLocation) : 0;
  DetectedNetwork detected = stored == 0 ? DetectNetworkHere() : DetectedNetwork{};
  // When the country table cannot be loaded, the list keeps its earlier contents.
  if (!EnsureCountries()) return;
  const RecordTable<CountryRecord>& countries = TheSettingsData().tables.countries;
  // A wanted id of 0 preselects nothing.
  uint32_t wanted = PreselectedCountryId(countries, stored, detected);
  ui::WindowManager& wm = Wm();
  Hwnd list = wm.GetDlgItem(m_hWnd, res::kLocationList);
  wm.SendMessage(list, ui::CB_RESETCONTENT);
  int selected = -1;
  uint32_t selectedCode = 0;
  for (const CountryRecord* country : countries) {
    std::u16string name = country->name.ToUtf16();
    LResult index = wm.SendMessage(list, ui::CB_ADDSTRING, 0, ui::PtrParam(name.c_str()));
    // A negative index means the string was not added, so it gets no item data.
    if (index < 0) continue;
    wm.SendMessage(list, ui::CB_SETITEMDATA, static_cast<WParam>(index), country->id);
    // Of two lines with the wanted id, the last stays selected.
    if (wanted != 0 && country->id == wanted) {
      selected = static_cast<int>(index);
      selectedCode = country->dialingCode;
    }
  }
  // When nothing matched, selected stays -1, which clears the selection, and code 0 goes to the
  // button choice.
  wm.SendMessage(list, ui::CB_SETCURSEL, static_cast<WParam>(selected));
  ShowCallKindButton(selectedCode);
}

void CFrmProvider::ShowCallKindButton(uint32_t code) {
  const ProfileRecord* profile = CurrentProfile();
  // Without a profile, atHome is false, so "Home calls" is shown.
  bool atHome = profile && DomesticLabel(profile->homeCountryCode, code) == CallLabel::Local;
  ui::WindowManager& wm = Wm();
  wm.ShowWindow(wm.GetDlgItem(m_hWnd, res::kLocalCallsButton), atHome ? ui::SW_SHOW : ui::SW_HIDE);
  wm.ShowWindow(wm.GetDlgItem(m_hWnd, res::kHomeCallsButton), atHome ? ui::SW_HIDE : ui::SW_SHOW);
}

std::optional<uint32_t> CFrmProvider::SelectedLocationId() const {
  Hwnd list = Wm().GetDlgItem(m_hWnd, res::kLocationList);
  LResult index = Wm().SendMessage(list, ui::CB_GETCURSEL);
  // CB_ERR is negative, so no selection gives nullopt.
  if (index < 0) return std::nullopt;
  return static_cast<uint32_t>(
      Wm().SendMessage(list, ui::CB_GETITEMDATA, static_cast<WParam>(index)));
}

uint32_t CFrmProvider::SelectedLocationCode() {
  // Before initialisation there is no list to read.
  if (!m_initialised) return 0;
  std::optional<uint32_t> id = SelectedLocationId();
  if (!id) return 0;
  if (!EnsureCountries()) return 0;
  return CountryDialingCode(TheSettingsData().tables.countries, *id);
}

std::optional<ChosenLocation> CFrmProvider::ChosenLocationForOk() const {
  if (!m_initialised) return std::nullopt;
  ChosenLocation chosen;
  Hwnd list = Wm().GetDlgItem(m_hWnd, res::kLocationList);
  LResult index = Wm().SendMessage(list, ui::CB_GETCURSEL);
  if (index >= 0) {
    chosen.id = SelectedLocationId().value_or(0);
    LResult length = Wm().SendMessage(list, ui::CB_GETLBTEXTLEN, static_cast<WParam>(index));
    // With no selection, the id stays 0 and the text stays empty. Otherwise the text is sized from
    // the item's reported length before it is read.
    chosen.text.assign(static_cast<size_t>(length > 0 ? length : 0), u'\0');
    Wm().SendMessage(list, ui::CB_GETLBTEXT, static_cast<WParam>(index),
                     ui::PtrParam(chosen.text.data()));
  }
  return chosen;
}

void CFrmProvider::Detect() {
  DetectedNetwork network = DetectNetworkHere();
  bool found = false;
  // Matching is skipped when nothing was detected or when the country table failed.
  if (network.dialingCode != 0 && EnsureCountries()) {
    // The network's country (of several sharing its code, the first); the list holds the
    // table's countries as item data.
    if (const CountryRecord* country =
            CountryOfNetwork(TheSettingsData().tables.countries, network, SharedCodeRule::First)) {
      SelectItemWithData(Wm().GetDlgItem(m_hWnd, res::kLocationList), country->id);
      found = true;
    }
  }
  // The button follows the network's code even when no country in the list matched it.
  ShowCallKindButton(static_cast<uint32_t>(network.dialingCode));
  if (!found) ShowExclamation(m_hWnd, ModuleString(res::kAutodetectionFailedString));
}

void CFrmProvider::EditSetup(CallKind kind) {
  const ProfileRecord* profile = CurrentProfile();
  if (!profile) {
    ShowExclamation(m_hWnd, ModuleString(res::kNoProviderString));
    return;
  }
  // The record's key and the provider, copied before the editor runs.
  const uint32_t providerId = profile->providerId;
  const uint32_t homeCode = profile->homeCountryCode;
  SettingsData& data = TheSettingsData();
  platform::FileSystem* files = Files();
  // The card-settings file is read only while the store is empty, so edits already held in memory
  // are not replaced.
  if (files && data.cardSettings.empty()) {
    data.cardSettings.Load(*files, ResolveDataPath(*Registry(), kCardSettingsFile));
  }
  const CardProviderRecord* provider = nullptr;
  if (files) {
    try {
      data.tables.EnsureCardProviders(*files, *Registry());
    } catch (const CTableException&) {
      // Reported when the provider was shown; the search runs over what was read.
    }
    provider = FindCardProvider(data.tables.cardProviders, providerId);
  }
  // With no location selected this is 0, and the record is then looked up and created under code
  // 0.
  const uint32_t locationCode = SelectedLocationCode();
  CDlgCard editor;
  // The provider is found only when Files is non-null, so the file system dereference below is
  // valid; without a provider the editor gets no access-number table.
  if (provider) {
    try {
      data.tables.EnsureAccessNumbers(*files, *Registry(), *provider);
    } catch (const CTableException&) {
      // Offered as far as it was read, without a message.
    }
    editor.m_accessNumbers = &data.tables.accessNumbers;
  }
  // Find creates nothing, so a cancelled edit leaves the store as it was.
  if (const CardSettingsRecord* record =
          data.cardSettings.Find(providerId, locationCode, homeCode)) {
    editor.m_sequence = DialingSequence::FromBytes(GetSequence(*record, kind));
    editor.m_accessNumber = record->setup(kind).accessNumber.str();
  }
  editor.m_locationCode = locationCode;
  if (editor.DoModal(this, nullptr, ui::kNoWindow, 0) != ui::IDOK) return;
  // Only a confirmed edit makes the record.
  CardSettingsRecord& record = data.cardSettings.FindOrCreate(providerId, locationCode, homeCode);
  SetSequence(record, kind, editor.m_sequence.view());
  SetAccessNumber(record, kind, editor.m_accessNumber);
}

LResult CFrmProvider::OnCommand(WParam wParam, LParam) {
  // Only the control id is tested, so any notification from the location list reselects the
  // call-kind button. The result is always 0, and nothing is passed on to CFormWnd.
  switch (ui::LoWord(wParam)) {
    case res::kLocationList:
      ShowCallKindButton(SelectedLocationCode());
      break;
    case res::kDetectLocationButton:
      Detect();
      break;
    case res::kInternationalCallsButton:
      EditSetup(CallKind::International);
      break;
    case res::kLocalCallsButton:
    // Both buttons edit the Local setup; ShowCallKindButton shows only one of them at a time.
    case res::kHomeCallsButton:
      EditSetup(CallKind::Local);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace zorvex::applet
