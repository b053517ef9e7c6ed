/*
 * Binds dialog and property-page objects to their windows and routes window messages to them.
 * DoModal and Create pass a CreationRecord; at WM_INITDIALOG, Route binds the object found there
 * or through the page table, storing it in the window's user slot and in a per-procedure one-entry
 * cache. Later messages find the object through Lookup, WM_DESTROY unbinds it, and the destructor
 * unbinds before destroying a live window.
 */
#include "applet/framework/wnd.h"

#include "ui/property_sheet.h"

namespace zorvex::applet {

namespace {
// Declared ahead because the destructor calls it before the anonymous namespace that defines it.
void Unbind(Hwnd hwnd);
}  // namespace

CWnd::~CWnd() {
  if (m_hWnd && TheModule().wm && Wm().IsWindow(m_hWnd)) {
    // What derived from this object is gone already: the window's last messages (WM_DESTROY
    // among them) must not reach it.
    Unbind(m_hWnd);
    Wm().DestroyWindow(m_hWnd);
  }
}

intptr_t CWnd::SpareHook(intptr_t, intptr_t) { return 0; }
void CWnd::OnTimer(uintptr_t) {}
LResult CWnd::OnNotify(WParam, ui::NotifyHeader*) { return 0; }
LResult CWnd::OnCommand(WParam, LParam) { return 0; }
void CWnd::OnInitMenuPopup(WParam, int) {}

LResult CWnd::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  // A nonzero wParam means the window is being activated, so it is recorded as the module's
  // accelerator window.
  if (message == ui::WM_ACTIVATE && wParam) TheModule().acceleratorWindow = m_hWnd;
  return Wm().DefWindowProc(m_hWnd, message, wParam, lParam);
}

void CWnd::Destroy() { Wm().DestroyWindow(m_hWnd); }

void CWnd::Show(int command) { Wm().ShowWindow(m_hWnd, command); }

LResult CDialog::OnMessage(uint32_t message, WParam wParam, LParam) {
  if (message == ui::WM_ACTIVATE) {
    if (wParam) {
      TheModule().activeDialog = m_hWnd;
      TheModule().acceleratorWindow = m_hWnd;
    } else {
      // Deactivation clears the active dialog but leaves the accelerator window as it was.
      TheModule().activeDialog = ui::kNoWindow;
    }
  }
  return 0;
}

intptr_t CDialog::OnInitDialog(WParam, LParam) { return 1; }

intptr_t CDialog::DoModal(CWnd* parent, const ui::Rect* placement, Hwnd insertAfter,
                          uint32_t flags) {
  m_parent = parent;
  // The record lives on the stack, so the dialog procedure must read it during this call, at
  // WM_INITDIALOG.
  CreationRecord record{this, placement, insertAfter, flags};
  const ui::DialogTemplate* tmpl =
      ui::FindDialogResource(TheModule().instance, static_cast<int>(m_templateId));
  if (!tmpl) return -1;
  return Wm().DialogBoxParam(*tmpl, parent ? parent->m_hWnd : ui::kNoWindow, DialogProc,
                             ui::PtrParam(&record));
}

Hwnd CDialog::Create(CWnd* parent, const ui::Rect* placement, Hwnd insertAfter, uint32_t flags) {
  m_parent = parent;
  CreationRecord record{this, placement, insertAfter, flags};
  const ui::DialogTemplate* tmpl =
      ui::FindDialogResource(TheModule().instance, static_cast<int>(m_templateId));
  if (!tmpl) return ui::kNoWindow;
  Hwnd hwnd = Wm().CreateDialogParam(*tmpl, parent ? parent->m_hWnd : ui::kNoWindow, DialogProc,
                                     ui::PtrParam(&record));
  if (hwnd) m_hWnd = hwnd;
  return hwnd;
}

