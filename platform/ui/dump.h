// A readable text picture of windows, for assertions, debugging and the ui tool. One line per
// window, children indented; list items below their list. A masked field shows one bullet per
// character, never its text.
//
//   Dialog "Orvane Zorvex" [foreground, topmost, done button, full screen]
//     ComboBox #202 "Alice" drop-down with edit, selected 0
//       [0]* "Alice" data=0
//     Button #210 "International call" auto radio, checked
//     Edit #300 "••••" masked
//     MenuBar left "Talk" (1), right "Cancel" (2)
#pragma once

#include <string>

#include "platform/ui/window_manager.h"

namespace zorvex::platform::ui {

// One window and everything below it.
std::string DumpWindowTree(const WindowManager& wm, Hwnd hwnd);
// Every top-level window of the manager's thread, oldest first.
std::string DumpTopLevels(const WindowManager& wm);
// The same, with [foreground] on the window foreground names: the device's one foreground
// window, which may be another process's (then no window here is marked).
std::string DumpTopLevels(const WindowManager& wm, Hwnd foreground);
// The text a person sees of a window: bullets for a masked field.
std::u16string VisibleText(const Window& w);

}  // namespace zorvex::platform::ui
