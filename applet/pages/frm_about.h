// The About page: picture, title, version and build.
#pragma once

#include "applet/pages/page_base.h"

namespace zorvex::applet {

class CFrmAbout : public CFrmPageBase {
 public:
  CFrmAbout();
};

}  // namespace zorvex::applet
