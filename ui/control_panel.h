// The control panel's side of an applet: the messages of the applet entry point CPlApplet,
// the new-style applet information record (468 bytes, as applets fill it), and what an applet
// library finds in the process that loaded it: the process's window manager and environment,
// registered by the program before it loads any applet.
#pragma once

#include <cstdint>

#include "platform/base/env.h"
#include "ui/window_manager.h"

namespace zorvex::platform::ui {

constexpr uint32_t CPL_INIT = 1;
constexpr uint32_t CPL_GETCOUNT = 2;
constexpr uint32_t CPL_INQUIRE = 3;
constexpr uint32_t CPL_SELECT = 4;
constexpr uint32_t CPL_DBLCLK = 5;
constexpr uint32_t CPL_STOP = 6;
constexpr uint32_t CPL_EXIT = 7;
constexpr uint32_t CPL_NEWINQUIRE = 8;

// The applet entry point's name and type.
inline constexpr const char* kCplAppletExport = "CPlApplet";
using CplAppletFn = int32_t (*)(Hwnd parent, uint32_t message, intptr_t lParam1, intptr_t lParam2);

// The new-style applet information (CPL_NEWINQUIRE). Handles are 32-bit here, as the record
// has a fixed layout of 468 bytes.
struct NewCplInfo {
  uint32_t size;
  uint32_t flags;
  uint32_t helpContext;
  uint32_t appData;
  uint32_t icon;  // an icon (bitmap) of the process's window manager
  char16_t name[32];
  char16_t info[64];
  char16_t helpFile[128];
};
static_assert(sizeof(NewCplInfo) == 468);

// The process's window system and environment for libraries it loads (null: none). The
// program sets them before loading and clears them before they go. Safe for concurrent use.
void SetProcessWindowManager(WindowManager* wm);
WindowManager* ProcessWindowManager();
void SetProcessEnv(const Env* env);
const Env* ProcessEnv();

}  // namespace zorvex::platform::ui
