#include "applet/pages/frm_about.h"

#include "resources/applet/applet_resources.h"

namespace zorvex::applet {

namespace res = resources::applet;

CFrmAbout::CFrmAbout() : CFrmPageBase(res::kAboutPage, res::kAboutTitle) {}

}  // namespace zorvex::applet
