// The menu bar: two soft keys from a menu resource. A soft key with a command sends it to the
// owner; one with a popup opens the popup, whose items send theirs.
#include "ui/window_manager.h"

namespace zorvex::platform::ui {

namespace {

const MenuItem* FindCommand(const std::vector<MenuItem>& items, int command) {
  for (const MenuItem& item : items) {
    if (item.children.empty() && item.command == command) return &item;
    if (const MenuItem* found = FindCommand(item.children, command)) return found;
  }
  return nullptr;
}

void SendCommand(WindowManager& wm, Hwnd owner, int command) {
  wm.SendMessage(owner, WM_COMMAND, MakeWParam(static_cast<uint16_t>(command), 0), 0);
}

}  // namespace

LResult MenuBarProc(WindowManager& wm, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  Window* w = wm.Find(hwnd);
  if (!w || !w->menuBar) return wm.DefWindowProc(hwnd, message, wParam, lParam);
  MenuBarState& bar = *w->menuBar;
  switch (message) {
    case kInputSoftKey: {
      auto index = static_cast<size_t>(wParam);
      if (index >= bar.menu.items.size()) return 0;
      const MenuItem item = bar.menu.items[index];
      if (!item.enabled) return 0;
      if (!item.children.empty()) {
        bar.openPopup = static_cast<int>(index);
        wm.Changed(hwnd, Change::kState);
        wm.SendMessage(bar.owner, WM_INITMENUPOPUP, 0, static_cast<LParam>(index));
        return 1;
      }
      bar.openPopup = -1;
      SendCommand(wm, bar.owner, item.command);
      return 1;
    }
    case kInputMenuCommand: {
      int command = static_cast<int>(wParam);
      const MenuItem* item = FindCommand(bar.menu.items, command);
      if (!item || !item->enabled) return 0;
      bar.openPopup = -1;
      wm.Changed(hwnd, Change::kState);
      SendCommand(wm, bar.owner, command);
      return 1;
    }
    default:
      return wm.DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace zorvex::platform::ui
