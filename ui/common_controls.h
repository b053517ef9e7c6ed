// The common controls: tab control, list view with its header, and the command bar; their
// messages, notifications and structures, and the scroll bars every window can have. The
// numbers are the ones the product's forms were written against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/module_resources.h"
#include "ui/window_manager.h"

namespace zorvex::platform::ui {

inline constexpr std::u16string_view kTabClass = u"SysTabControl32";
inline constexpr std::u16string_view kListViewClass = u"SysListView32";
inline constexpr std::u16string_view kHeaderClass = u"SysHeader32";
inline constexpr std::u16string_view kCommandBarClass = u"CommandBar";

// Generic notifications.
constexpr int NM_CLICK = -2;
constexpr int NM_DBLCLK = -3;

// ---- Tab control.
constexpr uint32_t TCM_GETITEMCOUNT = 0x1304;
constexpr uint32_t TCM_GETITEM = 0x133C;
constexpr uint32_t TCM_INSERTITEM = 0x133E;
constexpr uint32_t TCM_GETCURSEL = 0x130B;
constexpr uint32_t TCM_SETCURSEL = 0x130C;
constexpr uint32_t TCM_ADJUSTRECT = 0x1328;
constexpr int TCN_SELCHANGE = -551;
constexpr int TCN_SELCHANGING = -552;
constexpr uint32_t TCIF_TEXT = 0x1;
constexpr uint32_t TCIF_IMAGE = 0x2;
struct TabItem {
  uint32_t mask = TCIF_TEXT;
  const char16_t* text = nullptr;  // TCM_GETITEM: a buffer of textMax characters
  int textMax = 0;
  int image = -1;
};
// Height of the tab row at 96 dpi; the tabs sit at the bottom of the control.
constexpr int kTabRowHeight = 24;

// ---- Header.
constexpr uint32_t HDM_GETITEMCOUNT = 0x1200;
constexpr uint32_t HDM_GETITEM = 0x120B;
constexpr uint32_t HDM_SETITEM = 0x120C;
constexpr int HDN_ITEMCLICK = -322;
constexpr uint32_t HDI_WIDTH = 0x1;
constexpr uint32_t HDI_TEXT = 0x2;
constexpr uint32_t HDI_FORMAT = 0x4;
constexpr uint32_t HDI_IMAGE = 0x20;
constexpr int HDF_LEFT = 0x0000;
constexpr int HDF_BITMAP_ON_RIGHT = 0x1000;
constexpr int HDF_STRING = 0x4000;
constexpr int HDF_IMAGE = 0x0800;
struct HeaderItem {
  uint32_t mask = 0;
  int width = 0;
  const char16_t* text = nullptr;
  int textMax = 0;
  int format = 0;
  int image = 0;
};
struct HeaderNotify {
  NotifyHeader hdr;
  int item = 0;
  int button = 0;
};

// ---- List view.
constexpr uint32_t LVS_REPORT = 0x0001;
constexpr uint32_t LVS_SINGLESEL = 0x0004;
constexpr uint32_t LVS_SHOWSELALWAYS = 0x0008;
constexpr uint32_t LVS_NOSORTHEADER = 0x8000;
constexpr uint32_t LVM_GETITEMCOUNT = 0x1004;
constexpr uint32_t LVM_DELETEITEM = 0x1008;
constexpr uint32_t LVM_DELETEALLITEMS = 0x1009;
constexpr uint32_t LVM_GETNEXTITEM = 0x100C;
constexpr uint32_t LVM_GETHEADER = 0x101F;
constexpr uint32_t LVM_SETITEMSTATE = 0x102B;
constexpr uint32_t LVM_SORTITEMS = 0x1030;
constexpr uint32_t LVM_GETITEM = 0x104B;
constexpr uint32_t LVM_SETITEM = 0x104C;
constexpr uint32_t LVM_INSERTITEM = 0x104D;
constexpr uint32_t LVM_INSERTCOLUMN = 0x1061;
constexpr uint32_t LVM_GETITEMTEXT = 0x1073;
constexpr uint32_t LVM_SETITEMTEXT = 0x1074;
constexpr uint32_t LVIF_TEXT = 0x1;
constexpr uint32_t LVIF_PARAM = 0x4;
constexpr uint32_t LVIF_STATE = 0x8;
constexpr uint32_t LVIS_FOCUSED = 0x1;
constexpr uint32_t LVIS_SELECTED = 0x2;
constexpr uint32_t LVNI_SELECTED = 0x2;
constexpr int LVN_ITEMCHANGED = -101;
constexpr int LVN_DELETEITEM = -103;
constexpr int LVN_COLUMNCLICK = -108;
constexpr uint32_t LVCF_FMT = 0x1;
constexpr uint32_t LVCF_WIDTH = 0x2;
constexpr uint32_t LVCF_TEXT = 0x4;
struct ListViewItem {
  uint32_t mask = 0;
  int item = 0;
  int subItem = 0;
  uint32_t state = 0;
  uint32_t stateMask = 0;
  const char16_t* text = nullptr;  // LVM_GETITEMTEXT: a buffer of textMax characters
  int textMax = 0;
  int image = 0;
  LParam lParam = 0;
};
struct ListViewColumn {
  uint32_t mask = 0;
  int format = 0;
  int width = 0;
  const char16_t* text = nullptr;
};
struct ListViewNotify {
  NotifyHeader hdr;
  int item = -1;
  int subItem = 0;
  uint32_t newState = 0;
  uint32_t oldState = 0;
  uint32_t changed = 0;
  LParam lParam = 0;
};
// LVM_SORTITEMS: lParam points to this; compare answers <0, 0, >0 for the item data words.
struct ListViewSort {
  LParam sortParam = 0;
  intptr_t (*compare)(LParam a, LParam b, LParam sortParam) = nullptr;
};

// ---- Command bar: a bar at the top of a window with a menu; its commands go to the owner.
constexpr uint32_t kCommandBarInsertMenu = WM_USER + 0x340;  // lParam: const MenuTemplate*
int CommandBarHeight(const WindowManager& wm);
// A command bar on owner (id as given); kNoWindow when owner is unknown.
Hwnd CommandBarCreate(WindowManager& wm, Hinstance module, Hwnd owner, int id);
// Inserts menu resource menuId of module at button position; false when it is missing.
bool CommandBarInsertMenubar(WindowManager& wm, Hwnd bar, Hinstance module, int menuId,
                             int position);
bool CommandBarShow(WindowManager& wm, Hwnd bar, bool show);

// ---- Scroll bars.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr uint32_t SIF_RANGE = 0x1;
constexpr uint32_t SIF_PAGE = 0x2;
constexpr uint32_t SIF_POS = 0x4;
constexpr uint32_t SIF_DISABLENOSCROLL = 0x8;
constexpr uint32_t SIF_TRACKPOS = 0x10;
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGELEFT = 2;
constexpr int SB_PAGERIGHT = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_LEFT = 6;
constexpr int SB_RIGHT = 7;
constexpr int SB_ENDSCROLL = 8;
struct ScrollInfo {
  uint32_t size = 28;
  uint32_t mask = 0;
  int min = 0;
  int max = 0;
  uint32_t page = 0;
  int pos = 0;
  int trackPos = 0;
};
// Returns the position now set.
int SetScrollInfo(WindowManager& wm, Hwnd hwnd, int bar, const ScrollInfo& info, bool redraw);
bool GetScrollInfo(WindowManager& wm, Hwnd hwnd, int bar, ScrollInfo* info);

// ---- The state the controls keep (Window::extra).
struct TabState : ControlData {
  std::vector<std::u16string> items;
  int selection = -1;
  std::string Describe() const override;
  std::vector<std::string> Lines() const override;
  int SelectedLine() const override { return selection; }
};

struct ListViewRow {
  std::vector<std::u16string> texts;  // one per column
  LParam data = 0;
};
struct ListViewState : ControlData {
  Hwnd header = kNoWindow;
  std::vector<ListViewRow> rows;
  int selection = -1;
  std::string Describe() const override;
  std::vector<std::string> Lines() const override;
  int SelectedLine() const override { return selection; }
};

struct HeaderColumn {
  std::u16string text;
  int width = 0;
  int format = HDF_STRING;
  int image = 0;
};
struct HeaderState : ControlData {
  std::vector<HeaderColumn> columns;
  std::string Describe() const override;
};

struct CommandBarState : ControlData {
  Hwnd owner = kNoWindow;
  MenuTemplate menu;
  std::string Describe() const override;
};

// Typed access to a control's state; null when hwnd is not that control.
TabState* TabOf(WindowManager& wm, Hwnd hwnd);
ListViewState* ListViewOf(WindowManager& wm, Hwnd hwnd);
HeaderState* HeaderOf(WindowManager& wm, Hwnd hwnd);
CommandBarState* CommandBarOf(WindowManager& wm, Hwnd hwnd);

// How a person's action reaches these controls (see user_actions.h).
constexpr uint32_t kInputPickTab = WM_USER + 0x320;      // tab control; wParam: index
constexpr uint32_t kInputSelectRow = WM_USER + 0x321;    // list view; wParam: row
constexpr uint32_t kInputClickColumn = WM_USER + 0x322;  // list view; wParam: column
constexpr uint32_t kInputActivateRow = WM_USER + 0x323;  // list view; wParam: row (double tap)
constexpr uint32_t kInputBarCommand = WM_USER + 0x324;   // command bar; wParam: command

}  // namespace zorvex::platform::ui

namespace zorvex::platform::ui {

// Loading the common controls: the program states the structure's size (8) and the classes it
// needs; every class of this window system is always there, so this only checks the request.
struct InitCommonControlsInfo {
  uint32_t size = 0;
  uint32_t classes = 0;
};
constexpr uint32_t ICC_TAB_CLASSES = 0x0008;
constexpr uint32_t ICC_DATE_CLASSES = 0x0100;
bool InitCommonControlsEx(const InitCommonControlsInfo* info);

// The shell's menu bar from a description of 36 bytes as the program fills it; flags bit 1
// makes an empty bar (no soft keys), otherwise menu resource menuId of instance.
constexpr uint32_t SHCMBF_EMPTYBAR = 0x0001;
struct MenuBarInfo {
  uint32_t size = 0;
  Hwnd owner = kNoWindow;
  uint32_t flags = 0;
  int menuId = 0;
  Hinstance instance = nullptr;
  Hwnd bar = kNoWindow;  // filled in
};
constexpr uint32_t kMenuBarInfoSize = 36;
bool ShCreateMenuBar(WindowManager& wm, MenuBarInfo* info);

}  // namespace zorvex::platform::ui
