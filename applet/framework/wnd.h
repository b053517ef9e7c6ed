// CWnd and CDialog: objects bound to windows. The two dialog procedures look up the object of
// a window (a one-entry cache, then the dialog's user slot), bind it at WM_INITDIALOG and turn
// messages into calls of the object's virtual operations:
//
//   OnMessage first (a nonzero answer is returned at once), then WM_DESTROY (unbind),
//   WM_NOTIFY -> OnNotify, WM_COMMAND -> OnCommand, WM_TIMER -> OnTimer,
//   WM_INITMENUPOPUP -> OnInitMenuPopup.
//
// DialogProc serves dialogs made by DoModal and Create: it drops OnNotify's result and turns a
// command 1 with high word 0x1000 (and no control) into a plain 1, so that it acts as OK.
// PageDialogProc serves property-sheet pages: it keeps OnNotify's result as the message result
// and passes commands unchanged.
#pragma once

#include <cstdint>

#include "applet/framework/module.h"
#include "applet/framework/object.h"
#include "ui/messages.h"

namespace zorvex::applet {

class CWnd : public CObject {
 public:
  CWnd() = default;
  // An object that goes while its window lives takes the window with it, so that no message
  // reaches the object afterwards.
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  virtual intptr_t SpareHook(intptr_t a, intptr_t b);
  virtual void OnTimer(uintptr_t timerId);
  virtual LResult OnNotify(WParam controlId, ui::NotifyHeader* header);
  virtual LResult OnCommand(WParam wParam, LParam lParam);
  virtual void OnInitMenuPopup(WParam menu, int position);
  // Nonzero when handled. CWnd: WM_ACTIVATE tracking, then the default window procedure.
  virtual LResult OnMessage(uint32_t message, WParam wParam, LParam lParam);
  virtual void Destroy();
  virtual void Show(int command);

  Hwnd m_hWnd = ui::kNoWindow;
  CWnd* m_parent = nullptr;
};

class CDialog : public CWnd {
 public:
  explicit CDialog(int templateId) : m_templateId(static_cast<uint16_t>(templateId)) {}

  // WM_ACTIVATE tracking; 0 for every message.
  LResult OnMessage(uint32_t message, WParam wParam, LParam lParam) override;
  virtual intptr_t OnInitDialog(WParam wParam, LParam lParam);

  // Modal: the value given to EndDialog, or -1 when the dialog cannot be made.
  intptr_t DoModal(CWnd* parent, const ui::Rect* placement, Hwnd insertAfter, uint32_t flags);
  // Modeless: the window (also kept in m_hWnd), or kNoWindow.
  Hwnd Create(CWnd* parent, const ui::Rect* placement, Hwnd insertAfter, uint32_t flags);

  uintptr_t m_templateId;
};

// One entry of a property sheet's page table: the tab's icon (0: none) and the page object.
struct PageTableEntry {
  uint16_t icon = 0;
  CDialog* page = nullptr;
};

// What DoModal and Create hand to DialogProc at WM_INITDIALOG.
struct CreationRecord {
  CDialog* object = nullptr;
  const ui::Rect* placement = nullptr;
  Hwnd insertAfter = ui::kNoWindow;
  uint32_t flags = 0;
};

intptr_t DialogProc(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);
intptr_t PageDialogProc(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);

// The high word that marks a command as coming from the title bar's OK.
inline constexpr uint16_t kTitleBarOkHighWord = 0x1000;

}  // namespace zorvex::applet
