// The parts of the applet's resources, one file per page with its dialogs: each adds its
// templates, menus, strings and images to the module's resources. String ids: General and
// the profile dialog 200-249, Card settings and the sequence editor 250-299, Phone settings,
// Update and About 300-349.
#pragma once

#include "ui/module_resources.h"

namespace zorvex::resources::applet {

// A page's template with its header: the header picture (5040) at the top-left corner and
// the large title over it; the page's own controls follow.
platform::ui::DialogTemplate PageTemplate(int id, int titleId, const char16_t* title);

void AddGeneralResources(platform::ui::ModuleResources& r);        // 106, 108
void AddCardSettingsResources(platform::ui::ModuleResources& r);   // 102, 114, 115, 116
void AddPhoneSettingsResources(platform::ui::ModuleResources& r);  // 110
void AddUpdateResources(platform::ui::ModuleResources& r);         // 111, 133, 126
void AddAboutResources(platform::ui::ModuleResources& r);          // 134, picture 135

}  // namespace zorvex::resources::applet
