#include "applet/pages/frm_general.h"

#include "resources/applet/applet_resources.h"

namespace zorvex::applet {

namespace res = resources::applet;

CFrmGeneral::CFrmGeneral(CFrmProvider& provider)
    : CFrmPageBase(res::kGeneralPage, res::kGeneralTitle), m_provider(provider) {}

}  // namespace zorvex::applet
