// The Phone settings page: the switches of "PhoneSettings".
#pragma once

#include "applet/pages/page_base.h"

namespace zorvex::applet {

class CFrmPhone : public CFrmPageBase {
 public:
  CFrmPhone();
};

}  // namespace zorvex::applet
