// Dialogs: templates turned into windows, the dialog procedure, modal loops, keyboard
// handling of a dialog and the dialog-item helpers.
#include <algorithm>

#include "ui/window_manager.h"

namespace zorvex::platform::ui {

// Both axes use the same factor, and the division truncates: at 96 dpi a 10-unit offset maps to
// 960 / 64 = 15 pixels, and a 1-unit offset maps to 96 / 64 = 1 pixel.
Rect WindowManager::MapDialogRect(const Rect& du) const {
  // Base units of the dialog font: 6 x 12 pixels at 96 dpi, so one unit is 1.5 pixels.
  auto px = [this](int units) { return units * screen_.dpi / 64; };
  return {px(du.left), px(du.top), px(du.right), px(du.bottom)};
}

// Builds the dialog as modeless. It is shown only when the template asks for WS_VISIBLE and the
// dialog was not already ended by an EndDialog call inside WM_INITDIALOG; such a dialog stays
// hidden.
Hwnd WindowManager::CreateDialogParam(const DialogTemplate& tmpl, Hwnd owner, DlgProc proc,
                                      LParam initParam) {
  Hwnd hwnd = CreateDialogWindow(tmpl, owner, std::move(proc), initParam, false);
  const Window* w = Find(hwnd);
  if (w && (tmpl.style & WS_VISIBLE) && !w->dialog->ended) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

// The dialog window is created hidden and its controls are built from the template, each in pixels
// mapped from dialog units. The first visible, enabled tab stop is then found and passed as wParam
// of WM_INITDIALOG. If any control cannot be created, the whole dialog is destroyed and kNoWindow
// is returned.
Hwnd WindowManager::CreateDialogWindow(const DialogTemplate& tmpl, Hwnd owner, DlgProc proc,
                                       LParam initParam, bool modal) {
  Rect r = MapDialogRect({tmpl.x, tmpl.y, tmpl.x + tmpl.cx, tmpl.y + tmpl.cy});
  // A child dialog (a property-sheet page, a form) lies inside its parent.
  bool child = (tmpl.style & WS_CHILD) != 0;
  if (!child) r.top += screen_.TopBarHeight(), r.bottom += screen_.TopBarHeight();
  // WS_VISIBLE is always stripped so the dialog stays hidden while its controls are built; the
  // callers decide when to show it.
  uint32_t style = tmpl.style & ~(WS_VISIBLE | (child ? 0 : WS_CHILD));
  Hwnd hwnd = CreateWindow(kDialogClass, tmpl.title, style, r, owner, 0);
  Window* d = Find(hwnd);
  if (!d) return kNoWindow;
  d->dialog = std::make_unique<DialogState>();
  d->dialog->proc = std::move(proc);
  d->dialog->templateId = tmpl.id;
  d->dialog->modal = modal;
  LogFont font;
  // The height is stored negative. For example, 8 points at 96 dpi gives -(768 / 72) = -10 after
  // truncation. Readers such as GetTextMetrics take its absolute value.
  font.height = -tmpl.fontPoints * screen_.dpi / 72;
  font.weight = 400;
  font.face = tmpl.font;
  d->dialog->font = CreateFontIndirect(font);
  for (const DialogItem& item : tmpl.items) {
    Rect ir = MapDialogRect({item.x, item.y, item.x + item.cx, item.y + item.cy});
    Hwnd child = CreateWindow(item.cls, item.text, item.style | WS_CHILD, ir, hwnd, item.id);
    if (!child) {
      DestroyWindow(hwnd);
      return kNoWindow;
    }
    if (Window* c = Find(child)) c->exStyle = item.exStyle;
    // Every control gets the dialog's font, so a control whose font equals its parent dialog's
    // counts as using the dialog font in the dump.
    SendMessage(child, WM_SETFONT, Find(hwnd)->dialog->font, 0);
  }
  // The first tab stop in child order that is visible and enabled; it stays kNoWindow when there
  // is none.
  Hwnd first = kNoWindow;
  for (Hwnd c : Find(hwnd)->children) {
    const Window* w = Find(c);
    if (w && (w->style & WS_TABSTOP) && w->Visible() && w->Enabled()) {
      first = c;
      break;
    }
  }
  // A nonzero WM_INITDIALOG result asks for focus on the first tab stop. Find(first) skips
  // SetFocus when there is no tab stop or the window is gone.
  if (SendMessage(hwnd, WM_INITDIALOG, first, initParam) && Find(first)) SetFocus(first);
  return hwnd;
}

intptr_t WindowManager::DialogBoxParam(const DialogTemplate& tmpl, Hwnd owner, DlgProc proc,
                                       LParam initParam) {
  // The dialog is modal before WM_INITDIALOG runs, so EndDialog there works as later.
  Hwnd hwnd = CreateDialogWindow(tmpl, owner, std::move(proc), initParam, true);
  if (!hwnd) return -1;
  return RunModal(hwnd, owner);
}

// Disables the owner's top-level window and shows the dialog. It then pumps messages until the
// dialog is ended or destroyed, letting IsDialogMessage consume dialog keys before dispatch.
// Finally it restores the owner and destroys the dialog.
intptr_t WindowManager::RunModal(Hwnd dialog, Hwnd owner) {
  auto w = Lookup(dialog);
  if (!w) return -1;
  Hwnd ownerTop = TopLevelOf(owner);
  // The owner is re-enabled afterwards only if it was enabled now, so a modal shown over an
  // already disabled owner leaves it disabled.
  bool reenable = ownerTop && IsWindowEnabled(ownerTop);
  if (reenable) EnableWindow(ownerTop, false);
  if (!w->dialog->ended && !w->destroyed) ShowWindow(dialog, SW_SHOW);
  Message m;
  bool quit = false;
  while (!w->destroyed && !w->dialog->ended) {
    if (!GetMessage(&m)) {
      quit = true;
      break;
    }
    if (!IsDialogMessage(dialog, m)) DispatchMessage(m);
  }
  if (reenable && Find(ownerTop)) EnableWindow(ownerTop, true);
  DestroyWindow(dialog);
  // A WM_QUIT taken by this loop is posted again with its exit code, so the outer message loop
  // also stops.
  if (quit) PostQuitMessage(static_cast<int>(m.wParam));
  // A dialog destroyed without EndDialog returns 0.
  return w->dialog->ended ? w->dialog->result : 0;
}

// Returns false for windows that are not dialogs. A modeless dialog is only hidden, not destroyed.
bool WindowManager::EndDialog(Hwnd dialog, intptr_t result) {
  Window* w = Find(dialog);
  if (!w || !w->dialog) return false;
  w->dialog->ended = true;
  w->dialog->result = result;
  if (w->dialog->modal) {
    // Posting WM_NULL makes GetMessage in RunModal return, so the loop rechecks ended.
    PostMessage(dialog, WM_NULL);  // wakes the modal loop
  } else {
    ShowWindow(dialog, SW_HIDE);
  }
  return true;
}

// The dialog's own procedure runs first. When it reports the message handled, WM_INITDIALOG and
// WM_CTLCOLORSTATIC return its own return value (focus flag, brush); other messages return
// whatever it left in msgResult. Unhandled messages fall through to the defaults below.
LResult WindowManager::DialogProc(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  auto w = Lookup(hwnd);
  if (!w) return 0;
  if (DialogState* d = w->dialog.get(); d && d->proc) {
    // The result slot is kept per message, so a message sent from inside a handler does not
    // overwrite the result its sender is about to return.
    LParam saved = d->msgResult;
    d->msgResult = 0;
    // A copy is called, so the handler may replace d->proc while it runs.
    DlgProc proc = d->proc;
    intptr_t handled = proc(hwnd, message, wParam, lParam);
    LParam result = d->msgResult;
    d->msgResult = saved;
    if (handled) {
      switch (message) {
        case WM_INITDIALOG:
        case WM_CTLCOLORSTATIC:
          return handled;
        default:
          return result;
      }
    }
  }
  switch (message) {
    case WM_CLOSE:
      // Closing a dialog is its Cancel.
      SendMessage(hwnd, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED),
                  static_cast<LParam>(GetDlgItem(hwnd, IDCANCEL)));
      return 0;
    case WM_INITDIALOG:
      // The default 1 asks CreateDialogWindow to focus the first tab stop.
      return 1;
    case WM_COMMAND:
    case WM_NOTIFY:
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

namespace {

bool IsUpDownFor(const Window* w, Hwnd buddy) {
  return w && w->cls == kUpDownClass && w->updown.buddy == buddy;
}

}  // namespace

// Only WM_KEYDOWN messages are considered, and only for windows whose top-level is this enabled
// dialog. A true result means the key was consumed, and RunModal then skips DispatchMessage.
bool WindowManager::IsDialogMessage(Hwnd dialog, const Message& message) {
  if (message.message != WM_KEYDOWN) return false;
  if (TopLevelOf(message.hwnd) != dialog) return false;
  Window* d = Find(dialog);
  if (!d || !d->Enabled()) return false;
  auto command = [&](int id) {
    SendMessage(dialog, WM_COMMAND, MakeWParam(static_cast<uint16_t>(id), BN_CLICKED),
                static_cast<LParam>(GetDlgItem(dialog, id)));
    return true;
  };
  switch (message.wParam) {
    case VK_RETURN:
      // Enter is the dialog's OK whatever control has focus.
      return command(IDOK);
    case VK_ESCAPE: {
      // An open menu closes first, as on the phone; only then is Escape the dialog's Cancel.
      Window* bar = Find(MenuBarOf(dialog));
      if (bar && bar->menuBar && bar->menuBar->openPopup >= 0) {
        bar->menuBar->openPopup = -1;
        Changed(bar->hwnd, Change::kState);
        return true;
      }
      return command(IDCANCEL);
    }
    case VK_TSOFT1:
    case VK_TSOFT2: {
      Hwnd bar = MenuBarOf(dialog);
      if (!bar) return false;
      // Soft key 1 is index 0 (the left item of the menu bar), soft key 2 is index 1 (the right).
      SendMessage(bar, kInputSoftKey, message.wParam == VK_TSOFT1 ? 0 : 1);
      return true;
    }
    case VK_UP:
    case VK_DOWN: {
      // Focus moves between the visible, enabled tab stops, wrapping around.
      std::vector<Hwnd> stops;
      for (Hwnd c : d->children) {
        const Window* w = Find(c);
        if (w && (w->style & WS_TABSTOP) && w->Visible() && w->Enabled()) stops.push_back(c);
      }
      // With no tab stops the key is still consumed.
      if (stops.empty()) return true;
      auto it = std::find(stops.begin(), stops.end(), focus_);
      // If focus is not on a tab stop, the first one gets focus in either direction. Otherwise,
      // with 3 stops and focus on index 0, VK_UP gives (0 + 3 - 1) % 3 = 2, the last.
      size_t i = it == stops.end() ? 0 : static_cast<size_t>(it - stops.begin());
      size_t n = stops.size();
      if (it != stops.end()) i = message.wParam == VK_DOWN ? (i + 1) % n : (i + n - 1) % n;
      SetFocus(stops[i]);
      return true;
    }
    case VK_LEFT:
    case VK_RIGHT: {
      // On a keypad phone left/right step the spinner of the focused list.
      for (Hwnd c : d->children) {
        // message.hwnd is the focused control that got the key. Only the first up-down whose buddy
        // it is gets spun: +1 for right, -1 for left.
        if (IsUpDownFor(Find(c), message.hwnd)) {
          SendMessage(c, kInputSpin, static_cast<WParam>(message.wParam == VK_RIGHT ? 1 : -1));
          return true;
        }
      }
      // Returns false so the key is dispatched to the focused control.
      return false;
    }
    default:
      return false;
  }
}

LResult WindowManager::SendDlgItemMessage(Hwnd dialog, int id, uint32_t message, WParam wParam,
                                          LParam lParam) {
  Hwnd item = GetDlgItem(dialog, id);
  // A missing item yields 0, so IsDlgButtonChecked reports a missing button as unchecked.
  return item ? SendMessage(item, message, wParam, lParam) : 0;
}

bool WindowManager::SetDlgItemText(Hwnd dialog, int id, std::u16string_view text) {
  return SetWindowText(GetDlgItem(dialog, id), text);
}

std::u16string WindowManager::GetDlgItemText(Hwnd dialog, int id) {
  return GetWindowText(GetDlgItem(dialog, id));
}

bool WindowManager::CheckDlgButton(Hwnd dialog, int id, int check) {
  Hwnd item = GetDlgItem(dialog, id);
  if (!item) return false;
  SendMessage(item, BM_SETCHECK, static_cast<WParam>(check));
  return true;
}

int WindowManager::IsDlgButtonChecked(Hwnd dialog, int id) {
  return static_cast<int>(SendDlgItemMessage(dialog, id, BM_GETCHECK));
}

// Ids from first to last inclusive, skipping missing ones. For example, first 210, last 212 and
// check 211 checks 211 and unchecks 210 and 212. A check outside the range unchecks all. Always
// returns true.
bool WindowManager::CheckRadioButton(Hwnd dialog, int first, int last, int check) {
  for (int id = first; id <= last; ++id) {
    if (Hwnd item = GetDlgItem(dialog, id)) {
      SendMessage(item, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED);
    }
  }
  return true;
}

}  // namespace zorvex::platform::ui
