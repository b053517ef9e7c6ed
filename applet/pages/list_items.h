// Drop-down lists whose items carry a record's id as item data.
#pragma once

#include <cstdint>

#include "applet/framework/module.h"

namespace zorvex::applet {

// Selects the first item of list whose item data is id; false (selection unchanged) when none.
inline bool SelectItemWithData(Hwnd list, uint32_t id) {
  ui::WindowManager& wm = Wm();
  auto count = wm.SendMessage(list, ui::CB_GETCOUNT);
  for (LResult i = 0; i < count; ++i) {
    if (static_cast<uint32_t>(wm.SendMessage(list, ui::CB_GETITEMDATA, static_cast<WParam>(i))) ==
        id) {
      wm.SendMessage(list, ui::CB_SETCURSEL, static_cast<WParam>(i));
      return true;
    }
  }
  return false;
}

}  // namespace zorvex::applet
