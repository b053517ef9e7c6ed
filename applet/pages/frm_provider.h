// The Card settings page: the selected profile's card provider, the current location and the
// two dialing setups of the card there. The General page and the Update page call it whether
// or not its window exists.
#pragma once

#include <cstdint>
#include <optional>

#include "applet/pages/page_base.h"
#include "core/call_kind.h"
#include "core/network.h"
#include "core/publish.h"

namespace zorvex::applet {

class CFrmProvider : public CFrmPageBase {
 public:
  CFrmProvider();

  // Keeps the current profile in step with the store's selection; shows its card provider
  // once the page is initialised.
  void RefreshProfile();
  // Fills the location list from the country table and "CurrentLocation" (or the network).
  void FillLocations();
  // True from the end of the page's initialisation while its window lives.
  bool Initialised() const { return m_initialised; }
  // The location list's choice for the sheet's OK: nullopt until the page was shown.
  std::optional<ChosenLocation> ChosenLocationForOk() const;

  intptr_t OnInitDialog(WParam wParam, LParam lParam) override;
  LResult OnCommand(WParam wParam, LParam lParam) override;
  LResult OnMessage(uint32_t message, WParam wParam, LParam lParam) override;

 protected:
  // The selected profile as last refreshed; looked up by index each time, so a profile
  // deleted since (or a store dropped with the module) is never read through a stale pointer.
  const ProfileRecord* CurrentProfile() const;
  // The current profile becomes the store's selected one (none when the index is not valid).
  void SyncCurrentProfile();
  void EnableControls();
  // "Local calls" while at home (code is the profile's home code), "Home calls" otherwise.
  void ShowCallKindButton(uint32_t code);
  void Detect();
  void EditSetup(CallKind kind);
  // The country id (item data) of the selected location; nullopt when none is selected.
  std::optional<uint32_t> SelectedLocationId() const;
  // The dialing code of the selected location; 0 when none is selected or it names no country.
  uint32_t SelectedLocationCode();
  // The network the phone is on; nothing detected without telephony or when it cannot be
  // found out (a network table that cannot be read is reported).
  DetectedNetwork DetectNetworkHere();
  // Loads the country table when needed; false (message shown) when that fails.
  bool EnsureCountries();

  bool m_initialised = false;
  std::optional<size_t> m_currentProfile;
};

}  // namespace zorvex::applet
