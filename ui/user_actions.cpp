#include "ui/user_actions.h"

#include "platform/base/text.h"

namespace zorvex::platform::ui {

// Checks a window as a person would find it, before each action on it. Visibility applies to the
// window itself, while enabled state is checked for it and each parent up to its top-level window.
// An empty cls accepts any class; otherwise the class must match without regard to case.
UserActions::Outcome UserActions::Reachable(Hwnd hwnd, std::u16string_view cls) {
  const Window* w = wm_.Find(hwnd);
  if (!w) return Refused("no such window");
  if (!cls.empty() && !EqualsNoCase(w->cls, cls)) {
    return Refused("window is a " + Utf16ToUtf8(w->cls) + ", not a " + Utf16ToUtf8(cls));
  }
  if (!wm_.IsWindowVisible(hwnd)) return Refused("window is hidden");
  for (const Window* p = w; p; p = p->IsChild() ? wm_.Find(p->parent) : nullptr) {
    // For example, an enabled button in a disabled dialog gives "dialog is disabled".
    if (!p->Enabled()) return Refused(p == w ? "window is disabled" : "dialog is disabled");
  }
  return {};
}

UserActions::Outcome UserActions::Click(Hwnd button) {
  if (auto r = Reachable(button, kButtonClass); !r) return r;
  // Focus moves first, as a tap gives it, so the control handles the click while focused.
  wm_.SetFocus(button);
  wm_.SendMessage(button, kInputClick);
  return {};
}

UserActions::Outcome UserActions::ClickDone(Hwnd dialog) {
  if (auto r = Reachable(dialog, kDialogClass); !r) return r;
  const Window* d = wm_.Find(dialog);
  if (!(d->dialog->shellFlags & SHIDIF_DONEBUTTON)) return Refused("dialog has no Done button");
  // The dialog receives the same WM_COMMAND a click on control IDOK sends, with lParam 0 since
  // there is no such control window.
  wm_.SendMessage(dialog, WM_COMMAND, MakeWParam(IDOK, BN_CLICKED), 0);
  return {};
}

UserActions::Outcome UserActions::ChooseItem(Hwnd list, int index) {
  if (auto r = Reachable(list, {}); !r) return r;
  const Window* w = wm_.Find(list);
  if (w->cls != kListBoxClass && w->cls != kComboBoxClass) return Refused("not a list");
  // For a list of 3 items, index 3 is refused with "no item 3 (the list has 3)".
  if (index < 0 || index >= static_cast<int>(w->list.items.size())) {
    return Refused("no item " + std::to_string(index) + " (the list has " +
                   std::to_string(w->list.items.size()) + ")");
  }
  wm_.SetFocus(list);
  wm_.SendMessage(list, kInputChooseItem, static_cast<WParam>(index));
  return {};
}

UserActions::Outcome UserActions::TypeText(Hwnd edit, std::u16string_view text) {
  if (auto r = Reachable(edit, {}); !r) return r;
  const Window* w = wm_.Find(edit);
  if (w->cls == kEditClass) {
    if (w->style & ES_READONLY) return Refused("field is read-only");
  } else if (w->cls == kComboBoxClass) {
    // Only a combo of the CBS_DROPDOWN kind has an edit field to type into.
    if ((w->style & CBS_KINDMASK) != CBS_DROPDOWN) return Refused("list has no edit field");
  } else {
    return Refused("not an edit field");
  }
  wm_.SetFocus(edit);
  // The characters replace the selected text. For "ab", 'a' replaces all of it and 'b' follows;
  // empty text sends one backspace, which deletes the selection.
  wm_.SendMessage(edit, kInputSelectAll);
  if (text.empty()) wm_.SendMessage(edit, WM_CHAR, VK_BACK);
  for (char16_t ch : text) wm_.SendMessage(edit, WM_CHAR, ch);
  return {};
}

UserActions::Outcome UserActions::OpenDropDown(Hwnd combo) {
  if (auto r = Reachable(combo, kComboBoxClass); !r) return r;
  wm_.SetFocus(combo);
  // wParam 1 opens the list; CloseDropDown sends 0, without moving focus.
  wm_.SendMessage(combo, kInputDropDown, 1);
  return {};
}

UserActions::Outcome UserActions::CloseDropDown(Hwnd combo) {
  if (auto r = Reachable(combo, kComboBoxClass); !r) return r;
  wm_.SendMessage(combo, kInputDropDown, 0);
  return {};
}

UserActions::Outcome UserActions::Spin(Hwnd spinner, int delta) {
  if (auto r = Reachable(spinner, kUpDownClass); !r) return r;
  // The intptr_t cast keeps a negative delta's sign, which UpDownProc restores on the way back.
  wm_.SendMessage(spinner, kInputSpin, static_cast<WParam>(static_cast<intptr_t>(delta)));
  return {};
}

UserActions::Outcome UserActions::Expand(Hwnd spinner) {
  if (auto r = Reachable(spinner, kUpDownClass); !r) return r;
  wm_.SendMessage(spinner, kInputExpand);
  return {};
}

UserActions::Outcome UserActions::PressSoftKey(Hwnd owner, SoftKey key) {
  if (auto r = Reachable(owner, {}); !r) return r;
  Hwnd bar = wm_.MenuBarOf(owner);
  if (!bar) return Refused("window has no menu bar");
  // The menu bar answers zero when that soft key is missing or disabled.
  if (!wm_.SendMessage(bar, kInputSoftKey, static_cast<WParam>(key))) {
    return Refused("soft key is missing or disabled");
  }
  return {};
}

UserActions::Outcome UserActions::ChooseMenuCommand(Hwnd owner, int command) {
  if (auto r = Reachable(owner, {}); !r) return r;
  Hwnd bar = wm_.MenuBarOf(owner);
  if (!bar) return Refused("window has no menu bar");
  if (!wm_.SendMessage(bar, kInputMenuCommand, static_cast<WParam>(command))) {
    return Refused("menu has no enabled command " + std::to_string(command));
  }
  return {};
}

UserActions::Outcome UserActions::PressKey(uint32_t virtualKey) {
  Hwnd top = wm_.GetForegroundWindow();
  if (!top) return Refused("no window in the foreground");
  if (auto r = Reachable(top, {}); !r) return r;
  Hwnd target = wm_.GetFocus();
  // Keys go to the focused window only when it belongs to the foreground window, otherwise to the
  // foreground window itself.
  if (!target || wm_.TopLevelOf(target) != top) target = top;
  Message m{target, WM_KEYDOWN, virtualKey, 0};
  const Window* t = wm_.Find(top);
  // A dialog first gets the key as dialog navigation; when IsDialogMessage takes it, no keydown or
  // keyup is sent.
  if (t && t->IsDialog() && wm_.IsDialogMessage(top, m)) return {};
  wm_.SendMessage(target, WM_KEYDOWN, virtualKey, 0);
  // Digits, capital letters, space and backspace also produce WM_CHAR with the same code. A 'W'
  // from a dial string sends keydown, 'W' and keyup, while an arrow key sends only keydown and
  // keyup.
  bool printable = (virtualKey >= '0' && virtualKey <= '9') ||
                   (virtualKey >= 'A' && virtualKey <= 'Z') || virtualKey == ' ' ||
                   virtualKey == VK_BACK;
  if (printable) wm_.SendMessage(target, WM_CHAR, virtualKey, 0);
  wm_.SendMessage(target, WM_KEYUP, virtualKey, 0);
  return {};
}

UserActions::Outcome UserActions::TypeCharacter(char16_t character) {
  Hwnd top = wm_.GetForegroundWindow();
  if (!top) return Refused("no window in the foreground");
  if (auto r = Reachable(top, {}); !r) return r;
  Hwnd target = wm_.GetFocus();
  if (!target || wm_.TopLevelOf(target) != top) target = top;
  // Only WM_CHAR is sent, with no key down or up and no dialog navigation, for characters no
  // virtual key names.
  wm_.SendMessage(target, WM_CHAR, character, 0);
  return {};
}

UserActions::Outcome UserActions::Close(Hwnd topLevel) {
  // No visibility check here, unlike the other actions: only a top-level window that is enabled
  // can be closed.
  const Window* w = wm_.Find(topLevel);
  if (!w || w->IsChild()) return Refused("no such top-level window");
  if (!w->Enabled()) return Refused("window is disabled");
  wm_.SendMessage(topLevel, WM_CLOSE);
  return {};
}

}  // namespace zorvex::platform::ui
