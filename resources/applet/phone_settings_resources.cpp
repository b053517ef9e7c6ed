#include "resources/applet/applet_resources.h"
#include "resources/applet/page_resources.h"

namespace zorvex::resources::applet {

void AddPhoneSettingsResources(platform::ui::ModuleResources& r) {
  r.dialogs[kPhoneSettingsPage] =
      PageTemplate(kPhoneSettingsPage, kPhoneSettingsTitle, u"Phone settings");
}

}  // namespace zorvex::resources::applet
