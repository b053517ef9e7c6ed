/*
 * Keeps every window of the process as a shared Window in windows_, guarded by mu_, while Find
 * hands out a window only to the thread that created it. CreateWindow links a window to its parent
 * or to topLevels_ and registers it before sending WM_CREATE. DestroyTree undoes that: owned
 * top-level windows go first, then WM_DESTROY, then the children, the dialog font and the timers.
 * Foreground follows activations_, a most-recent-last stack that Activate pushes onto and
 * ActivateNext searches from the top. PublishTopLevels copies the top-level list to DeviceWindows
 * when one is attached, and fonts, bitmaps and brushes live in objects_ under ids drawn from one
 * counter.
 */
#include "ui/window_manager.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/base/text.h"

namespace zorvex::platform::ui {

namespace {

// Handles carry the process id in their high half; the low half counts across every manager
// of the process, so two managers never hand out the same handle.
Hwnd NewHandle() {
  // The pre-increment makes the first low half 1; with pid 1234 the third handle is (1234 << 32) |
  // 3.
  static std::atomic<uint32_t> counter{0};
  return (static_cast<Hwnd>(static_cast<uint32_t>(getpid())) << 32) | ++counter;
}

// Wall-clock time, not the manager's Clock, so front stamps published by different processes share
// one time base.
int64_t RealNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Recovers the high half written by NewHandle: (1234 << 32) | 3 gives 1234.
int HandleProcess(Hwnd hwnd) { return static_cast<int>(hwnd >> 32); }

// Only WM_NULL, WM_CLOSE, WM_COMMAND whose lParam is 0, and messages from WM_APP up may cross;
// wParam is never looked at.
bool CanCrossProcess(uint32_t message, WParam wParam, LParam lParam) {
  (void)wParam;
  switch (message) {
    case WM_NULL:
    case WM_CLOSE:
      return true;
    case WM_COMMAND:
      return lParam == 0;
    default:
      return message >= WM_APP;
  }
}

WindowManager::WindowManager(Clock& clock, std::unique_ptr<Renderer> renderer, Screen screen)
    : clock_(clock),
      renderer_(std::move(renderer)),
      screen_(screen),
      uiThread_(std::this_thread::get_id()) {
  // Classes are registered before the renderer attaches, and renderer_ is dereferenced unchecked,
  // so a null renderer fails here.
  RegisterBuiltInClasses();
  renderer_->Attach(*this);
}

WindowManager::~WindowManager() {
  // Top-level windows first (owned ones go with their owners), newest first.
  while (!topLevels_.empty()) {
    // DestroyWindow fails for a window of another thread; popping it then keeps the loop from
    // spinning on the same entry, while a success lets DestroyTree erase the entry itself.
    Hwnd last = topLevels_.back();
    if (!DestroyWindow(last)) topLevels_.pop_back();
  }
  // Find skips windows of other threads, so the list published here leaves them out.
  PublishTopLevels();
  renderer_.reset();
}

void WindowManager::SetDeviceWindows(DeviceWindows* deviceWindows) {
  // Publishes at once so the new list learns this process's windows; null detaches, and
  // PublishTopLevels then does nothing.
  deviceWindows_ = deviceWindows;
  PublishTopLevels();
}

// ---- Classes and windows.

bool WindowManager::RegisterClass(WindowClass cls) {
  // ClassOf ignores case, so "Button" is refused when "BUTTON" exists.
  if (ClassOf(cls.name)) return false;
  classes_.push_back(std::move(cls));
  return true;
}

const WindowClass* WindowManager::ClassOf(std::u16string_view name) const {
  for (const auto& c : classes_) {
    if (EqualsNoCase(c.name, name)) return &c;
  }
  return nullptr;
}

void WindowManager::RegisterBuiltInClasses() {
  // Adapts a free procedure taking the manager first into a WndProc bound to this manager.
  auto bind = [this](LResult (*proc)(WindowManager&, Hwnd, uint32_t, WParam, LParam)) {
    return [this, proc](Hwnd h, uint32_t m, WParam w, LParam l) { return proc(*this, h, m, w, l); };
  };
  RegisterClass({std::u16string(kDialogClass), [this](Hwnd h, uint32_t m, WParam w, LParam l) {
                   return DialogProc(h, m, w, l);
                 }});
  RegisterClass({std::u16string(kButtonClass), bind(ButtonProc)});
  RegisterClass({std::u16string(kStaticClass), bind(StaticProc)});
  RegisterClass({std::u16string(kEditClass), bind(EditProc)});
  RegisterClass({std::u16string(kListBoxClass), bind(ListBoxProc)});
  RegisterClass({std::u16string(kComboBoxClass), bind(ComboBoxProc)});
  RegisterClass({std::u16string(kUpDownClass), bind(UpDownProc)});
  RegisterClass({std::u16string(kMenuBarClass), bind(MenuBarProc)});
  RegisterCommonControls(*this);
}

// The only read of windows_, under mu_; the returned shared_ptr keeps the Window alive while the
// caller holds it, even after erasure.
std::shared_ptr<Window> WindowManager::Lookup(Hwnd hwnd) const {
  std::lock_guard lock(mu_);
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second;
}

bool WindowManager::IsLocal(Hwnd hwnd) const { return HandleProcess(hwnd) == getpid(); }

Hwnd WindowManager::CreateWindow(std::u16string_view cls, std::u16string_view text, uint32_t style,
                                 const Rect& rect, Hwnd parentOrOwner, int id, LParam createParam) {
  const WindowClass* wc = ClassOf(cls);
  if (!wc) return kNoWindow;
  auto w = std::make_shared<Window>();
  w->hwnd = NewHandle();
  w->cls = wc->name;
  w->proc = wc->proc;
  w->text = text;
  w->style = style;
  w->id = id;
  w->rect = rect;
  w->thread = std::this_thread::get_id();
  // A child whose parent is unknown or owned by another thread fails here, before anything is
  // registered.
  if (style & WS_CHILD) {
    Window* parent = Find(parentOrOwner);
    if (!parent) return kNoWindow;
    w->parent = parentOrOwner;
    parent->children.push_back(w->hwnd);
  } else {
    w->owner = parentOrOwner;
    topLevels_.push_back(w->hwnd);
  }
  {
    std::lock_guard lock(mu_);
    // Registered before WM_CREATE so the procedure can already Find its own handle.
    windows_[w->hwnd] = w;
  }
  Changed(w->hwnd, Change::kCreated);
  // A -1 from WM_CREATE runs the full DestroyTree, so the procedure also gets WM_DESTROY.
  if (CallProc(w, WM_CREATE, 0, createParam) == -1) {
    DestroyWindow(w->hwnd);
    return kNoWindow;
  }
  if (!w->IsChild()) {
    // A top-level window created with WS_VISIBLE becomes the foreground window at once.
    if (w->Visible()) Activate(w->hwnd);
    PublishTopLevels();
  }
  return w->hwnd;
}

bool WindowManager::DestroyWindow(Hwnd hwnd) {
  auto w = Lookup(hwnd);
  // Refuses unknown handles, windows already being destroyed and windows of another thread.
  if (!w || w->destroyed || w->thread != std::this_thread::get_id()) return false;
  DestroyTree(w);
  return true;
}

void WindowManager::DestroyTree(const std::shared_ptr<Window>& w) {
  if (w->destroyed) return;
  // Set first so a WM_DESTROY handler or an owned window calling DestroyWindow on this one returns
  // early.
  w->destroyed = true;  // from here on, no second destruction starts
  Hwnd hwnd = w->hwnd;
  if (!w->IsChild()) {
    std::vector<Hwnd> owned;
    // Owned windows are collected first because each DestroyWindow erases from topLevels_ while it
    // runs.
    for (Hwnd t : topLevels_) {
      auto o = Lookup(t);
      if (o && o->owner == hwnd) owned.push_back(t);
    }
    for (Hwnd t : owned) DestroyWindow(t);
  }
  CallProc(w, WM_DESTROY, 0, 0);
  // Iterates a copy: each child's DestroyTree erases itself from w->children.
  for (Hwnd child : std::vector<Hwnd>(w->children)) {
    if (auto c = Lookup(child)) DestroyTree(c);
  }
  if (w->dialog && w->dialog->font) DeleteObject(w->dialog->font);
  if (auto q = QueueOf(w->thread)) {
    // Timers live in the owning thread's queue and would otherwise keep firing for a dead handle.
    std::erase_if(q->timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
  }
  // Focus is cleared without WM_KILLFOCUS, since the window is gone.
  if (focus_ == hwnd) focus_ = kNoWindow;
  if (w->parent) {
    if (Window* parent = Find(w->parent)) std::erase(parent->children, hwnd);
  }
  {
    std::lock_guard lock(mu_);
    windows_.erase(hwnd);
  }
  Changed(hwnd, Change::kDestroyed);
  if (!w->IsChild()) {
    std::erase(topLevels_, hwnd);
    std::erase(activations_, hwnd);
    frontSince_.erase(hwnd);
    // Runs after the erasures above so ActivateNext cannot pick this window again.
    if (foreground_ == hwnd) ActivateNext(hwnd);
    PublishTopLevels();
  }
}

bool WindowManager::IsWindow(Hwnd hwnd) const {
  if (hwnd == kNoWindow) return false;
  // Another process's handle counts as a window while the device list names it; with no device
  // list it never does.
  if (!IsLocal(hwnd)) {
    if (!deviceWindows_) return false;
    for (const auto& e : deviceWindows_->List()) {
      if (e.hwnd == hwnd) return true;
    }
    return false;
  }
  auto w = Lookup(hwnd);
  return w && !w->destroyed;
}

Window* WindowManager::Find(Hwnd hwnd) {
  auto w = Lookup(hwnd);
  // Null for windows of other threads too, which is what restricts state access to the owning
  // thread.
  return w && w->thread == std::this_thread::get_id() ? w.get() : nullptr;
}

const Window* WindowManager::Find(Hwnd hwnd) const {
  auto w = Lookup(hwnd);
  return w && w->thread == std::this_thread::get_id() ? w.get() : nullptr;
}

Hwnd WindowManager::GetDlgItem(Hwnd dialog, int id) const {
  const Window* d = Find(dialog);
  if (!d) return kNoWindow;
  for (Hwnd c : d->children) {
    const Window* w = Find(c);
    if (w && w->id == id) return c;
  }
  return kNoWindow;
}

int WindowManager::GetDlgCtrlID(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  return w ? w->id : 0;
}

Hwnd WindowManager::GetParent(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  if (!w) return kNoWindow;
  return w->IsChild() ? w->parent : w->owner;
}

Hwnd WindowManager::TopLevelOf(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  while (w && w->IsChild()) {
    hwnd = w->parent;
    w = Find(hwnd);
  }
  return w ? hwnd : kNoWindow;
}

std::vector<Hwnd> WindowManager::TopLevelWindows() const { return topLevels_; }

Hwnd WindowManager::FindWindow(std::u16string_view cls, std::u16string_view title) {
  auto matches = [&](std::u16string_view c, std::u16string_view t) {
    // Class matches ignoring case, title only exactly; an empty argument matches anything.
    return (cls.empty() || EqualsNoCase(c, cls)) && (title.empty() || t == title);
  };
  for (Hwnd h : topLevels_) {
    const Window* w = Find(h);
    if (w && matches(w->cls, w->text)) return h;
  }
  if (deviceWindows_) {
    for (const auto& e : deviceWindows_->List()) {
      // Entries with this process's pid are skipped; the local loop above has already covered
      // them.
      if (e.pid != getpid() && matches(e.cls, e.title)) return e.hwnd;
    }
  }
  return kNoWindow;
}

// ---- Window state.

bool WindowManager::SetWindowText(Hwnd hwnd, std::u16string_view text) {
  if (!Find(hwnd)) return false;
  // The copy gives WM_SETTEXT a terminated buffer that stays valid for the send.
  std::u16string copy(text);
  return SendMessage(hwnd, WM_SETTEXT, 0, PtrParam(copy.c_str())) != 0;
}

std::u16string WindowManager::GetWindowText(Hwnd hwnd) {
  if (!Find(hwnd)) return {};
  auto length = static_cast<size_t>(SendMessage(hwnd, WM_GETTEXTLENGTH));
  // One extra slot for the terminator.
  std::u16string buffer(length + 1, u'\0');
  auto copied = SendMessage(hwnd, WM_GETTEXT, buffer.size(), PtrParam(buffer.data()));
  // A negative result, cast to size_t, becomes huge and clamps to length; with length 5 and a copy
  // of 3, the text is 3 characters.
  buffer.resize(std::clamp<size_t>(static_cast<size_t>(copied), 0, length));
  return buffer;
}

bool WindowManager::ShowWindow(Hwnd hwnd, int command) {
  Window* w = Find(hwnd);
  if (!w) return false;
  bool was = w->Visible();
  bool show = command != SW_HIDE;
  if (show != was) {
    if (show) {
      w->style |= WS_VISIBLE;
    } else {
      w->style &= ~WS_VISIBLE;
    }
    SendMessage(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
    Changed(hwnd, Change::kState);
  }
  // Looked up again because a WM_SHOWWINDOW handler may have destroyed the window.
  if (Find(hwnd) && !w->IsChild()) {
    // Runs even when the window was already visible, so SW_SHOW on a shown top-level window
    // activates it again; SW_SHOWNA never activates.
    if (show && command != SW_SHOWNA) Activate(hwnd);
    if (!show && foreground_ == hwnd) ActivateNext(hwnd);
    PublishTopLevels();
  }
  // Returns the previous visibility, not success.
  return was;
}

bool WindowManager::IsWindowVisible(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  while (w) {
    if (!w->Visible()) return false;
    w = w->IsChild() ? Find(w->parent) : nullptr;
  }
  // Tells an unknown window (false) apart from one whose whole parent chain is visible.
  return Find(hwnd) != nullptr;
}

bool WindowManager::EnableWindow(Hwnd hwnd, bool enable) {
  Window* w = Find(hwnd);
  if (!w) return false;
  bool wasDisabled = !w->Enabled();
  // True only when the state actually changes; enabling an enabled window sends nothing.
  if (enable == wasDisabled) {
    if (enable) {
      w->style &= ~WS_DISABLED;
    } else {
      w->style |= WS_DISABLED;
      // A disabled window loses focus silently, without WM_KILLFOCUS.
      if (focus_ == hwnd) focus_ = kNoWindow;
    }
    SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    Changed(hwnd, Change::kState);
    if (!w->IsChild()) PublishTopLevels();
  }
  // Returns whether the window was disabled before.
  return wasDisabled;
}

bool WindowManager::IsWindowEnabled(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  return w && w->Enabled();
}

bool WindowManager::SetWindowPos(Hwnd hwnd, Hwnd insertAfter, int x, int y, int cx, int cy,
                                 uint32_t flags) {
  Window* w = Find(hwnd);
  if (!w) return false;
  if (!(flags & SWP_NOZORDER)) {
    // Any other insertAfter value leaves topmost as it is.
    if (insertAfter == HWND_TOPMOST) w->topmost = true;
    if (insertAfter == HWND_NOTOPMOST) w->topmost = false;
  }
  Rect r = w->rect;
  // A move keeps the size: {10,10,50,30} moved to (0,5) becomes {0,5,40,25}, and a resize then
  // sets right and bottom from the new left and top.
  if (!(flags & SWP_NOMOVE)) r = {x, y, x + r.Width(), y + r.Height()};
  if (!(flags & SWP_NOSIZE)) r.right = r.left + cx, r.bottom = r.top + cy;
  w->rect = r;
  // Reported even when the rect did not change.
  Changed(hwnd, Change::kGeometry);
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return true;
}

bool WindowManager::MoveWindow(Hwnd hwnd, const Rect& rect) {
  // SWP_NOZORDER keeps HWND_TOP from touching topmost.
  return SetWindowPos(hwnd, HWND_TOP, rect.left, rect.top, rect.Width(), rect.Height(),
                      SWP_NOZORDER | SWP_NOACTIVATE);
}

Rect WindowManager::GetWindowRect(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  if (!w) return {};
  Rect r = w->rect;
  // Adds each ancestor's offset: a child at {5,5,15,15} in a top-level window at {10,20,…} gives
  // {15,25,25,35}.
  for (const Window* p = w->IsChild() ? Find(w->parent) : nullptr; p;
       p = p->IsChild() ? Find(p->parent) : nullptr) {
    r.left += p->rect.left, r.right += p->rect.left;
    r.top += p->rect.top, r.bottom += p->rect.top;
  }
  return r;
}

Rect WindowManager::GetClientRect(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  return w ? Rect{0, 0, w->rect.Width(), w->rect.Height()} : Rect{};
}

LParam WindowManager::GetWindowLongPtr(Hwnd hwnd, int index) const {
  const Window* w = Find(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE:
      return w->style;
    case GWL_ID:
      return w->id;
    case GWLP_USERDATA:
      return w->userData;
    case DWLP_MSGRESULT:
      return w->dialog ? w->dialog->msgResult : 0;
    case DWLP_USER:
      return w->dialog ? w->dialog->user : 0;
    default:
      return 0;
  }
}

LParam WindowManager::SetWindowLongPtr(Hwnd hwnd, int index, LParam value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  // The old value is read through GetWindowLongPtr, so DWLP indexes on a non-dialog return 0 and
  // change nothing.
  LParam old = GetWindowLongPtr(hwnd, index);
  switch (index) {
    case GWL_STYLE:
      // Set directly: a WS_VISIBLE or WS_DISABLED change made here sends no WM_SHOWWINDOW or
      // WM_ENABLE and does not move focus or foreground.
      w->style = static_cast<uint32_t>(value);
      Changed(hwnd, Change::kState);
      break;
    case GWL_ID:
      w->id = static_cast<int>(value);
      break;
    case GWLP_USERDATA:
      w->userData = value;
      break;
    case DWLP_MSGRESULT:
      if (w->dialog) w->dialog->msgResult = value;
      break;
    case DWLP_USER:
      if (w->dialog) w->dialog->user = value;
      break;
    default:
      return 0;
  }
  return old;
}

WndProc WindowManager::SubclassWindow(Hwnd hwnd, WndProc proc) {
  Window* w = Find(hwnd);
  if (!w) return {};
  // After the swap, proc holds the previous procedure; an unknown window gives an empty WndProc.
  std::swap(w->proc, proc);
  return proc;
}

Hwnd WindowManager::SetFocus(Hwnd hwnd) {
  Hwnd old = focus_;
  if (hwnd != kNoWindow && !Find(hwnd)) return old;
  if (old == hwnd) return old;
  // Set before the messages so both handlers already see the new focus through GetFocus; kNoWindow
  // clears focus.
  focus_ = hwnd;
  if (Find(old)) {
    SendMessage(old, WM_KILLFOCUS, hwnd, 0);
    Changed(old, Change::kFocus);
  }
  if (Find(hwnd)) {
    SendMessage(hwnd, WM_SETFOCUS, old, 0);
    Changed(hwnd, Change::kFocus);
  }
  return old;
}

bool WindowManager::SetForegroundWindow(Hwnd hwnd) {
  // Another process's window is brought forward by the device list alone; with none attached this
  // fails.
  if (!IsLocal(hwnd)) return deviceWindows_ && deviceWindows_->BringToFront(hwnd);
  Hwnd top = TopLevelOf(hwnd);
  if (!top) return false;
  if (foreground_ == top) {
    // In front of this process already: it still comes to the front of the device.
    frontSince_[top] = RealNowNs();
    Changed(top, Change::kForeground);
    PublishTopLevels();
    return true;
  }
  Activate(top);
  return true;
}

void WindowManager::Activate(Hwnd top) {
  if (foreground_ == top) return;
  Hwnd old = foreground_;
  foreground_ = top;
  // Moves top to the end of activations_, so ActivateNext falls back to the most recently
  // activated.
  std::erase(activations_, top);
  activations_.push_back(top);
  frontSince_[top] = RealNowNs();
  if (Find(old)) {
    // The old window learns which window takes over through lParam, and the new one learns which
    // window it replaces.
    SendMessage(old, WM_ACTIVATE, WA_INACTIVE, static_cast<LParam>(top));
    Changed(old, Change::kForeground);
  }
  SendMessage(top, WM_ACTIVATE, WA_ACTIVE, static_cast<LParam>(old));
  Changed(top, Change::kForeground);
  PublishTopLevels();
}

void WindowManager::ActivateNext(Hwnd leaving) {
  // Cleared first so Activate below does not return early, and so foreground stays empty when
  // nothing qualifies.
  foreground_ = kNoWindow;
  for (auto it = activations_.rbegin(); it != activations_.rend(); ++it) {
    const Window* w = Find(*it);
    // Skips the window leaving, dead ones and hidden ones, newest first.
    if (*it != leaving && w && !w->destroyed && w->Visible()) {
      Activate(*it);
      return;
    }
  }
  PublishTopLevels();
}

void WindowManager::PublishTopLevels() {
  if (!deviceWindows_) return;
  std::vector<TopLevelEntry> entries;
  for (Hwnd h : topLevels_) {
    const Window* w = Find(h);
    if (!w || w->destroyed) continue;
    auto since = frontSince_.find(h);
    entries.push_back({getpid(), h, w->cls, w->text, w->Visible(), w->Enabled(),
                       since == frontSince_.end() ? 0 : since->second});
  }
  deviceWindows_->Publish(entries);
}

void WindowManager::Changed(Hwnd hwnd, Change change) {
  if (renderer_) renderer_->WindowChanged(hwnd, change);
  if (change == Change::kText) {
    const Window* w = Find(hwnd);
    // Titles are part of the published entries, so a top-level window's text change republishes
    // them.
    if (w && !w->IsChild()) PublishTopLevels();
  }
}

// ---- Fonts, bitmaps, device capabilities.

Hfont WindowManager::CreateFontIndirect(const LogFont& font) {
  // Fonts, bitmaps and brushes share this counter starting at 1, so 0 is free to mean failure as
  // in CreatePatternBrush, and BrushOf on a font's id finds no brush.
  uintptr_t id = nextObject_++;
  objects_[id].font = std::make_unique<LogFont>(font);
  return id;
}

Hbitmap WindowManager::CreateBitmap(Bitmap bitmap) {
  uintptr_t id = nextObject_++;
  objects_[id].bitmap = std::make_unique<Bitmap>(std::move(bitmap));
  return id;
}

Hbrush WindowManager::CreatePatternBrush(Hbitmap bitmap) {
  const Bitmap* b = BitmapOf(bitmap);
  if (!b) return 0;
  auto brush = std::make_unique<Brush>();
  brush->pattern = *b;  // a copy: the bitmap may be deleted while the brush lives
  uintptr_t id = nextObject_++;
  objects_[id].brush = std::move(brush);
  return id;
}

Hbrush WindowManager::CreateSolidBrush(uint32_t argb) {
  auto brush = std::make_unique<Brush>();
  brush->solid = true;
  brush->color = argb;
  uintptr_t id = nextObject_++;
  objects_[id].brush = std::move(brush);
  return id;
}

const Brush* WindowManager::BrushOf(Hbrush brush) const {
  auto it = objects_.find(brush);
  return it == objects_.end() ? nullptr : it->second.brush.get();
}

// Deletes whatever kind of object the id names; a brush keeps its own copy of the bitmap it was
// made from.
bool WindowManager::DeleteObject(uintptr_t object) { return objects_.erase(object) > 0; }

const LogFont* WindowManager::FontOf(Hfont font) const {
  auto it = objects_.find(font);
  return it == objects_.end() ? nullptr : it->second.font.get();
}

const Bitmap* WindowManager::BitmapOf(Hbitmap bitmap) const {
  auto it = objects_.find(bitmap);
  return it == objects_.end() ? nullptr : it->second.bitmap.get();
}

int WindowManager::GetDeviceCaps(int index) const {
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return screen_.dpi;
    case 8:  // horizontal resolution
      return screen_.width;
    case 10:  // vertical resolution
      return screen_.height;
    // Every other index reports 0.
    default:
      return 0;
  }
}

}  // namespace zorvex::platform::ui
