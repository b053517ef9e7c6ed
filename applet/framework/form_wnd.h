// CFormWnd: the base of every settings page and of forms shown as windows of their own.
//
// In a property sheet a form only binds its page, turns the sheet's apply notification into
// the OK command (OnCommand(1, 0)), answering it "invalid" when that OK called RefuseApply(),
// and sorts its list when a column header is tapped (style bit 23). Forms of their own choose more
// by style bits: a form stack with back and forward, deferred show and hide, destruction 90 seconds
// after being left (bit 27), anchoring of the main control, scrolling of content larger than the
// form, caption buttons and a command bar.
#pragma once

#include <cstdint>

#include "applet/framework/controls.h"
#include "applet/framework/cstring.h"
#include "applet/framework/tarray.h"
#include "applet/framework/wnd.h"
#include "ui/common_controls.h"

namespace zorvex::applet {

class CFormWnd;

// Style bits of a form (fixed at construction).
namespace form_style {
inline constexpr uint32_t kShiftChildren = 1u << 0;
inline constexpr uint32_t kOverMainForm = 1u << 2;
inline constexpr uint32_t kOwnClientArea = 1u << 7;
inline constexpr uint32_t kCloseButton = 1u << 8;
inline constexpr uint32_t kHelpButton = 1u << 9;
inline constexpr uint32_t kOkButton = 1u << 10;
inline constexpr uint32_t kOwnerOnly = 1u << 12;
inline constexpr uint32_t kBelowCommandBar = 1u << 13;
inline constexpr uint32_t kChildForm = 1u << 14;
inline constexpr uint32_t kCommandBar = 1u << 15;
inline constexpr uint32_t kAnchorLeft = 1u << 16;
inline constexpr uint32_t kAnchorTop = 1u << 17;
inline constexpr uint32_t kAnchorBottom = 1u << 18;
inline constexpr uint32_t kAnchorRight = 1u << 19;
inline constexpr uint32_t kPlainContainer = 1u << 20;
inline constexpr uint32_t kSortableList = 1u << 23;
inline constexpr uint32_t kPlaceEveryTime = 1u << 24;
inline constexpr uint32_t kMarkDirect = 1u << 25;
inline constexpr uint32_t kDataExchange = 1u << 26;
inline constexpr uint32_t kTimedDestroy = 1u << 27;
inline constexpr uint32_t kScrollH = 1u << 28;
inline constexpr uint32_t kScrollV = 1u << 29;
inline constexpr uint32_t kKeepRangeH = 1u << 30;
inline constexpr uint32_t kKeepRangeV = 1u << 31;
}  // namespace form_style

// Navigate targets (any value of 16 or more is a form) and flags.
inline constexpr uintptr_t kNavigateBack = 1;
inline constexpr uintptr_t kNavigateForward = 2;
inline constexpr uint32_t kNavQuery = 0x10;
inline constexpr uint32_t kNavClearStack = 0x20;
inline constexpr uint32_t kNavNoHistory = 0x40;  // the form shown is not pushed on the stack
// Neither kept on the stack nor with the stack before it kept.
inline constexpr uint32_t kNavNoPush = kNavClearStack | kNavNoHistory;
inline constexpr uint32_t kNavDirect = 0x80;  // set for a kMarkDirect form shown by itself
inline constexpr uint32_t kNavLeaveActive = 0x100;
inline constexpr uint32_t kNavNoSave = 0x1000;
inline constexpr uint32_t kNavNoLoad = 0x2000;

// Bits of a form's state word (CFormWnd::m_state).
namespace form_state {
inline constexpr uint32_t kEnabled = 1u << 2;           // enabled whenever it is activated
inline constexpr uint32_t kNoActivateFilter = 1u << 5;  // activated without asking the filter
// The sortable list's sort column (4 bits).
inline constexpr int kSortColumnShift = 12;
inline constexpr uint32_t kSortColumnMask = 0xFu << kSortColumnShift;
// The low four navigation flags of the form's last activation.
inline constexpr int kActivationShift = 16;
inline constexpr uint32_t kActivationMask = 0xFu << kActivationShift;
inline constexpr uint32_t kSortDescending = 1u << 27;
inline constexpr uint32_t kScrolling = 1u << 30;  // between a scroll's first step and its end
// A new form: kEnabled and the three bits beside it.
inline constexpr uint32_t kInitial = 0xF;
}  // namespace form_state

// Messages a form posts to itself: hide (after deactivation) and show (after activation).
inline constexpr uint32_t kFormHideMessage = 1224;
inline constexpr uint32_t kFormShowMessage = 1225;
inline constexpr uintptr_t kFormDestroyTimer = 1967;
inline constexpr uint32_t kFormDestroyDelayMs = 90000;
inline constexpr int kCaptionButtonSize = 23;
inline constexpr int kCaptionButtonStep = 29;
inline constexpr int kCommandBarShift = 24;

// A form-stack entry: the container the form was placed in, and the form.
struct FHB {
  CFormWnd* container = nullptr;
  CFormWnd* form = nullptr;
};

class IDependentObjects {
 public:
  virtual ~IDependentObjects() = default;
  // Copies the list for key into out (when given); the number of entries.
  virtual int CopyDependents(int key, void** out);
  // A null-terminated list for key, or null.
  virtual void** Dependents(int key);
};

class IContext {
 public:
  virtual ~IContext() = default;
  // The form's settings path (root, "Forms", form name), garbage-collected.
  virtual CString* SettingsPath() = 0;
};

// The module-wide values of the form services.
struct FormServices {
  CFormWnd* activeForm = nullptr;
  CFormWnd* previousForm = nullptr;
  uint32_t navigationParameter = 0;
  CFormWnd* mainForm = nullptr;
  TArray<FHB> stack;
  int historyTop = -1;
  int (*activateFilter)(CFormWnd* form, CFormWnd* previous, uint32_t flags) = nullptr;
  int (*formHook)(CFormWnd* form, intptr_t a, intptr_t b) = nullptr;
  ui::ScrollInfo scroll;  // shared by all forms and both directions
  const char16_t* registryRoot = u"";

