// The property sheet: one full-screen dialog with a row of tabs at the bottom and a page per
// tab. A page's window is made when its tab is first shown; accepting the sheet (the Done
// button, IDOK) sends the apply notification to every page that has a window, and closes the
// sheet unless a page refuses; cancelling (IDCANCEL, the close button) closes it.
//
// Page and sheet descriptions are filled by the program with the sizes it was written for
// (kPropSheetPageSize, kPropSheetHeaderSize); another size is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/module_resources.h"
#include "ui/window_manager.h"

namespace zorvex::platform::ui {

constexpr uint32_t kPropSheetPageSize = 40;
constexpr uint32_t kPropSheetHeaderSize = 40;

constexpr uint32_t PSP_USETITLE = 0x0008;
constexpr uint32_t PSP_USECALLBACK = 0x0080;
constexpr uint32_t PSH_USECALLBACK = 0x0100;
constexpr uint32_t PSH_MAXIMIZE = 0x2000;

// Page callback messages; a zero answer to PSPCB_CREATE keeps the page from being made.
constexpr uint32_t PSPCB_ADDREF = 0;
constexpr uint32_t PSPCB_RELEASE = 1;
constexpr uint32_t PSPCB_CREATE = 2;
// Sheet callback messages.
constexpr uint32_t PSCB_INITIALIZED = 1;
constexpr uint32_t PSCB_GETVERSION = 3;

// Notifications to pages (WM_NOTIFY with a PageNotify).
constexpr int PSN_SETACTIVE = -200;
constexpr int PSN_KILLACTIVE = -201;
constexpr int PSN_APPLY = -202;
constexpr int PSN_RESET = -203;
// Answers to PSN_APPLY: accepted; refused (the sheet stays open on the refusing page).
constexpr LParam PSNRET_NOERROR = 0;
constexpr LParam PSNRET_INVALID = 1;
constexpr LParam PSNRET_INVALID_NOCHANGEPAGE = 2;

// The id of the sheet's tab control.
constexpr int kSheetTabId = 0x3020;

struct PropSheetPage;
using PageCallback = uint32_t (*)(Hwnd hwnd, uint32_t message, PropSheetPage* page);
using SheetCallback = int (*)(Hwnd sheet, uint32_t message, LParam lParam);

struct PropSheetPage {
  uint32_t size = 0;
  uint32_t flags = 0;
  Hinstance instance = nullptr;
  int templateId = 0;
  uint16_t icon = 0;
  std::u16string title;  // with PSP_USETITLE
  DlgProc proc;
  LParam lParam = 0;  // the program's data; the page's WM_INITDIALOG gets the description
  PageCallback callback = nullptr;
  uint32_t* refCount = nullptr;
};

// A page description as the sheet keeps it; made by CreatePropertySheetPage.
using Hpropsheetpage = PropSheetPage*;

struct PropSheetHeader {
  uint32_t size = 0;
  uint32_t flags = 0;
  Hwnd parent = kNoWindow;
  Hinstance instance = nullptr;
  std::u16string caption;
  int pageCount = 0;
  int startPage = 0;
  const Hpropsheetpage* pages = nullptr;
  SheetCallback callback = nullptr;
};

struct PageNotify {
  NotifyHeader hdr;
  LParam lParam = 0;
};

// A copy of the description; null when its size is not kPropSheetPageSize.
Hpropsheetpage CreatePropertySheetPage(const PropSheetPage& page);
bool DestroyPropertySheetPage(Hpropsheetpage page);

// Runs the sheet modally. The sheet owns the pages it is given (they are destroyed when it
// ends, or at once when it cannot start). Returns 1 when the user accepted it, 0 when they
// cancelled, -1 when it cannot be made.
intptr_t PropertySheet(WindowManager& wm, const PropSheetHeader& header);

// The sheet's page windows (kNoWindow for pages not made yet) and the current page index.
std::vector<Hwnd> SheetPageWindows(WindowManager& wm, Hwnd sheet);

}  // namespace zorvex::platform::ui
