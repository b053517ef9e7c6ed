#include "applet/pages/dlg_profile_name.h"

#include <algorithm>

#include "applet/pages/applet_messages.h"
#include "applet/pages/list_items.h"
#include "applet/pages/settings_data.h"
#include "core/network.h"
#include "resources/applet/applet_resources.h"
#include "ui/common_controls.h"

namespace zorvex::applet {

namespace res = resources::applet;

namespace {

// Full screen, a done button in the caption, the input panel down.
constexpr uint32_t kShellFlags =
    ui::SHIDIF_DONEBUTTON | ui::SHIDIF_SIZEDLGFULLSCREEN | ui::SHIDIF_SIPDOWN;

// The mobile network; nothing detected when the phone has no telephony to ask.
DetectedNetwork Network() {
  const platform::Env& env = *TheModule().env;
  if (!env.telephony) return {};
  return DetectNetwork(*env.telephony, *env.files, *env.registry, TheSettingsData().tables);
}

void EnsureCountries() {
  const platform::Env& env = *TheModule().env;
  TheSettingsData().tables.EnsureCountries(*env.files, *env.registry);
}

}  // namespace

CDlgProfileName::CDlgProfileName(ProfileRecord* profile)
    : CDialog(res::kProfileDialog), m_profile(profile) {}

CDlgProfileName::~CDlgProfileName() { std::fill(m_pinShown.begin(), m_pinShown.end(), u'\0'); }

intptr_t CDlgProfileName::OnInitDialog(WParam, LParam) {
  ui::MenuBarInfo bar;
  bar.size = ui::kMenuBarInfoSize;
  bar.owner = m_hWnd;
  bar.menuId = res::kOkCancelMenu;
  bar.instance = TheModule().instance;
  ui::ShCreateMenuBar(Wm(), &bar);
  Wm().InitDialog(m_hWnd, kShellFlags);
  Wm().SetFocus(Wm().GetDlgItem(m_hWnd, res::kProfileNameEdit));
  Wm().SetInputPanel(true);

  try {
    FillProviders();
    FillLocations();
  } catch (const CTableException& e) {
    // The lists keep what they hold; the profile's own fields are still filled.
    ShowTableError(m_hWnd, e);
  }

  if (m_profile) {
    Wm().SetWindowText(Wm().GetDlgItem(m_hWnd, res::kProfileNameEdit), m_profile->name.view());
    Wm().SetWindowText(Wm().GetDlgItem(m_hWnd, res::kAccountNumberEdit),
                       m_profile->accountNumber.view());
    // The field is masked: the PIN is drawn and dumped as bullets only.
    const platform::Env& env = *TheModule().env;
    if (env.secrets) {
      if (auto pin = GetPin(*m_profile, *env.secrets)) m_pinShown = std::move(*pin);
    }
    Wm().SetWindowText(Wm().GetDlgItem(m_hWnd, res::kPinEdit), m_pinShown);
  }
  return 1;
}

void CDlgProfileName::FillProviders() {
  const platform::Env& env = *TheModule().env;
  ReferenceTables& tables = TheSettingsData().tables;
  tables.EnsureCardProviders(*env.files, *env.registry);
  Hwnd list = Wm().GetDlgItem(m_hWnd, res::kCardProviderList);
  Wm().SendMessage(list, ui::CB_RESETCONTENT);
  LResult chosen = ui::CB_ERR;
  for (size_t i = 0; i < tables.cardProviders.size(); ++i) {
    const CardProviderRecord& provider = tables.cardProviders[i];
    std::u16string text = provider.displayName.ToUtf16();
    LResult at = Wm().SendMessage(list, ui::CB_ADDSTRING, 0, ui::PtrParam(text.c_str()));
    Wm().SendMessage(list, ui::CB_SETITEMDATA, static_cast<WParam>(at), provider.id);
    if (m_profile && m_profile->providerId == provider.id) chosen = at;
  }
  // A new profile, or one whose provider is no longer listed, starts with the first.
  if (chosen == ui::CB_ERR && !tables.cardProviders.empty()) chosen = 0;
  Wm().SendMessage(list, ui::CB_SETCURSEL, static_cast<WParam>(chosen));
}

void CDlgProfileName::FillLocations() {
  uint32_t stored = m_profile ? m_profile->homeCountryId : 0;
  DetectedNetwork network = stored == 0 ? Network() : DetectedNetwork{};
  EnsureCountries();
  const auto& countries = TheSettingsData().tables.countries;
  uint32_t wantedId = PreselectedCountryId(countries, stored, network);
  Hwnd list = Wm().GetDlgItem(m_hWnd, res::kHomeLocationList);
  Wm().SendMessage(list, ui::CB_RESETCONTENT);
  LResult chosen = ui::CB_ERR;
  for (size_t i = 0; i < countries.size(); ++i) {
    const CountryRecord& country = countries[i];
    std::u16string text = country.name.ToUtf16();
    LResult at = Wm().SendMessage(list, ui::CB_ADDSTRING, 0, ui::PtrParam(text.c_str()));
    Wm().SendMessage(list, ui::CB_SETITEMDATA, static_cast<WParam>(at), country.id);
    if (wantedId != 0 && country.id == wantedId) chosen = at;
  }
  Wm().SendMessage(list, ui::CB_SETCURSEL, static_cast<WParam>(chosen));
}

LResult CDlgProfileName::OnCommand(WParam wParam, LParam) {
  if (ui::HiWord(wParam) != ui::BN_CLICKED) return 0;
  switch (ui::LoWord(wParam)) {
    case ui::IDOK:
      OnOk();
      break;
    case ui::IDCANCEL:
      Wm().EndDialog(m_hWnd, ui::IDCANCEL);
      break;
    case res::kDetectButton:
      OnDetect();
      break;
    default:
      break;
  }
  return 0;
}

std::u16string CDlgProfileName::FieldText(int id, size_t limit) const {
  std::u16string text = Wm().GetWindowText(Wm().GetDlgItem(m_hWnd, id));
  if (text.size() > limit) text.resize(limit);  // the stored fields hold no more
  return text;
}

void CDlgProfileName::OnOk() {
  std::u16string name = FieldText(res::kProfileNameEdit, kProfileNameChars);
  if (name.empty()) {
    // No name, no profile: as Cancel, without a word.
    Wm().EndDialog(m_hWnd, ui::IDCANCEL);
    return;
  }
  // Everything is written into a copy first, so that a PIN that cannot be protected changes
  // nothing: neither a half-edited record nor a new one without its PIN.
  ProfileRecord edited = m_profile ? *m_profile : ProfileRecord{};
  std::u16string pin = Wm().GetWindowText(Wm().GetDlgItem(m_hWnd, res::kPinEdit));
  const bool pinDialable = IsDialableCardNumber(pin);
  if (pin.size() > kPinChars) {
    std::fill(pin.begin() + kPinChars, pin.end(), u'\0');
    pin.resize(kPinChars);  // the stored field holds no more
  }
  // What is typed must be what gets dialed: letters would be dropped from the dial string
  // without a word. Values kept from an older file are not questioned until changed.
  const std::u16string account =
      Wm().GetWindowText(Wm().GetDlgItem(m_hWnd, res::kAccountNumberEdit));
  const bool accountChanged = !m_profile || account != m_profile->accountNumber.view();
  if ((accountChanged && !IsDialableCardNumber(account)) || (pin != m_pinShown && !pinDialable)) {
    std::fill(pin.begin(), pin.end(), u'\0');
    AppletMessage(m_hWnd, ModuleString(res::kCardNumberCharsString),
                  ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return;
  }
  if (pin != m_pinShown) {
    platform::Secrets* secrets = TheModule().env->secrets;
    bool stored = secrets && SetPin(edited, pin, *secrets);
    std::fill(pin.begin(), pin.end(), u'\0');
    if (!stored) {
      AppletMessage(m_hWnd, ModuleString(res::kPinNotProtectedString),
                    ui::MB_OK | ui::MB_ICONEXCLAMATION);
      return;
    }
  }
  edited.name.Assign(name);
  edited.accountNumber.Assign(FieldText(res::kAccountNumberEdit, kAccountNumberChars));
  // No provider chosen reads the list's error value: all bits set, a provider no table has.
  LResult provider = Wm().SendDlgItemMessage(m_hWnd, res::kCardProviderList, ui::CB_GETCURSEL);
  edited.providerId = static_cast<uint32_t>(Wm().SendDlgItemMessage(
      m_hWnd, res::kCardProviderList, ui::CB_GETITEMDATA, static_cast<WParam>(provider)));
  LResult location = Wm().SendDlgItemMessage(m_hWnd, res::kHomeLocationList, ui::CB_GETCURSEL);
  edited.homeCountryId =
      location == ui::CB_ERR
          ? 0
          : static_cast<uint32_t>(Wm().SendDlgItemMessage(
                m_hWnd, res::kHomeLocationList, ui::CB_GETITEMDATA, static_cast<WParam>(location)));
  edited.homeCountryCode =
      CountryDialingCode(TheSettingsData().tables.countries, edited.homeCountryId);

  if (!m_profile) {
    ProfileStore& store = TheSettingsData().profiles;
    m_newIndex = store.Add();
    m_profile = store.Get(*m_newIndex);
  }
  *m_profile = std::move(edited);
  Wm().EndDialog(m_hWnd, ui::IDOK);
}

void CDlgProfileName::OnDetect() {
  DetectedNetwork network;
  try {
    network = Network();
    EnsureCountries();
  } catch (const CTableException& e) {
    ShowTableError(m_hWnd, e);
    return;
  }
  // The network's country; only where the table names none, unlike the first fill, the first
  // country with its code.
  if (const CountryRecord* country =
          CountryOfNetwork(TheSettingsData().tables.countries, network, SharedCodeRule::First)) {
    SelectItemWithData(Wm().GetDlgItem(m_hWnd, res::kHomeLocationList), country->id);
    return;
  }
  AppletMessage(m_hWnd, ModuleString(res::kAutodetectionFailedString),
                ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

}  // namespace zorvex::applet