namespace {

struct Cache {
  Hwnd window = ui::kNoWindow;
  CDialog* object = nullptr;
};

CDialog* Lookup(Cache& cache, Hwnd hwnd) {
  // The kNoWindow test keeps a cache cleared at WM_DESTROY, whose object field is not reset, from
  // answering for a null window.
  if (hwnd == cache.window && hwnd != ui::kNoWindow) return cache.object;
  auto* object = reinterpret_cast<CDialog*>(Wm().GetWindowLongPtr(hwnd, ui::DWLP_USER));
  cache = {hwnd, object};
  return object;
}

// Sets the object's window, user slot and cache before OnInitDialog, so messages sent from inside
// OnInitDialog already reach the object; OnInitDialog's return is WM_INITDIALOG's answer.
intptr_t Bind(Cache& cache, Hwnd hwnd, CDialog* object, WParam wParam, LParam lParam) {
  if (!object) return 0;
  object->m_hWnd = hwnd;
  Wm().SetWindowLongPtr(hwnd, ui::DWLP_USER, reinterpret_cast<LParam>(object));
  cache = {hwnd, object};
  return object->OnInitDialog(wParam, lParam);
}

enum class Kind { kDialog, kPage };

intptr_t Route(Cache& cache, Kind kind, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  CDialog* object = Lookup(cache, hwnd);
  if (!object) {
    // Messages before WM_INITDIALOG, or for a window that was never bound, go unhandled.
    if (message != ui::WM_INITDIALOG) return 0;
    if (kind == Kind::kPage) {
      // The page description's data points to the page's table entry.
      const auto* page = ui::ParamPtr<const ui::PropSheetPage>(lParam);
      const auto* entry = page ? reinterpret_cast<const PageTableEntry*>(page->lParam) : nullptr;
      return Bind(cache, hwnd, entry ? entry->page : nullptr, wParam, lParam);
    }
    const auto* record = ui::ParamPtr<const CreationRecord>(lParam);
    if (!record) return 0;
    // The placement is applied before binding, so OnInitDialog sees the window at its final
    // position and size.
    if (const ui::Rect* r = record->placement) {
      Wm().SetWindowPos(hwnd, record->insertAfter, r->left, r->top, r->Width(), r->Height(),
                        record->flags);
    }
    return Bind(cache, hwnd, record->object, wParam, lParam);
  }
  if (LResult handled = object->OnMessage(message, wParam, lParam)) return handled;
  switch (message) {
    case ui::WM_DESTROY:
      // Clearing m_hWnd keeps the destructor from destroying the window a second time.
      object->m_hWnd = ui::kNoWindow;
      cache.window = ui::kNoWindow;
      Wm().SetWindowLongPtr(hwnd, ui::DWLP_USER, 0);
      return 1;
    case ui::WM_NOTIFY: {
      LResult result = object->OnNotify(wParam, ui::ParamPtr<ui::NotifyHeader>(lParam));
      // A dialog procedure's return only says whether a message was handled, so a page's
      // notification answer goes into the message-result slot.
      if (kind == Kind::kPage) Wm().SetWindowLongPtr(hwnd, ui::DWLP_MSGRESULT, result);
      return 1;
    }
    case ui::WM_COMMAND:
      // Title-bar OK: wParam 0x10000000 | IDOK with no control becomes plain IDOK, the same
      // command as the OK button.
      if (kind == Kind::kDialog && ui::HiWord(wParam) == kTitleBarOkHighWord &&
          ui::LoWord(wParam) == ui::IDOK && lParam == 0) {
        wParam = ui::IDOK;
      }
      object->OnCommand(wParam, lParam);
      return 1;
    case ui::WM_TIMER:
      object->OnTimer(wParam);
      return 1;
    case ui::WM_INITMENUPOPUP:
      // The menu's position is the low word of lParam.
      object->OnInitMenuPopup(wParam, ui::LoWord(static_cast<uintptr_t>(lParam)));
      return 1;
    default:
      return 0;
  }
}

Cache& DialogCache() {
  // Each procedure has its own cache, so dialog and page traffic do not evict each other's entry.
  static Cache cache;
  return cache;
}

Cache& PageCache() {
  static Cache cache;
  return cache;
}

// Clears both caches because the destructor does not know which procedure serves the window.
void Unbind(Hwnd hwnd) {
  for (Cache* cache : {&DialogCache(), &PageCache()}) {
    if (cache->window == hwnd) *cache = {};
  }
  Wm().SetWindowLongPtr(hwnd, ui::DWLP_USER, 0);
}

}  // namespace

intptr_t DialogProc(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  return Route(DialogCache(), Kind::kDialog, hwnd, message, wParam, lParam);
}

intptr_t PageDialogProc(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  return Route(PageCache(), Kind::kPage, hwnd, message, wParam, lParam);
}

}  // namespace zorvex::applet
