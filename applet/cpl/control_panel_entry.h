// The applet's control-panel entry: the answers of CPlApplet, the five static pages in their
// table, the sheet shown once per device (a second request brings the open one to the front),
// and the module's attach and detach.
#pragma once

#include <cstdint>

#include "applet/framework/cstring.h"
#include "applet/framework/wnd.h"
#include "applet/pages/data_path.h"
#include "ui/control_panel.h"

namespace zorvex::applet {

inline constexpr int kPageCount = 5;
inline constexpr uint32_t kAppletData = 120;

// The page table in sheet order: General, Card settings, Phone settings, Update, About.
PageTableEntry* PageTable();

// Binds the module to the process's window system and environment and runs the application's
// InitInstance; 0 when that fails (no window system: the module cannot be used).
int AttachModule(ui::Hinstance instance, ui::WindowManager* wm, const platform::Env* env);
// ExitInstance(0); forgets the window system.
void DetachModule();
bool ModuleAttached();

int32_t CplEntry(Hwnd parent, uint32_t message, intptr_t lParam1, intptr_t lParam2);

// Shows the settings sheet, or brings the one already open (in this or another process) to
// the front: 1 when it was already open, 0 after a run of the sheet.
int ShowSettingsSheet(Hwnd parent);

}  // namespace zorvex::applet
