// The call-time dialog's resources, compiled in: dialog template, menu bar and string table of
// the touch-screen build (template 5, menu 201) and of the keypad build (template 129,
// menu 202).
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "ui/dialog_template.h"

namespace zorvex::resources::dialgate {

// Control identifiers of the touch-screen dialog.
enum TouchControl : int {
  kContinueWithoutCard = 3,
  kProfileCombo = 202,
  kLocationCombo = 203,
  kAccessCombo = 214,
  kInternationalRadio = 210,
  kLocalRadio = 212,
  kHomeRadio = 213,  // hidden in the template, in the place of 212
};

// Control identifiers of the keypad dialog.
enum KeypadControl : int {
  kProfileList = 1000,
  kCallTypeList = 1001,
  kProfileSpinner = 1002,
  kCallTypeSpinner = 1003,
  kLocationList = 1005,
  kLocationSpinner = 1006,
  kAccessList = 1007,
  kAccessSpinner = 1008,
  kProfileLabel = 2001,
  kAccessLabel = 2002,
  kCallTypeLabel = 2003,
  kLocationLabel = 2004,
};

// Menu commands.
inline constexpr int kTalkCommand = 1;
inline constexpr int kCancelCommand = 2;
inline constexpr int kKeypadPlainCallCommand = 32774;  // the keypad's right soft key "Cancel"

// String identifiers.
inline constexpr int kTouchCannotCompose = 101;
inline constexpr int kTouchTitle = 102;
inline constexpr int kHomeCallText = 129;
inline constexpr int kInternationalCallText = 130;
inline constexpr int kLocalCallText = 131;
inline constexpr int kKeypadCannotCompose = 201;
inline constexpr int kKeypadTitle = 202;

// One build's resources. strings maps a string identifier to its text.
struct DialogResources {
  platform::ui::DialogTemplate dialog;
  platform::ui::MenuTemplate menu;
  std::map<int, std::u16string> strings;

  // The text of a string identifier; empty when the table has none.
  std::u16string_view String(int id) const {
    auto it = strings.find(id);
    return it == strings.end() ? std::u16string_view() : std::u16string_view(it->second);
  }
};

const DialogResources& TouchResources();
const DialogResources& KeypadResources();

}  // namespace zorvex::resources::dialgate
