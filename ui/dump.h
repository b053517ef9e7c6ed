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

#include <cstdint>
#include <string>

#include "ui/window_manager.h"

namespace zorvex::platform::ui {

// What a picture holds. By default everything; the readable form (what `zorvex-device ui
// dump` prints) leaves out windows that are not shown, with all inside them, and shortens
// long lists to their first items and those around the selection:
//       [0] "Afghanistan" data=4
//       ... 76 more
//       [81]* "Germany" data=276
struct DumpOptions {
  bool hidden = true;          // windows that are not shown
  size_t longList = SIZE_MAX;  // a list of more items than this is shortened
};
DumpOptions ReadableDump();

// One window and everything below it.
std::string DumpWindowTree(const WindowManager& wm, Hwnd hwnd);
std::string DumpWindowTree(const WindowManager& wm, Hwnd hwnd, Hwnd foreground,
                           const DumpOptions& options);
// Every top-level window of the manager's thread, oldest first.
std::string DumpTopLevels(const WindowManager& wm);
// The same, with [foreground] on the window foreground names: the device's one foreground
// window, which may be another process's (then no window here is marked).
std::string DumpTopLevels(const WindowManager& wm, Hwnd foreground);
// The text a person sees of a window: bullets for a masked field.
std::u16string VisibleText(const Window& w);

}  // namespace zorvex::platform::ui
