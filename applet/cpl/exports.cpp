// The library installed as "\Windows\Zorvex.cpl": loading it attaches the module to the
// loading program's window system and environment (which the program registers before it
// loads applets); unloading detaches it. Its one export is the control-panel entry point.
#include "applet/cpl/control_panel_entry.h"
#include "resources/applet/applet_resources.h"

namespace {

__attribute__((constructor)) void OnLoad() {
  namespace ui = zorvex::platform::ui;
  zorvex::applet::AttachModule(&zorvex::resources::applet::Resources(), ui::ProcessWindowManager(),
                               ui::ProcessEnv());
}

__attribute__((destructor)) void OnUnload() { zorvex::applet::DetachModule(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t CPlApplet(uintptr_t parent,
                                                                    uint32_t message,
                                                                    intptr_t lParam1,
                                                                    intptr_t lParam2) {
  return zorvex::applet::CplEntry(parent, message, lParam1, lParam2);
}
