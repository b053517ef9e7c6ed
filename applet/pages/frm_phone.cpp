#include "applet/pages/frm_phone.h"

#include "resources/applet/applet_resources.h"

namespace zorvex::applet {

namespace res = resources::applet;

CFrmPhone::CFrmPhone() : CFrmPageBase(res::kPhoneSettingsPage, res::kPhoneSettingsTitle) {}

}  // namespace zorvex::applet
