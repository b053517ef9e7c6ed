/*
 * Implements CFormWnd, a form made from a dialog template. It can act as a property-sheet page, or
 * as one of several forms shown in turn inside a container, sharing state through the single
 * FormServices object from Forms(). In a sheet, PSN_APPLY runs the IDOK command, which saves the
 * data when the style asks for data exchange, and a header click re-sorts the main list view. For
 * stacked forms, Navigate moves between forms while keeping a history stack, the active form and
 * the previous one. It places and creates a form's window on first use, and a form hidden outside
 * the history can be destroyed by a timer. Layout anchors the main control, sets the scroll ranges
 * and moves the caption buttons.
 */
#include "applet/framework/form_wnd.h"

#include <algorithm>

#include "applet/framework/garbage_collector.h"
#include "ui/gdi.h"
#include "ui/property_sheet.h"

namespace zorvex::applet {

namespace fs = form_style;

FormServices& Forms() {
  static FormServices services;
  return services;
}

// Counts the entries of the null-terminated list for key and copies them to out when out is given;
// with no list the count is 0. out must have room for the count, so a caller can first pass null
// to learn the size.
int IDependentObjects::CopyDependents(int key, void** out) {
  void** list = Dependents(key);
  int n = 0;
  for (; list && list[n]; ++n) {
    if (out) out[n] = list[n];
  }
  return n;
}

void** IDependentObjects::Dependents(int) { return nullptr; }

CFormWnd::CFormWnd(int templateId, uint32_t style, uint32_t menuId)
    : CDialog(templateId), m_menuId(menuId), m_style(style) {}

CFormWnd::~CFormWnd() {
  FormServices& f = Forms();
  // Clears the shared pointers to this form, so later commands and navigation do not reach a
  // destroyed object.
  if (f.activeForm == this) f.activeForm = nullptr;
  if (f.previousForm == this) f.previousForm = nullptr;
}

CString* CFormWnd::SettingsPath() {
  CString path(Forms().registryRoot);
  path.AppendPath(u"Forms");
  // Builds root\Forms\name, adding a backslash only where the text before it lacks one.
  path.AppendPath(m_formName);
  return GcCopy(path);
}

// ---- Property-sheet behaviour.

namespace {

intptr_t CompareThroughForm(LParam a, LParam b, LParam form) {
  // This is the sort callback for LVM_SORTITEMS. Its third parameter carries the form, so each
  // comparison goes to that form's CompareItems, which returns 0 in the base.
  return reinterpret_cast<CFormWnd*>(form)->CompareItems(a, b);
}

}  // namespace

LResult CFormWnd::OnNotify(WParam, ui::NotifyHeader* header) {
  if (!header) return 0;
  if (header->code == ui::PSN_APPLY) {
    // The flag is cleared before the command so that a handler run from OnCommand can set it to
    // refuse the apply; the sheet then gets PSNRET_INVALID.
    m_applyRefused = false;
    OnCommand(ui::IDOK, 0);
    return m_applyRefused ? ui::PSNRET_INVALID : ui::PSNRET_NOERROR;
  } else if (header->code == ui::HDN_ITEMCLICK && (m_style & fs::kSortableList)) {
    // Only the low four bits of the item are used, so columns run from 0 to 15. Clicking the
    // sorted column again flips the direction, while a new column keeps the current direction.
    int column = reinterpret_cast<ui::HeaderNotify*>(header)->item & 0xF;
    if (column == SortColumn()) m_state ^= form_state::kSortDescending;
    m_state = (m_state & ~form_state::kSortColumnMask) |
              (static_cast<uint32_t>(column) << form_state::kSortColumnShift);
    CtlListView list(m_mainControl);
    list.SetSortIndicator(column, SortDescending(), false);
    ui::ListViewSort sort{reinterpret_cast<LParam>(this), CompareThroughForm};
    Wm().SendMessage(m_mainControl, ui::LVM_SORTITEMS, 0, ui::PtrParam(&sort));
  }
  return 0;
}

LResult CFormWnd::OnCommand(WParam wParam, LParam lParam) {
  CFormWnd* active = Forms().activeForm;
  // An active child form takes the command instead, so commands sent to the container reach the
  // form shown inside it. The forwarding stops there, because that form is its own active form.
  if (active && active != this && (active->m_style & fs::kChildForm)) {
    return active->OnCommand(wParam, lParam);
  }
  if (wParam == ui::IDOK && (m_style & fs::kDataExchange)) {
    UpdateData(1);
    UpdateControls(1);
  }
  return 0;
}

int CFormWnd::CompareItems(LParam, LParam) { return 0; }
int CFormWnd::UpdateData(int) { return 0; }
int CFormWnd::UpdateControls(int flag) { return flag; }
void CFormWnd::Enable(bool enable) { Wm().EnableWindow(m_hWnd, enable); }
int CFormWnd::SpareHookA(intptr_t, intptr_t) { return 1; }
int CFormWnd::SpareHookB(intptr_t, intptr_t) { return 1; }

// ---- Windows of their own: set-up, showing, destruction.

void CFormWnd::Destroy() {
  // The command bar window is destroyed before its items are freed. Clearing its handle stops Show
  // and OnInitDialog's owner logic from using a dead window.
  if (m_commandBar.m_hWnd) Wm().DestroyWindow(m_commandBar.m_hWnd);
  m_commandBar.m_hWnd = ui::kNoWindow;
  m_commandBar.Destroy();
  Wm().DestroyWindow(m_hWnd);
}

void CFormWnd::Show(int command) {
  if (m_commandBar.m_hWnd) {
    // The command bar is shown only for SW_SHOW; any other command hides it.
    Wm().ShowWindow(m_commandBar.m_hWnd, command == ui::SW_SHOW ? ui::SW_SHOW : ui::SW_HIDE);
  }
  if (m_mainControl) Wm().ShowWindow(m_mainControl, command);
  Wm().ShowWindow(m_hWnd, command);
}

void CFormWnd::OnTimer(uintptr_t timerId) {
  if (timerId == kFormDestroyTimer) Destroy();
}

bool CFormWnd::HasCaptionButtons() const {
  return (m_style & (fs::kCloseButton | fs::kHelpButton | fs::kOkButton)) != 0;
}

namespace {

struct CaptionButton {
  uint32_t styleBit;
  int id;
};
constexpr CaptionButton kCaptionButtons[] = {{form_style::kCloseButton, ui::IDCANCEL},
                                             {form_style::kHelpButton, 9},
                                             {form_style::kOkButton, 20}};

}  // namespace

intptr_t CFormWnd::OnInitDialog(WParam, LParam) {
  ui::WindowManager& wm = Wm();
  if (m_style & (fs::kCommandBar | fs::kOwnerOnly)) {
    CFormWnd* owner = this;
    // The command bar belongs to the first form up the parent chain that is not a child form.
    // Without such an owner, no bar is created.
    while (owner && (owner->m_style & fs::kChildForm)) {
      owner = dynamic_cast<CFormWnd*>(owner->m_parent);
    }
    Hwnd ownerWindow = owner ? owner->m_hWnd : ui::kNoWindow;
    if ((m_style & fs::kCommandBar) && ownerWindow) {
      m_commandBar.m_hWnd = ui::CommandBarCreate(wm, TheModule().instance, ownerWindow, 16);
      if (m_menuId) {
        ui::CommandBarInsertMenubar(wm, m_commandBar.m_hWnd, TheModule().instance,
                                    static_cast<int>(m_menuId & 0xFFFF), 0);
      }
      wm.SetWindowPos(m_commandBar.m_hWnd, ui::HWND_TOP, 0, 0, 0, 0,
                      ui::SWP_NOMOVE | ui::SWP_NOSIZE);
    }
  }
  if ((m_style & fs::kOverMainForm) && Forms().mainForm && Forms().mainForm->m_hWnd) {
    ui::Rect r = wm.GetWindowRect(Forms().mainForm->m_hWnd);
    const ui::Window* self = wm.Find(m_hWnd);
    // The main form's screen rectangle is made relative to this window's parent when this form is
    // a child window.
    if (self && self->IsChild()) {
      ui::Rect parent = wm.GetWindowRect(self->parent);
      r = {r.left - parent.left, r.top - parent.top, r.right - parent.left, r.bottom - parent.top};
    }
    wm.MoveWindow(m_hWnd, r);
  }
  Layout(0, 0, -1, -1);
  // Moves every child except the command bar down by kCommandBarShift and shows it.
  if (m_style & fs::kShiftChildren) MoveChildren(0, kCommandBarShift, true);
  if (HasCaptionButtons()) {
    int right = wm.GetClientRect(m_hWnd).right;
    // Buttons are laid out from the right edge leftwards in table order (close, help, OK), each
    // kCaptionButtonStep apart; those whose style bit is off take no slot.
    for (const CaptionButton& b : kCaptionButtons) {
      if (!(m_style & b.styleBit)) continue;
      Hwnd button =
          wm.CreateWindow(ui::kButtonClass, u"", ui::WS_CHILD | ui::WS_VISIBLE | ui::BS_OWNERDRAW,
                          {right - kCaptionButtonSize, 0, right, kCaptionButtonSize}, m_hWnd, b.id);
      wm.SetWindowPos(button, ui::HWND_TOP, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE);
      right -= kCaptionButtonStep;
    }
  }
  UpdateControls(0);
  if (m_style & fs::kDataExchange) UpdateData(0);
  return 0;
}

void CFormWnd::PlaceCaptionButtons(int width) {
  int right = width;
  for (const CaptionButton& b : kCaptionButtons) {
    Hwnd button = Wm().GetDlgItem(m_hWnd, b.id);
    // Skipping works as in OnInitDialog, so each button returns to the slot it was created in.
    if (!button || !(m_style & b.styleBit)) continue;
    Wm().MoveWindow(button, {right - kCaptionButtonSize, 0, right, kCaptionButtonSize});
    right -= kCaptionButtonStep;
  }
}

void CFormWnd::Layout(int x, int y, int width, int height) {
  ui::WindowManager& wm = Wm();
  // A height of -1 means the client area is used; OnInitDialog and the show message pass it.
  if (height == -1) {
    ui::Rect c = wm.GetClientRect(m_hWnd);
    x = c.left, y = c.top, width = c.Width(), height = c.Height();
  }
  constexpr uint32_t kAnchors =
      fs::kAnchorLeft | fs::kAnchorTop | fs::kAnchorBottom | fs::kAnchorRight;
  // Only the anchored edges move, and the others keep the main control's current rectangle.
  // Example: with left and right anchors, x 0 and width 240, the control spans 0 to 240 and its
  // top and bottom stay as they were.
  if (m_mainControl && (m_style & kAnchors)) {
    const ui::Window* main = wm.Find(m_mainControl);
    ui::Rect r = main ? main->rect : ui::Rect{};
    if (m_style & fs::kAnchorLeft) r.left = x;
    if (m_style & fs::kAnchorTop) {
      // Below-command-bar pushes the top down by kCommandBarShift, except in a child form.
      r.top = y;
      if ((m_style & fs::kBelowCommandBar) && !(m_style & fs::kChildForm))
        r.top += kCommandBarShift;
    }
    if (m_style & fs::kAnchorBottom) r.bottom = y + height;
    if (m_style & fs::kAnchorRight) r.right = x + width;
    wm.MoveWindow(m_mainControl, r);
  }
  if (m_style & (fs::kScrollH | fs::kScrollV | fs::kKeepRangeH | fs::kKeepRangeV)) {
    ui::Rect extent = ChildrenExtent();
    ui::Rect client = wm.GetClientRect(m_hWnd);
    if (m_style & (fs::kScrollH | fs::kKeepRangeH)) {
      // The range is the children's extent plus one client width, the page is the client width,
      // and the position is the stored scroll offset; the vertical bar is set the same way with
      // heights.
      ui::ScrollInfo info{28,
                          0x17,
                          0,
                          extent.Width() + client.Width(),
                          static_cast<uint32_t>(client.Width()),
                          m_scrollX,
                          m_scrollX};
      ui::SetScrollInfo(wm, m_hWnd, ui::SB_HORZ, info, true);
    }
    if (m_style & (fs::kScrollV | fs::kKeepRangeV)) {
      ui::ScrollInfo info{28,
                          0x17,
                          0,
                          extent.Height() + client.Height(),
                          static_cast<uint32_t>(client.Height()),
                          m_scrollY,
                          m_scrollY};
      ui::SetScrollInfo(wm, m_hWnd, ui::SB_VERT, info, true);
    }
  }
  if (HasCaptionButtons()) PlaceCaptionButtons(width);
}

void CFormWnd::MoveChildren(int dx, int dy, bool show) {
  ui::WindowManager& wm = Wm();
  const ui::Window* self = wm.Find(m_hWnd);
  if (!self) return;
  // Iterates over a copy of the child list, so the loop does not depend on the list staying
  // unchanged during the window calls.
  for (Hwnd child : std::vector<Hwnd>(self->children)) {
    if (child == m_commandBar.m_hWnd) continue;
    // When show is false, every child except the command bar is hidden and nothing is moved.
    if (!show) {
      wm.ShowWindow(child, ui::SW_HIDE);
      continue;
    }
    const ui::Window* c = wm.Find(child);
    if (!c) continue;
    ui::Rect r = c->rect;
    wm.SetWindowPos(child, ui::HWND_TOP, r.left + dx, r.top + dy, 0, 0,
                    ui::SWP_NOSIZE | ui::SWP_NOZORDER | ui::SWP_NOACTIVATE | ui::SWP_SHOWWINDOW);
  }
}

// Returns the union of the children's window rectangles, without the command bar. With no children
// or an unknown window, it is the default rectangle.
ui::Rect CFormWnd::ChildrenExtent() {
  ui::WindowManager& wm = Wm();
  const ui::Window* self = wm.Find(m_hWnd);
  ui::Rect extent;
  bool first = true;
  if (!self) return extent;
  for (Hwnd child : self->children) {
    if (child == m_commandBar.m_hWnd) continue;
    ui::Rect r = wm.GetWindowRect(child);
    if (first) {
      extent = r;
      first = false;
    } else {
      extent = {std::min(extent.left, r.left), std::min(extent.top, r.top),
                std::max(extent.right, r.right), std::max(extent.bottom, r.bottom)};
    }
  }
  return extent;
}

void CFormWnd::OnScroll(int bar, int code) {
  ui::WindowManager& wm = Wm();
  ui::ScrollInfo& info = Forms().scroll;
  bool horizontal = bar == ui::SB_HORZ;
  int& stored = horizontal ? m_scrollX : m_scrollY;
  using form_state::kScrolling;
  // At the end of a scroll the children come back, moved by the old position minus the new one,
  // and the new position is stored. Example: stored 0 and final position 30 moves them by -30,
  // that is up or left.
  if (code == ui::SB_ENDSCROLL) {
    m_state &= ~kScrolling;
    int delta = stored - info.pos;
    MoveChildren(horizontal ? delta : 0, horizontal ? 0 : delta, true);
    stored = info.pos;
    return;
  }
  // On the first scroll message of a drag, the children are hidden and the shared scroll info is
  // filled from the client area and the children's extent, starting at the stored position. The
  // info lives in FormServices, so one object serves every form.
  if (!(m_state & kScrolling)) {
    m_state |= kScrolling;
    MoveChildren(0, 0, false);
    ui::Rect client = wm.GetClientRect(m_hWnd);
    ui::Rect extent = ChildrenExtent();
    int page = horizontal ? client.Width() : client.Height();
    info.size = 28;
    info.mask = 0x17;
    info.page = static_cast<uint32_t>(page);
    info.min = 0;
    // The maximum is the page plus the width or height of the children's extent.
    info.max = horizontal ? page - extent.left + extent.right : page - extent.top + extent.bottom;
    info.pos = info.trackPos = stored;
  }
  int page = static_cast<int>(info.page);
  // Positions are kept between min and max, or held at min when max is below min. A line step is a
  // thirtieth of the page: a page of 240 moves 8.
  auto clamp = [&](int v) { return std::clamp(v, info.min, std::max(info.min, info.max)); };
  switch (code) {
    case ui::SB_LINELEFT:
      info.pos = clamp(info.pos - page / 30);
      break;
    case ui::SB_LINERIGHT:
      info.pos = clamp(info.pos + page / 30);
      break;
    case ui::SB_PAGELEFT:
      info.pos = clamp(info.pos - page);
      break;
    case ui::SB_PAGERIGHT:
      info.pos = clamp(info.pos + page);
      break;
    case ui::SB_THUMBPOSITION: {
      ui::ScrollInfo read;
      read.mask = ui::SIF_TRACKPOS;
      ui::GetScrollInfo(wm, m_hWnd, bar, &read);
      // The thumb's position is read back from the scroll bar's track position.
      info.pos = read.trackPos;
      break;
    }
    case ui::SB_LEFT:
      info.pos = info.min;
      break;
    case ui::SB_RIGHT:
      info.pos = info.max;
      break;
    default:
      break;
  }
  if (m_state & kScrolling) ui::SetScrollInfo(wm, m_hWnd, bar, info, true);
}

LResult CFormWnd::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  ui::WindowManager& wm = Wm();
  switch (message) {
    case ui::WM_HSCROLL:
      if (m_style & fs::kScrollH) {
        OnScroll(ui::SB_HORZ, ui::LoWord(wParam));
        return 1;
      }
      break;
    case ui::WM_VSCROLL:
      if (m_style & fs::kScrollV) {
        OnScroll(ui::SB_VERT, ui::LoWord(wParam));
        return 1;
      }
      break;
    case kFormHideMessage:
      Show(ui::SW_HIDE);
      return 1;
    case kFormShowMessage:
      // The form is raised, laid out over its current client area and then shown.
      wm.SetWindowPos(m_hWnd, ui::HWND_TOP, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE);
      Layout(0, 0, -1, -1);
      Show(ui::SW_SHOW);
      return 1;
    case ui::WM_SIZE:
      Layout(0, 0, ui::LoWord(static_cast<uintptr_t>(lParam)),
             ui::HiWord(static_cast<uintptr_t>(lParam)));
      return 0;
    case ui::WM_CLOSE:
      if (m_commandBar.m_hWnd) {
        OnCommand(ui::IDCANCEL, 0);
        return 1;  // answered: the dialog manager must not cancel a second time
      }
      break;
    case ui::WM_DRAWITEM: {
      auto* item = ui::ParamPtr<ui::DrawItem>(lParam);
      if (!item) return 0;
      uint32_t state;
      // Ids 9 and 20 are the help and OK caption buttons created in OnInitDialog, and IDCANCEL is
      // the close button; other owner-drawn items are left alone.
      switch (item->ctlId) {
        case ui::IDCANCEL:
          state = ui::DFCS_CAPTIONCLOSE;
          break;
        case 9:
          state = ui::DFCS_CAPTIONHELP;
          break;
        case 20:
          state = ui::DFCS_CAPTIONOKBTN;
          break;
        default:
          return 0;
      }
      if (item->itemState & ui::ODS_SELECTED) state |= ui::DFCS_PUSHED;
      ui::DrawFrameControl(item->hdc, item->rcItem, ui::DFC_CAPTION, state);
      return 1;
    }
    case ui::WM_COMMAND:
      if (ui::LoWord(wParam) == 20) {
        // A click on the OK caption button reaches OnCommand as IDOK, with the high word of wParam
        // kept.
        OnCommand((wParam & ~WParam{0xFFFF}) | ui::IDOK, lParam);
        return 1;
      }
      break;
    default:
      break;
  }
  CDialog::OnMessage(message, wParam, lParam);  // activation tracking
  return 0;  // made from a dialog template: the dialog manager does the rest
}

