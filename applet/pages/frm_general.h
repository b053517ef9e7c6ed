// The General page: the switch that takes calls over and the calling-card profiles; its OK saves
// and publishes.
#pragma once

#include "applet/pages/frm_provider.h"
#include "applet/pages/page_base.h"
namespace zorvex::applet {

class CFrmGeneral : public CFrmPageBase {
 public:
  explicit CFrmGeneral(CFrmProvider& provider);

 protected:
  CFrmProvider& m_provider;
};

}  // namespace zorvex::applet
