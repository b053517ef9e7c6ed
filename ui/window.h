// The state of one window as the model keeps it. Renderers and the dump read it; only the
// window manager and the control procedures change it, on the window's own thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ui/dialog_template.h"
#include "ui/messages.h"
#include "ui/types.h"

namespace zorvex::platform::ui {

struct ListItem {
  std::u16string text;
  LParam data = 0;
};

// The items of a list box, or the list part of a combo box.
struct ListState {
  std::vector<ListItem> items;
  int selection = -1;
};

struct EditState {
  int selStart = 0;  // the selection typed characters replace
  int selEnd = 0;
  size_t limit = 30000;
  char16_t passwordChar = 0;  // nonzero: a masked field (set by ES_PASSWORD)
};

struct UpDownState {
  int lower = 0;
  int upper = 100;
  int pos = 0;
  Hwnd buddy = kNoWindow;
  bool expanded = false;  // shown as the full list of the buddy's items
};

// Built from a menu resource by CreateMenuBar; commands go to the owner.
struct MenuBarState {
  MenuTemplate menu;
  Hwnd owner = kNoWindow;
  int openPopup = -1;  // index of the soft key whose popup is open
};

struct DialogState {
  DlgProc proc;
  int templateId = 0;
  LParam msgResult = 0;  // DWLP_MSGRESULT
  LParam user = 0;       // DWLP_USER
  bool modal = false;
  bool ended = false;
  intptr_t result = 0;
  uint32_t shellFlags = 0;  // SHIDIF_* from InitDialog
  Hwnd menuBar = kNoWindow;
  Hfont font = 0;               // made from the template's font, deleted with the dialog
  uint32_t messageBoxType = 0;  // MB_* flags when this dialog is a message box
  bool isMessageBox = false;
};

// Room for the state of controls added later (list view, tabs, property sheet...).
struct ControlData {
  virtual ~ControlData() = default;
  // For the dump: a short description after the window's text, and lines below it.
  virtual std::string Describe() const { return {}; }
  virtual std::vector<std::string> Lines() const { return {}; }
  // Which of the lines is the selected one (kept when a long list is shortened); -1 for none.
  virtual int SelectedLine() const { return -1; }
};

// The scroll bars of a window (SetScrollInfo).
struct ScrollBarState {
  int min = 0;
  int max = 0;
  int page = 0;
  int pos = 0;
  int trackPos = 0;
  bool disableNoScroll = false;
};
struct ScrollBars {
  ScrollBarState bar[2];  // SB_HORZ, SB_VERT
  int redraws = 0;        // how often a redraw was asked for
};

struct Window {
  Hwnd hwnd = kNoWindow;
  std::u16string cls;  // class name as registered
  WndProc proc;
  std::u16string text;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int id = 0;
  Hwnd parent = kNoWindow;  // children only
  Hwnd owner = kNoWindow;   // top-level windows only
  Rect rect;                // children: relative to the parent; top-level: on the screen
  std::vector<Hwnd> children;
  std::thread::id thread;
  LParam userData = 0;  // GWLP_USERDATA
  bool topmost = false;
  bool destroyed = false;
  Hfont font = 0;
  Hbitmap image = 0;  // static image controls

  int check = BST_UNCHECKED;  // buttons
  ListState list;             // list boxes and combo boxes
  EditState edit;             // edits and the edit field of a combo box
  bool dropped = false;       // combo box list open
  UpDownState updown;
  std::unique_ptr<MenuBarState> menuBar;
  std::unique_ptr<DialogState> dialog;
  std::unique_ptr<ControlData> extra;
  std::unique_ptr<ScrollBars> scroll;

  bool Visible() const { return (style & WS_VISIBLE) != 0; }
  bool Enabled() const { return (style & WS_DISABLED) == 0; }
  bool IsChild() const { return (style & WS_CHILD) != 0; }
  bool IsDialog() const { return dialog != nullptr; }
};

// What changed, for renderers that repaint.
enum class Change { kCreated, kDestroyed, kText, kState, kItems, kGeometry, kFocus, kForeground };

}  // namespace zorvex::platform::ui
