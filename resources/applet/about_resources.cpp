#include "resources/applet/applet_resources.h"
#include "resources/applet/page_resources.h"

namespace zorvex::resources::applet {

void AddAboutResources(platform::ui::ModuleResources& r) {
  r.dialogs[kAboutPage] = PageTemplate(kAboutPage, kAboutTitle, u"About");
}

}  // namespace zorvex::resources::applet