// ---- The form stack.

bool CFormWnd::IsInHistory(const CFormWnd* form) {
  FormServices& f = Forms();
  // Only entries up to historyTop count; entries above the top are not part of the history.
  for (int i = 0; i <= f.historyTop; ++i) {
    if (f.stack.HasBlock(i) && f.stack[i].form == form) return true;
  }
  return false;
}

bool CFormWnd::PlaceForm(CFormWnd* container, CFormWnd* form) {
  if (!form) return false;
  if (form == container) return true;
  ui::WindowManager& wm = Wm();
  ui::Rect r;
  if (container) {
    bool own =
        (container->m_style & fs::kPlainContainer) && (container->m_style & fs::kOwnClientArea);
    // A plain container with its own client area holds the form in its window. Otherwise the form
    // goes into the main control, and for a container that is not plain the rectangle is narrowed
    // with TCM_ADJUSTRECT to the tab control's display area.
    Hwnd source = own ? container->m_hWnd : container->m_mainControl;
    r = wm.GetClientRect(source);
    if (!(container->m_style & fs::kPlainContainer)) {
      wm.SendMessage(source, ui::TCM_ADJUSTRECT, 0, ui::PtrParam(&r));
    }
    if (source != container->m_hWnd) {
      // Into the container window's coordinates.
      ui::Rect s = wm.GetWindowRect(source), c = wm.GetWindowRect(container->m_hWnd);
      int dx = s.left - c.left, dy = s.top - c.top;
      r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    }
  }
  if (!wm.IsWindow(form->m_hWnd)) {
    // A form whose window is gone has its handle cleared and is created in r inside the container.
    form->m_hWnd = ui::kNoWindow;
    return form->Create(container, &r, ui::kNoWindow, 0) != ui::kNoWindow;
  }
  // An existing window is moved only for forms that ask to be placed every time.
  if (form->m_style & fs::kPlaceEveryTime) return wm.MoveWindow(form->m_hWnd, r);
  return true;
}

