/*
 * Runs a property sheet as a modal dialog whose procedure, SheetProc, keeps a Sheet record in the
 * dialog window's extra data. PropertySheet checks the header, and DialogBoxParam then drives
 * SheetProc. WM_INITDIALOG copies the page handles, builds the tab control and shows the start
 * page. Tab notifications switch pages through ShowPage, which makes page windows only when first
 * needed. IDOK runs Accept, and IDCANCEL resets every page that has a window. Page procedures and
 * callbacks may end the sheet in the middle of a call, so each step that follows them fetches the
 * Sheet again with SheetOf and stops when it is gone or has changed.
 */
#include "ui/property_sheet.h"

#include <memory>
#include <vector>

#include "ui/common_controls.h"

namespace zorvex::platform::ui {

namespace {

// Owns the page descriptions once WM_INITDIALOG copies them in. windows runs parallel to pages,
// holding kNoWindow for a page not yet made, and current stays -1 until a page has been shown.
struct Sheet : ControlData {
  std::vector<Hpropsheetpage> pages;
  std::vector<Hwnd> windows;
  int current = -1;
  // Runs when the dialog window's extra data goes: each page gets its PSPCB_RELEASE callback
  // before its description is freed, the same steps as DestroyPropertySheetPage.
  ~Sheet() override {
    for (Hpropsheetpage p : pages) {
      if (p->flags & PSP_USECALLBACK && p->callback) p->callback(kNoWindow, PSPCB_RELEASE, p);
      delete p;
    }
  }
};

// Null when the window is gone or its extra data is not a Sheet; this is how callers notice that
// the sheet ended during a page's own handling.
Sheet* SheetOf(WindowManager& wm, Hwnd sheet) {
  Window* w = wm.Find(sheet);
  return w ? dynamic_cast<Sheet*>(w->extra.get()) : nullptr;
}

// The area pages fill: the sheet's client area above the tab row.
Rect PageArea(WindowManager& wm, Hwnd sheet) {
  Rect r = wm.GetClientRect(sheet);
  wm.SendDlgItemMessage(sheet, kSheetTabId, TCM_ADJUSTRECT, 0, PtrParam(&r));
  return r;
}

// Returns the page's answer. Callers treat a nonzero answer to PSN_KILLACTIVE as the page refusing
// to be left.
LResult NotifyPage(WindowManager& wm, Hwnd sheet, Hwnd page, int code) {
  PageNotify n;
  n.hdr = {sheet, 0, code};
  n.lParam = code == PSN_APPLY ? 1 : 0;  // 1: the sheet closes after the apply
  return wm.SendMessage(page, WM_NOTIFY, 0, PtrParam(&n.hdr));
}

// Makes page i's window when it has none; false when it cannot be made.
bool MakePage(WindowManager& wm, Hwnd sheet, Sheet& s, int i) {
  if (s.windows[static_cast<size_t>(i)]) return true;
  Hpropsheetpage page = s.pages[static_cast<size_t>(i)];
  // A zero answer to PSPCB_CREATE vetoes the page: no window is made, and ShowPage puts the tab
  // back on the page already shown.
  if ((page->flags & PSP_USECALLBACK) && page->callback &&
      page->callback(kNoWindow, PSPCB_CREATE, page) == 0) {
    return false;
  }
  const DialogTemplate* found = FindDialogResource(page->instance, page->templateId);
  if (!found) return false;
  // The template is copied so the module's resource stays untouched. The page becomes a child
  // without caption at the origin, and is moved into the page area once it exists.
  DialogTemplate tmpl = *found;
  tmpl.style = (tmpl.style | WS_CHILD) & ~(WS_VISIBLE | WS_POPUP | WS_CAPTION);
  tmpl.x = tmpl.y = 0;
  tmpl.title = (page->flags & PSP_USETITLE) ? page->title : found->title;
  Hwnd hwnd = wm.CreateDialogParam(tmpl, sheet, page->proc, PtrParam(page));
  Sheet* again = SheetOf(wm, sheet);  // the page's set-up may have ended the sheet
  if (!hwnd || again != &s) return false;
  s.windows[static_cast<size_t>(i)] = hwnd;
  wm.MoveWindow(hwnd, PageArea(wm, sheet));
  return true;
}

void ShowPage(WindowManager& wm, Hwnd sheet, Sheet& s, int i) {
  if (!MakePage(wm, sheet, s, i)) {
    // The page could not be made: the tab goes back to the page still shown.
    if (SheetOf(wm, sheet) == &s && s.current >= 0) {
      wm.SendDlgItemMessage(sheet, kSheetTabId, TCM_SETCURSEL, static_cast<WParam>(s.current));
    }
    return;
  }
  // Every other page that has a window is hidden, so after the switch only the chosen page is
  // visible.
  for (size_t k = 0; k < s.windows.size(); ++k) {
    if (s.windows[k] && static_cast<int>(k) != i) wm.ShowWindow(s.windows[k], SW_HIDE);
  }
  Hwnd page = s.windows[static_cast<size_t>(i)];
  s.current = i;
  // Sets the tab even when the tab control chose the page, which keeps the tab in step when code
  // picks it (the start page, or a page that refused apply).
  wm.SendDlgItemMessage(sheet, kSheetTabId, TCM_SETCURSEL, static_cast<WParam>(i));
  NotifyPage(wm, sheet, page, PSN_SETACTIVE);
  wm.ShowWindow(page, SW_SHOW);
}

void Accept(WindowManager& wm, Hwnd sheet, Sheet& s) {
  // Leaving the current page first: it may refuse (an entry it cannot take).
  if (s.current >= 0 &&
      NotifyPage(wm, sheet, s.windows[static_cast<size_t>(s.current)], PSN_KILLACTIVE)) {
    return;
  }
  for (size_t k = 0; k < s.windows.size(); ++k) {
    Hwnd page = s.windows[k];
    if (!page) continue;  // a page never shown has nothing to apply
    LResult answer = NotifyPage(wm, sheet, page, PSN_APPLY);
    // A page's apply handler may have closed the sheet, and s is then gone, so nothing more is
    // touched.
    if (!SheetOf(wm, sheet)) return;
    // Example: if page 2 answers PSNRET_INVALID, page 2 becomes the shown page and the sheet stays
    // open. PSNRET_INVALID_NOCHANGEPAGE keeps the sheet open on the page already shown.
    if (answer == PSNRET_INVALID || answer == PSNRET_INVALID_NOCHANGEPAGE) {
      if (answer == PSNRET_INVALID) ShowPage(wm, sheet, s, static_cast<int>(k));
      return;
    }
  }
  wm.EndDialog(sheet, 1);
}

intptr_t SheetProc(WindowManager& wm, const PropSheetHeader& header, Hwnd sheet, uint32_t message,
                   WParam wParam, LParam lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto s = std::make_unique<Sheet>();
      // From here the sheet owns the page handles, and the Sheet destructor releases them.
      s->pages.assign(header.pages, header.pages + header.pageCount);
      s->windows.assign(s->pages.size(), kNoWindow);
      Sheet* state = s.get();
      wm.Find(sheet)->extra = std::move(s);
      if (header.flags & PSH_MAXIMIZE) {
        wm.InitDialog(sheet, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN);
      } else {
        wm.InitDialog(sheet, SHIDIF_DONEBUTTON);
      }
      Rect client = wm.GetClientRect(sheet);
      int row = wm.screen().Scale(kTabRowHeight);
      // The tab is placed on the bottom row and then stretched over the whole client area, so that
      // TCM_ADJUSTRECT reports the space above the row as the page area.
      Hwnd tab = wm.CreateWindow(kTabClass, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                                 {0, client.bottom - row, client.right, client.bottom}, sheet,
                                 kSheetTabId);
      // The tab control spans the sheet; its display area is everything above the tab row.
      wm.MoveWindow(tab, client);
      for (size_t i = 0; i < state->pages.size(); ++i) {
        const PropSheetPage* p = state->pages[i];
        TabItem item;
        item.text = (p->flags & PSP_USETITLE) ? p->title.c_str() : u"";
        wm.SendMessage(tab, TCM_INSERTITEM, i, PtrParam(&item));
      }
      if ((header.flags & PSH_USECALLBACK) && header.callback) {
        header.callback(sheet, PSCB_INITIALIZED, 0);
      }
      // The sheet callback may end the sheet, so the start page is shown only while the same Sheet
      // is still attached. startPage is clamped: 7 with 3 pages shows page 2.
      if (!state->pages.empty() && SheetOf(wm, sheet) == state) {
        ShowPage(wm, sheet, *state,
                 std::clamp(header.startPage, 0, static_cast<int>(state->pages.size()) - 1));
      }
      return 0;
    }
    case WM_NOTIFY: {
      const auto* hdr = ParamPtr<const NotifyHeader>(lParam);
      Sheet* s = SheetOf(wm, sheet);
      if (!hdr || !s || hdr->idFrom != static_cast<uintptr_t>(kSheetTabId)) return 0;
      // The answer goes in DWLP_MSGRESULT, where 1 stops the tab change when the current page
      // refuses PSN_KILLACTIVE.
      if (hdr->code == TCN_SELCHANGING && s->current >= 0) {
        // A page that refuses to be left keeps its tab.
        LResult refuse =
            NotifyPage(wm, sheet, s->windows[static_cast<size_t>(s->current)], PSN_KILLACTIVE);
        wm.SetWindowLongPtr(sheet, DWLP_MSGRESULT, refuse ? 1 : 0);
        return 1;
      }
      if (hdr->code == TCN_SELCHANGE) {
        // The tab control has already moved its selection, so its current index names the page to
        // show.
        auto chosen = static_cast<int>(wm.SendDlgItemMessage(sheet, kSheetTabId, TCM_GETCURSEL));
        ShowPage(wm, sheet, *s, chosen);
        return 1;
      }
      return 0;
    }
    case WM_COMMAND: {
      Sheet* s = SheetOf(wm, sheet);
      if (!s) return 0;
      if (LoWord(wParam) == IDOK) {
        Accept(wm, sheet, *s);
      } else if (LoWord(wParam) == IDCANCEL) {
        for (Hwnd page : s->windows) {
          if (page) NotifyPage(wm, sheet, page, PSN_RESET);
        }
        wm.EndDialog(sheet, 0);
      }
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

Hpropsheetpage CreatePropertySheetPage(const PropSheetPage& page) {
  // The heap copy is what the sheet later owns and deletes, and the ADDREF callback is given the
  // copy, not the caller's description.
  if (page.size != kPropSheetPageSize) return nullptr;
  auto* copy = new PropSheetPage(page);
  if ((copy->flags & PSP_USECALLBACK) && copy->callback) {
    copy->callback(kNoWindow, PSPCB_ADDREF, copy);
  }
  return copy;
}

bool DestroyPropertySheetPage(Hpropsheetpage page) {
  if (!page) return false;
  if ((page->flags & PSP_USECALLBACK) && page->callback) {
    page->callback(kNoWindow, PSPCB_RELEASE, page);
  }
  delete page;
  return true;
}

intptr_t PropertySheet(WindowManager& wm, const PropSheetHeader& header) {
  // A header is valid when its size matches, pageCount is not negative and every page handle is
  // non-null. A count of zero needs no array.
  bool valid = header.size == kPropSheetHeaderSize && header.pageCount >= 0 &&
               (header.pageCount == 0 || header.pages);
  for (int i = 0; valid && i < header.pageCount; ++i) valid = header.pages[i] != nullptr;
  if (!valid) {
    // The given pages are destroyed even on a bad header, because the sheet owns them either way.
    for (int i = 0; header.pages && i < header.pageCount; ++i) {
      DestroyPropertySheetPage(header.pages[i]);
    }
    return -1;
  }
  if ((header.flags & PSH_USECALLBACK) && header.callback) {
    header.callback(kNoWindow, PSCB_GETVERSION, 0);
  }
  DialogTemplate tmpl;
  tmpl.title = header.caption;
  tmpl.style = WS_POPUP | WS_CAPTION;
  tmpl.cx = 160;
  tmpl.cy = 180;
  // The procedure captures its own copy of the header. SheetProc reads its flags, pages and start
  // page from that copy at WM_INITDIALOG.
  PropSheetHeader copy = header;
  return wm.DialogBoxParam(tmpl, header.parent,
                           [&wm, copy](Hwnd h, uint32_t m, WParam w, LParam l) -> intptr_t {
                             return SheetProc(wm, copy, h, m, w, l);
                           });
}

std::vector<Hwnd> SheetPageWindows(WindowManager& wm, Hwnd sheet) {
  Sheet* s = SheetOf(wm, sheet);
  return s ? s->windows : std::vector<Hwnd>{};
}

}  // namespace zorvex::platform::ui
