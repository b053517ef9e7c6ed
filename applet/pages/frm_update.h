// The Update page: starts the update tool and reloads the reference tables after it.
#pragma once

#include "applet/pages/frm_provider.h"
#include "applet/pages/page_base.h"
namespace zorvex::applet {

class CFrmUpdate : public CFrmPageBase {
 public:
  explicit CFrmUpdate(CFrmProvider& provider);

 protected:
  CFrmProvider& m_provider;
};

}  // namespace zorvex::applet
