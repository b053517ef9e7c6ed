// The shell's additions to dialogs: the menu bar with its soft keys, full-screen set-up with
// a Done button, the input panel, and message boxes.
#include "ui/window_manager.h"

namespace zorvex::platform::ui {

Hwnd WindowManager::CreateMenuBar(Hwnd owner, const MenuTemplate& menu) {
  Window* o = Find(owner);
  if (!o) return kNoWindow;
  // An owner has at most one menu bar; an existing one is destroyed before the new one is made.
  if (Hwnd old = MenuBarOf(owner)) DestroyWindow(old);
  // The bar sits below the owner's client area, at the bottom of the screen.
  Rect r{0, o->rect.Height(), screen_.width, o->rect.Height() + screen_.MenuBarHeight()};
  // Top and bottom are in the owner's coordinates. With an owner 268 high and a bar height of 26,
  // for example, the bar spans 268 to 294. The control id is -1.
  Hwnd bar = CreateWindow(kMenuBarClass, u"", WS_CHILD | WS_VISIBLE, r, owner, -1);
  Window* b = Find(bar);
  if (!b) return kNoWindow;
  b->menuBar = std::make_unique<MenuBarState>();
  b->menuBar->menu = menu;
  b->menuBar->owner = owner;
  // Only dialogs store the bar's handle; MenuBarOf finds it for any owner by scanning the children
  // for menu bar state.
  if (o->dialog) o->dialog->menuBar = bar;
  // kItems is reported only after the menu is filled in, so the renderer sees the whole bar.
  Changed(bar, Change::kItems);
  return bar;
}

Hwnd WindowManager::MenuBarOf(Hwnd owner) const {
  const Window* o = Find(owner);
  if (!o) return kNoWindow;
  for (Hwnd c : o->children) {
    const Window* w = Find(c);
    if (w && w->menuBar) return c;
  }
  return kNoWindow;
}

bool WindowManager::InitDialog(Hwnd dialog, uint32_t flags) {
  Window* d = Find(dialog);
  if (!d || !d->dialog) return false;
  d->dialog->shellFlags = flags;
  // Either full-screen flag gives the dialog the screen's width below the top bar. Only without
  // NOMENUBAR does it leave room for the menu bar: on a 320-high screen with a 26-pixel bar, the
  // bottom is 294.
  if (flags & (SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR)) {
    int bottom = screen_.height;
    if (!(flags & SHIDIF_FULLSCREENNOMENUBAR)) bottom -= screen_.MenuBarHeight();
    d->rect = {0, screen_.TopBarHeight(), screen_.width, bottom};
    Changed(dialog, Change::kGeometry);
  }
  if (flags & SHIDIF_SIPDOWN) SetInputPanel(false);
  // kState is reported even when nothing else changed, so the renderer sees the new shell flags.
  Changed(dialog, Change::kState);
  return true;
}

void WindowManager::SetInputPanel(bool shown) {
  inputPanel_ = shown;
  // Only the foreground window is told about the panel, and no one is told when no window is in
  // front.
  if (foreground_) Changed(foreground_, Change::kState);
}

void WindowManager::SetMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler) {
  messageBoxHandler_ = std::move(handler);
}

int WindowManager::MessageBox(Hwnd owner, std::u16string_view text, std::u16string_view caption,
                              uint32_t type) {
  MessageBoxRecord record{TopLevelOf(owner), std::u16string(text), std::u16string(caption), type,
                          0};
  // A handler set through SetMessageBoxHandler answers instead of a dialog. Either way the record,
  // with its result, is kept in messageBoxes_.
  record.result = messageBoxHandler_ ? messageBoxHandler_(record) : ShowMessageBoxDialog(record);
  messageBoxes_.push_back(record);
  return record.result;
}

int WindowManager::ShowMessageBoxDialog(const MessageBoxRecord& record) {
  std::vector<std::pair<int, std::u16string>> buttons;
  switch (record.type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      buttons = {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
      break;
    case MB_YESNOCANCEL:
      buttons = {{IDYES, u"Yes"}, {IDNO, u"No"}, {IDCANCEL, u"Cancel"}};
      break;
    case MB_YESNO:
      buttons = {{IDYES, u"Yes"}, {IDNO, u"No"}};
      break;
    // Any other type gets a single OK button.
    default:
      buttons = {{IDOK, u"OK"}};
      break;
  }
  DialogTemplate t;
  t.title = record.caption;
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  t.x = 5, t.y = 50, t.cx = 150, t.cy = 80;
  t.items.push_back(
      {0xFFFF, std::u16string(kStaticClass), record.text, WS_VISIBLE | SS_LEFT, 6, 6, 138, 44});
  int width = 42, gap = 4;
  // The buttons are centred in the 150-unit width. Two buttons give (150 - 92 + 4) / 2 = 31, then
  // 77. Three give 8, 54 and 100.
  int x = (150 - static_cast<int>(buttons.size()) * (width + gap) + gap) / 2;
  for (const auto& [id, label] : buttons) {
    t.items.push_back({id, std::u16string(kButtonClass), label,
                       WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x, 58, width, 16});
    x += width + gap;
  }
  bool hasCancel = false;
  // hasCancel decides what a close request (IDCANCEL) does below.
  for (const auto& b : buttons) hasCancel |= b.first == IDCANCEL;
  uint32_t type = record.type;
  return static_cast<int>(DialogBoxParam(
      t, record.owner, [this, type, hasCancel](Hwnd h, uint32_t m, WParam w, LParam) -> intptr_t {
        switch (m) {
          case WM_INITDIALOG:
            if (Window* d = Find(h)) {
              d->dialog->isMessageBox = true;
              d->dialog->messageBoxType = type;
            }
            return 1;
          case WM_COMMAND: {
            int id = LoWord(w);
            // Closing a box without Cancel answers OK; Yes/No boxes cannot be closed.
            if (id == IDCANCEL && !hasCancel) {
              // An OK-only box turns the close request into IDOK. In a Yes/No box it is swallowed
              // and the box stays open, while still being reported as handled.
              if ((type & MB_TYPEMASK) == MB_OK) EndDialog(h, IDOK);
              return 1;
            }
            // Any other id, a button's or IDCANCEL from a box with Cancel, ends the dialog with
            // that id, which becomes MessageBox's result.
            EndDialog(h, id);
            return 1;
          }
          default:
            return 0;
        }
      }));
}

}  // namespace zorvex::platform::ui