int CFormWnd::OnActivate(CFormWnd* previous, uint32_t flags) {
  FormServices& f = Forms();
  // The shared filter can refuse an activation unless the form opts out with kNoActivateFilter. A
  // refusal makes Navigate return 0.
  if (f.activateFilter && !(m_state & form_state::kNoActivateFilter)) {
    if (!f.activateFilter(this, previous, flags)) return 0;
  }
  // The navigation flags are kept in the activation bits of m_state.
  m_state = (m_state & ~form_state::kActivationMask) |
            ((flags << form_state::kActivationShift) & form_state::kActivationMask);
  // Only a form made from a template becomes the dialog that the message pumps hand keyboard
  // messages to.
  TheModule().activeDialog = m_templateId ? m_hWnd : ui::kNoWindow;
  Wm().PostMessage(m_hWnd, kFormShowMessage);
  // Reactivation cancels a pending timed destruction started by OnDeactivate.
  if (m_style & fs::kTimedDestroy) Wm().KillTimer(m_hWnd, kFormDestroyTimer);
  if (m_mainControl) Wm().SetFocus(m_mainControl);
  return 1;
}

int CFormWnd::OnDeactivate(CFormWnd*) {
  Wm().PostMessage(m_hWnd, kFormHideMessage);
  // A form still in the history is only hidden. One outside it with kTimedDestroy is destroyed
  // when the timer fires, unless it is activated again first.
  if (!IsInHistory(this) && (m_style & fs::kTimedDestroy)) {
    Wm().SetTimer(m_hWnd, kFormDestroyTimer, kFormDestroyDelayMs);
  }
  return 1;
}

