// Push buttons, check boxes and radio buttons.
#include <algorithm>

#include "ui/window_manager.h"

namespace zorvex::platform::ui {

namespace {

uint32_t Kind(const Window& w) { return w.style & BS_TYPEMASK; }

// The radio group of a button: from the nearest sibling at or before it that starts a group
// (WS_GROUP) up to the next one that starts another.
std::vector<Hwnd> RadioGroup(WindowManager& wm, Hwnd button) {
  const Window* parent = wm.Find(wm.GetParent(button));
  if (!parent) return {button};
  const auto& all = parent->children;
  auto at = std::find(all.begin(), all.end(), button);
  auto first = at;
  while (first != all.begin()) {
    const Window* w = wm.Find(*first);
    if (w && (w->style & WS_GROUP)) break;
    --first;
  }
  std::vector<Hwnd> group{*first};
  for (auto it = first + 1; it != all.end(); ++it) {
    const Window* w = wm.Find(*it);
    if (w && (w->style & WS_GROUP)) break;
    group.push_back(*it);
  }
  return group;
}

void SetCheck(WindowManager& wm, Window& w, int check) {
  if (w.check == check) return;
  w.check = check;
  wm.Changed(w.hwnd, Change::kState);
}

}  // namespace

LResult ButtonProc(WindowManager& wm, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  Window* w = wm.Find(hwnd);
  if (!w) return 0;
  switch (message) {
    case BM_GETCHECK:
      return w->check;
    case BM_SETCHECK:
      SetCheck(wm, *w, static_cast<int>(wParam));
      return 0;
    case BM_CLICK:
    case kInputClick:
      // A tap: auto buttons change their own state first, then the parent hears of it.
      if (Kind(*w) == BS_AUTOCHECKBOX) {
        SetCheck(wm, *w, w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      } else if (Kind(*w) == BS_AUTORADIOBUTTON) {
        for (Hwnd other : RadioGroup(wm, hwnd)) {
          Window* o = wm.Find(other);
          if (o && o != w && o->cls == kButtonClass && Kind(*o) == BS_AUTORADIOBUTTON) {
            SetCheck(wm, *o, BST_UNCHECKED);
          }
        }
        SetCheck(wm, *w, BST_CHECKED);
      }
      NotifyParent(wm, hwnd, BN_CLICKED);
      return 0;
    default:
      return wm.DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace zorvex::platform::ui
