#include "resources/applet/applet_resources.h"
#include "resources/applet/page_resources.h"

namespace zorvex::resources::applet {

void AddCardSettingsResources(platform::ui::ModuleResources& r) {
  r.dialogs[kCardSettingsPage] =
      PageTemplate(kCardSettingsPage, kCardSettingsTitle, u"Card settings");
}

}  // namespace zorvex::resources::applet
