#include "applet/pages/frm_update.h"

#include "resources/applet/applet_resources.h"

namespace zorvex::applet {

namespace res = resources::applet;

CFrmUpdate::CFrmUpdate(CFrmProvider& provider)
    : CFrmPageBase(res::kUpdatePage, res::kUpdateTitle), m_provider(provider) {}

}  // namespace zorvex::applet
