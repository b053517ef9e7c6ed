#include "applet/pages/frm_provider.h"

#include "applet/pages/settings_data.h"
#include "resources/applet/applet_resources.h"

namespace zorvex::applet {

namespace res = resources::applet;

CFrmProvider::CFrmProvider() : CFrmPageBase(res::kCardSettingsPage, res::kCardSettingsTitle) {}

void CFrmProvider::RefreshProfile() { m_currentProfile = TheSettingsData().profiles.Selected(); }

void CFrmProvider::FillLocations() {}

std::optional<ChosenLocation> CFrmProvider::ChosenLocationForOk() const { return std::nullopt; }

}  // namespace zorvex::applet
