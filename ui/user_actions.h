// What a person does: the one way into the model for tests, for the Qt renderer and for the
// cross-process ui tool alike. Each action checks that a person could do it (the window is
// there, shown and enabled, its dialog not behind a modal one), then delivers it to the
// control, which notifies its parent. A program's own changes (SetWindowText, CB_SETCURSEL...)
// never notify; these do.
#pragma once

#include <string>
#include <string_view>

#include "ui/window_manager.h"

namespace zorvex::platform::ui {

enum class SoftKey { kLeft = 0, kRight = 1 };

class UserActions {
 public:
  struct Outcome {
    bool ok = true;
    std::string error;  // why a person could not do it
    explicit operator bool() const { return ok; }
  };

  explicit UserActions(WindowManager& wm) : wm_(wm) {}

  // Taps a button (push, check box, radio button).
  Outcome Click(Hwnd button);
  // Taps the Done ("ok") button of a full-screen dialog: command IDOK.
  Outcome ClickDone(Hwnd dialog);
  // Chooses an item of a list box or combo box (closing an open drop-down).
  Outcome ChooseItem(Hwnd list, int index);
  // Selects the whole text of an edit (or of a combo's edit field) and types text over it.
  Outcome TypeText(Hwnd edit, std::u16string_view text);
  Outcome OpenDropDown(Hwnd combo);
  Outcome CloseDropDown(Hwnd combo);
  // Steps a spinner; delta is the signed number of steps.
  Outcome Spin(Hwnd spinner, int delta);
  // Expands a spinner into the full list of its buddy.
  Outcome Expand(Hwnd spinner);
  Outcome PressSoftKey(Hwnd owner, SoftKey key);
  // Chooses a command of the owner's menu bar, on a soft key or in a soft key's popup.
  Outcome ChooseMenuCommand(Hwnd owner, int command);
  // A key press on the foreground window's focused control (the dialog handles Enter,
  // Escape, the soft keys and the arrows first).
  Outcome PressKey(uint32_t virtualKey);
  // A key that types a character no virtual key names alone (a keypad's '*', '#', '+'):
  // WM_CHAR to the foreground window's focused control (or the window itself).
  Outcome TypeCharacter(char16_t character);
  // The close button of a top-level window: WM_CLOSE.
  Outcome Close(Hwnd topLevel);

  // Whether a person could act on the window now (shown, enabled, not behind a modal
  // dialog); cls, when not empty, is the class the action needs.
  Outcome Reachable(Hwnd hwnd, std::u16string_view cls);

 private:
  static Outcome Refused(std::string why) { return {false, std::move(why)}; }

  WindowManager& wm_;
};

}  // namespace zorvex::platform::ui
