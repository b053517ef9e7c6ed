// The Card settings page: the selected profile's card provider, the current location and the
// two dialing setups of the card there. The General page and the Update page call it whether
// or not its window exists.
#pragma once

#include <optional>

#include "applet/pages/page_base.h"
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
  // True from the end of the page's first initialisation.
  bool Initialised() const { return m_initialised; }
  // The location list's choice for the sheet's OK: nullopt until the page was shown.
  std::optional<ChosenLocation> ChosenLocationForOk() const;

 protected:
  bool m_initialised = false;
  const ProfileRecord* m_currentProfile = nullptr;
};

}  // namespace zorvex::applet
