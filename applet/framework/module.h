// The module-wide values of the applet library: set when the module is loaded (or by a test),
// read by every part of it. The window manager and the environment are those of the process
// that loaded the module; the instance handle finds the module's own resources.
#pragma once

#include "platform/base/env.h"
#include "ui/module_resources.h"
#include "ui/window_manager.h"

namespace zorvex::applet {

namespace ui = platform::ui;
using ui::Hwnd;
using ui::LParam;
using ui::LResult;
using ui::WParam;

struct Module {
  ui::Hinstance instance = nullptr;
  ui::WindowManager* wm = nullptr;
  const platform::Env* env = nullptr;
  // True when the screen has at least 192 logical pixels per inch.
  bool highResolution = false;
  // The application's title ("Zorvex 1.0"), or an empty string.
  const char16_t* appTitle = u"";
  // The active modeless dialog and the most recently activated window (for message pumps).
  Hwnd activeDialog = ui::kNoWindow;
  Hwnd acceleratorWindow = ui::kNoWindow;
};

Module& TheModule();
inline ui::WindowManager& Wm() { return *TheModule().wm; }

// A string resource of the module as a garbage-collected string (null when out of memory).
class CString;
CString* GcLoadString(int id);

}  // namespace zorvex::applet
