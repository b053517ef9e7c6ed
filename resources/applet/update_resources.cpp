#include "resources/applet/applet_resources.h"
#include "resources/applet/page_resources.h"

namespace zorvex::resources::applet {

void AddUpdateResources(platform::ui::ModuleResources& r) {
  r.dialogs[kUpdatePage] = PageTemplate(kUpdatePage, kUpdateTitle, u"Update");
}

}  // namespace zorvex::resources::applet