  // Back to the values at module load (for the module's tests).
  void Reset() {
    activeForm = previousForm = mainForm = nullptr;
    navigationParameter = 0;
    stack.Clear();
    historyTop = -1;
    activateFilter = nullptr;
    formHook = nullptr;
    scroll = {};
  }
};
FormServices& Forms();

class CFormWnd : public CDialog, public IDependentObjects, public IContext {
 public:
  CFormWnd(int templateId, uint32_t style, uint32_t menuId);
  ~CFormWnd() override;

  void OnTimer(uintptr_t timerId) override;
  LResult OnNotify(WParam controlId, ui::NotifyHeader* header) override;
  LResult OnCommand(WParam wParam, LParam lParam) override;
  LResult OnMessage(uint32_t message, WParam wParam, LParam lParam) override;
  void Destroy() override;
  void Show(int command) override;
  intptr_t OnInitDialog(WParam wParam, LParam lParam) override;
  virtual int CompareItems(LParam a, LParam b);
  virtual void Layout(int x, int y, int width, int height);
  virtual int OnActivate(CFormWnd* previous, uint32_t flags);
  virtual int OnDeactivate(CFormWnd* next);
  virtual int UpdateData(int save);
  virtual int UpdateControls(int flag);
  virtual void Enable(bool enable);
  virtual int SpareHookA(intptr_t a, intptr_t b);
  virtual intptr_t RelayToActive(intptr_t argument);
  virtual int FilterHook(intptr_t a, intptr_t b);
  virtual int SpareHookB(intptr_t a, intptr_t b);
  virtual int Navigate(uintptr_t target, uint32_t flags, uint32_t parameter);
  virtual int Activate();

  CString* SettingsPath() override;

  // Called from a page's OK (the sheet's apply) when what it had to save was not saved: the
  // apply is answered "invalid", so the sheet stays open on this page and nothing typed is lost.
  void RefuseApply() { m_applyRefused = true; }

  static bool PlaceForm(CFormWnd* container, CFormWnd* form);
  static bool IsInHistory(const CFormWnd* form);
  void MoveChildren(int dx, int dy, bool show);
  ui::Rect ChildrenExtent();

  int SortColumn() const {
    return static_cast<int>((m_state & form_state::kSortColumnMask) >>
                            form_state::kSortColumnShift);
  }
  bool SortDescending() const { return (m_state & form_state::kSortDescending) != 0; }

  const char* m_formName = nullptr;
  uint32_t m_menuId;
  CtlCommandBar m_commandBar;
  uint32_t m_style;
  uint32_t m_state = form_state::kInitial;
  Hwnd m_mainControl = ui::kNoWindow;
  int m_scrollX = 0;
  int m_scrollY = 0;

 private:
  bool m_applyRefused = false;
  void OnScroll(int bar, int code);
  void PlaceCaptionButtons(int width);
  bool HasCaptionButtons() const;
};

}  // namespace zorvex::applet
