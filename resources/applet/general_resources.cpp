#include "resources/applet/applet_resources.h"
#include "resources/applet/page_resources.h"

namespace zorvex::resources::applet {

void AddGeneralResources(platform::ui::ModuleResources& r) {
  r.dialogs[kGeneralPage] = PageTemplate(kGeneralPage, kGeneralTitle, u"General");
}

}  // namespace zorvex::resources::applet