intptr_t CFormWnd::RelayToActive(intptr_t argument) {
  CFormWnd* active = Forms().activeForm;
  return active && active != this ? active->RelayToActive(argument) : 0;
}

int CFormWnd::FilterHook(intptr_t a, intptr_t b) {
  return Forms().formHook ? Forms().formHook(this, a, b) : 1;
}

int CFormWnd::Activate() {
  // Navigation always goes through the main form, which becomes the container when this form has
  // no parent form.
  if (Forms().mainForm) Forms().mainForm->Navigate(reinterpret_cast<uintptr_t>(this), 0, 0);
  return 1;
}

int CFormWnd::Navigate(uintptr_t target, uint32_t flags, uint32_t parameter) {
  FormServices& f = Forms();
  CFormWnd* leaving = nullptr;
  CFormWnd* next = nullptr;
  CFormWnd* container = nullptr;
  bool toForm = false;
  // Back pops the top entry. Below the bottom of the stack, the main form becomes both the next
  // form and the container, and the stack is cut to the new top. With kNavQuery it only reports
  // whether any history exists.
  if (target == kNavigateBack) {
    if (f.historyTop < 0) return 0;
    if (flags & kNavQuery) return 1;
    leaving = f.stack[f.historyTop].form;
    --f.historyTop;
    if (f.historyTop < 0) {
      next = container = f.mainForm;
    } else {
      next = f.stack[f.historyTop].form;
      container = f.stack[f.historyTop].container;
    }
    f.stack.SetCount(f.historyTop + 1);
  } else if (target == kNavigateForward) {
    int above = f.historyTop + 1;
    // Forward needs a stored entry just above the top, and with kNavQuery it only reports whether
    // one exists.
    bool hasForm = f.stack.HasBlock(above) && f.stack[above].form != nullptr;
    if (flags & kNavQuery) return hasForm ? 1 : 0;
    if (!hasForm) return 0;  // nothing above the top
    leaving = f.historyTop >= 0 ? f.stack[f.historyTop].form : nullptr;
    f.historyTop = above;
    next = f.stack[above].form;
    container = f.stack[above].container;
  } else if (target == 3 || target == 4) {
    return 0;
  } else {
    // Going to a form first empties the history when kNavClearStack is set, and entries above the
    // top are dropped in either case. Without kNavLeaveActive, the form leaving is the top of the
    // history rather than the active form.
    if (flags & kNavClearStack) f.historyTop = -1;
    f.stack.SetCount(f.historyTop + 1);
    if (flags & kNavLeaveActive) {
      leaving = f.activeForm;
    } else {
      leaving = f.historyTop >= 0 ? f.stack[f.historyTop].form : nullptr;
    }
    // A target of 0 only saves and deactivates; with no next form, Navigate returns 1 after that.
    next = target ? reinterpret_cast<CFormWnd*>(target) : nullptr;
    toForm = next != nullptr;
    container = next ? dynamic_cast<CFormWnd*>(next->m_parent) : nullptr;
    if (!container) container = this;
  }
  CFormWnd* wasActive = f.activeForm;
  // The active form saves its data first unless kNavNoSave is set, and then it stops being active.
  if (f.activeForm && !(flags & kNavNoSave)) {
    f.activeForm->UpdateData(1);
    f.activeForm = nullptr;
  }
  // The container itself is never deactivated. A refusal stops navigation with 0 after the data
  // has already been saved and the active form cleared.
  if (leaving && leaving != container && !leaving->OnDeactivate(next)) return 0;
  if (!next) return 1;
  f.previousForm = wasActive;
  f.activeForm = next;
  f.navigationParameter = parameter;
  // A form is placed when it has no window yet or asks to be placed every time.
  if (!Wm().IsWindow(next->m_hWnd) || (next->m_style & fs::kPlaceEveryTime)) {
    if (!PlaceForm(container, next)) return 0;
  }
  // kMarkDirect adds kNavDirect only for navigation straight to a form, not for Back or Forward.
  if ((next->m_style & fs::kMarkDirect) && target != kNavigateBack && target != kNavigateForward) {
    flags |= kNavDirect;
  }
  if (!next->OnActivate(leaving, flags)) return 0;
  if (!(flags & kNavNoLoad)) next->UpdateData(0);
  next->Enable((next->m_state & form_state::kEnabled) != 0);
  // Only direct navigation to a form is recorded, as a new entry one above the current top. Back
  // and Forward move historyTop without pushing, and kNavNoPush skips the record.
  if (toForm && !(flags & kNavNoPush)) {
    ++f.historyTop;
    f.stack[f.historyTop] = {container, next};
  }
  return 1;
}

}  // namespace zorvex::applet
