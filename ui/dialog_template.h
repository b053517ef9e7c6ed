// The forms that a module's resources are written in: dialog templates in dialog units and
// menus for the menu bar. Templates are plain data, compiled into the module that owns them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvex::platform::ui {

// Names of the built-in window classes. Class names compare without regard to case.
inline constexpr std::u16string_view kDialogClass = u"Dialog";
inline constexpr std::u16string_view kButtonClass = u"Button";
inline constexpr std::u16string_view kStaticClass = u"Static";
inline constexpr std::u16string_view kEditClass = u"Edit";
inline constexpr std::u16string_view kComboBoxClass = u"ComboBox";
inline constexpr std::u16string_view kListBoxClass = u"ListBox";
inline constexpr std::u16string_view kUpDownClass = u"UpDown";
inline constexpr std::u16string_view kMenuBarClass = u"MenuBar";

// One control of a dialog. Coordinates are dialog units: a quarter of the font's average
// character width horizontally, an eighth of its height vertically.
struct DialogItem {
  int id = -1;
  std::u16string cls;
  std::u16string text;
  uint32_t style = 0;  // WS_VISIBLE and WS_CHILD are added when the dialog is created
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  uint32_t exStyle = 0;
};

struct DialogTemplate {
  int id = 0;
  std::u16string title;
  uint32_t style = 0;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  std::u16string font = u"Tahoma";
  int fontPoints = 8;
  std::vector<DialogItem> items;
};

// A menu item: a command, or (with children) a popup of further items.
struct MenuItem {
  std::u16string text;
  int command = 0;
  std::vector<MenuItem> children;
  bool enabled = true;
};

// A menu resource. On the menu bar its first item is the left soft key, its second the right.
struct MenuTemplate {
  int id = 0;
  std::vector<MenuItem> items;
};

}  // namespace zorvex::platform::ui
