// The up-down control (spinner). Paired with a buddy list it steps through the list's items,
// wraps around with UDS_WRAP and can be expanded into the full list.
#include <algorithm>
#include <string>

#include "ui/common_controls.h"
#include "ui/window_manager.h"

namespace zorvex::platform::ui {

namespace {

bool IsList(const Window* w) { return w && (w->cls == kListBoxClass || w->cls == kComboBoxClass); }

// The spinner's range: a buddy list's items, otherwise the range set by the program.
void Range(const Window& spinner, const Window* buddy, int* lower, int* upper) {
  if (IsList(buddy)) {
    *lower = 0;
    *upper = static_cast<int>(buddy->list.items.size()) - 1;
  } else {
    *lower = spinner.updown.lower;
    *upper = spinner.updown.upper;
  }
}

LResult Step(WindowManager& wm, Hwnd hwnd, int delta) {
  Window* w = wm.Find(hwnd);
  if (!w) return 0;
  Hwnd buddyHwnd = w->updown.buddy;
  const Window* buddy = wm.Find(buddyHwnd);
  int lower, upper;
  Range(*w, buddy, &lower, &upper);
  if (IsList(buddy) && upper < lower) return 0;  // an empty list: nothing to step to
  if (buddy && !buddy->Enabled()) return 0;      // a disabled list cannot be stepped
  // A range set with its bounds the other way round runs backwards: "up" moves towards the
  // second bound, so the position falls.
  if (lower > upper) {
    std::swap(lower, upper);
    delta = -delta;
  }
  int pos = IsList(buddy) ? std::max(buddy->list.selection, 0) : w->updown.pos;
  UpDownNotify nm;
  nm.hdr = {hwnd, static_cast<uintptr_t>(w->id), UDN_DELTAPOS};
  nm.iPos = pos;
  nm.iDelta = delta;
  Hwnd parent = wm.GetParent(hwnd);
  // The parent may refuse the step (nonzero) or change it.
  if (wm.SendMessage(parent, WM_NOTIFY, static_cast<WParam>(w->id), PtrParam(&nm)) != 0) return 0;
  if ((w = wm.Find(hwnd)) == nullptr) return 0;
  int next = pos + nm.iDelta;
  int span = upper - lower + 1;
  if (next < lower || next > upper) {
    if (w->style & UDS_WRAP) {
      next = lower + (((next - lower) % span) + span) % span;
    } else {
      next = std::clamp(next, lower, upper);
    }
  }
  w->updown.pos = next;
  wm.Changed(hwnd, Change::kState);
  buddy = wm.Find(buddyHwnd);
  if (buddy && buddy->cls == kListBoxClass) {
    // Moving the spinner is the person choosing the buddy's item; it notifies as such, even
    // when a one-item list wraps onto the same item.
    wm.SendMessage(buddyHwnd, kInputChooseItem, static_cast<WParam>(next));
  } else if (buddy && buddy->cls == kComboBoxClass) {
    wm.SendMessage(buddyHwnd, kInputChooseItem, static_cast<WParam>(next));
  } else if (buddy && (w->style & UDS_SETBUDDYINT)) {
    std::string digits = std::to_string(next);
    wm.SetWindowText(buddyHwnd, std::u16string(digits.begin(), digits.end()));
  }
  // The parent hears the new position as a scroll of the spinner (vertical unless UDS_HORZ).
  if ((w = wm.Find(hwnd)) != nullptr) {
    uint32_t scroll = (w->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    wm.SendMessage(wm.GetParent(hwnd), scroll,
                   MakeWParam(SB_THUMBPOSITION, static_cast<uint16_t>(next)),
                   static_cast<LParam>(hwnd));
  }
  return 1;
}

}  // namespace

LResult UpDownProc(WindowManager& wm, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  Window* w = wm.Find(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_CREATE:
      if (w->style & UDS_AUTOBUDDY) {
        // The buddy is the control made just before the spinner.
        const Window* parent = wm.Find(w->parent);
        if (parent && parent->children.size() >= 2) {
          w->updown.buddy = parent->children[parent->children.size() - 2];
        }
      }
      return 0;
    case UDM_SETRANGE32:
      w->updown.lower = static_cast<int>(static_cast<intptr_t>(wParam));
      w->updown.upper = static_cast<int>(lParam);
      wm.Changed(hwnd, Change::kState);
      return 0;
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = w->updown.lower;
      if (lParam) *ParamPtr<int>(lParam) = w->updown.upper;
      return 0;
    case UDM_SETPOS32: {
      int old = w->updown.pos;
      w->updown.pos = static_cast<int>(lParam);
      wm.Changed(hwnd, Change::kState);
      return old;
    }
    case UDM_GETPOS32:
      return w->updown.pos;
    case UDM_SETBUDDY: {
      Hwnd old = w->updown.buddy;
      w->updown.buddy = static_cast<Hwnd>(wParam);
      wm.Changed(hwnd, Change::kState);
      return static_cast<LResult>(old);
    }
    case UDM_GETBUDDY:
      return static_cast<LResult>(w->updown.buddy);
    case WM_KEYDOWN:
      if (wParam == VK_LEFT || wParam == VK_DOWN) return Step(wm, hwnd, -1);
      if (wParam == VK_RIGHT || wParam == VK_UP) return Step(wm, hwnd, 1);
      return 0;
    case kInputSpin:
      return Step(wm, hwnd, static_cast<int>(static_cast<intptr_t>(wParam)));
    case kInputExpand: {
      w->updown.expanded = true;
      wm.Changed(hwnd, Change::kState);
      NotifyHeader nm{hwnd, static_cast<uintptr_t>(w->id), UDN_EXPAND};
      wm.SendMessage(wm.GetParent(hwnd), WM_NOTIFY, static_cast<WParam>(w->id), PtrParam(&nm));
      return 1;
    }
    default:
      return wm.DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace zorvex::platform::ui
