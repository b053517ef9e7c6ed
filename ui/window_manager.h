// The window manager of one process: windows, classes, message queues, timers, dialogs, focus
// and foreground, and the shell's additions (menu bar, full-screen dialogs, input panel,
// message boxes). Pure model: what a person sees comes from the Renderer.
//
// Threads: every window belongs to the thread that created it, and its state is read and
// changed on that thread only. PostMessage, PostTask, PostQuitMessage and SendMessage may be
// called from any thread (a send to another thread's window waits until that thread's loop
// runs it). Everything else: REQUIRES the calling thread to own the windows named.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/base/clock.h"
#include "ui/device_windows.h"
#include "ui/dialog_template.h"
#include "ui/messages.h"
#include "ui/renderer.h"
#include "ui/types.h"
#include "ui/window.h"

namespace zorvex::platform::ui {

// The phone's screen. Pixel sizes of the bars scale with the dots per inch.
struct Screen {
  int width = 240;
  int height = 320;
  int dpi = 96;

  static Screen Portrait96() { return {240, 320, 96}; }
  static Screen Portrait192() { return {480, 640, 192}; }
  int Scale(int pixelsAt96) const { return pixelsAt96 * dpi / 96; }
  int TopBarHeight() const { return Scale(26); }
  int MenuBarHeight() const { return Scale(26); }
};

struct LogFont {
  int height = 0;  // negative: character height in pixels
  int width = 0;
  int weight = 0;  // 400 normal, 700 bold
  bool italic = false;
  bool underline = false;
  std::u16string face;
};

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // row by row, top first
};

// A brush: a pattern (a copy of the bitmap it was made from) or a solid colour.
struct Brush {
  bool solid = false;
  uint32_t color = 0;  // 0xAARRGGBB of a solid brush
  Bitmap pattern;
};

struct WindowClass {
  std::u16string name;
  WndProc proc;
};

// What a message box showed and how it was answered.
struct MessageBoxRecord {
  Hwnd owner = kNoWindow;
  std::u16string text;
  std::u16string caption;
  uint32_t type = 0;
  int result = 0;
};

class WindowManager {
 public:
  // renderer: what draws the windows (a HeadlessRenderer draws nothing and waits for real);
  // never null. The model builds no renderer of its own.
  WindowManager(Clock& clock, std::unique_ptr<Renderer> renderer,
                Screen screen = Screen::Portrait96());
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  Clock& clock() { return clock_; }
  // The thread that made the manager: the one whose loop the renderer waits in.
  std::thread::id uiThread() const { return uiThread_; }
  Renderer& renderer() { return *renderer_; }
  const Screen& screen() const { return screen_; }
  // Lists this process's top-level windows device-wide and reaches other processes' windows.
  // Not owned; must outlive the manager or be detached with null.
  void SetDeviceWindows(DeviceWindows* deviceWindows);
  DeviceWindows* deviceWindows() { return deviceWindows_; }

  // ---- Classes and windows.
  // False when a class of that name exists already.
  bool RegisterClass(WindowClass cls);
  // Sends WM_CREATE (a result of -1 destroys the window again and gives kNoWindow).
  Hwnd CreateWindow(std::u16string_view cls, std::u16string_view text, uint32_t style,
                    const Rect& rect, Hwnd parentOrOwner, int id, LParam createParam = 0);
  // WM_DESTROY goes to the window, then to its children; menu bars and timers go with it.
  bool DestroyWindow(Hwnd hwnd);
  bool IsWindow(Hwnd hwnd) const;
  // The model state; null for no such window (or one of another process or thread).
  Window* Find(Hwnd hwnd);
  const Window* Find(Hwnd hwnd) const;
  Hwnd GetDlgItem(Hwnd dialog, int id) const;
  int GetDlgCtrlID(Hwnd hwnd) const;
  Hwnd GetParent(Hwnd hwnd) const;
  // The top-level window a window belongs to.
  Hwnd TopLevelOf(Hwnd hwnd) const;
  // This process's top-level windows, oldest first.
  std::vector<Hwnd> TopLevelWindows() const;
  // A top-level window by class and title (empty: any), here first, then device-wide.
  Hwnd FindWindow(std::u16string_view cls, std::u16string_view title);

  // ---- Messages.
  LResult SendMessage(Hwnd hwnd, uint32_t message, WParam wParam = 0, LParam lParam = 0);
  bool PostMessage(Hwnd hwnd, uint32_t message, WParam wParam = 0, LParam lParam = 0);
  // Runs fn on the thread that owns hwnd, inside its message loop. Any thread.
  bool PostTask(Hwnd hwnd, std::function<void()> fn);
  // Runs fn on the calling (UI) thread's loop; for code that holds no window.
  void PostTaskToThread(std::thread::id thread, std::function<void()> fn);
  void PostQuitMessage(int exitCode);
  // Waits for a message; false on WM_QUIT (the exit code is then in message->wParam).
  bool GetMessage(Message* message);
  // Takes a posted message or a due timer without waiting; tasks met on the way are run.
  bool PeekMessage(Message* message);
  LResult DispatchMessage(const Message& message);
  // Keyboard handling of a dialog (Enter, Escape, soft keys, arrows); true when consumed.
  bool IsDialogMessage(Hwnd dialog, const Message& message);
  // The usual loop until WM_QUIT; returns the exit code.
  int RunMessageLoop();
  // Handles everything that is ready now (posted messages, tasks, due timers), never waits.
  // Returns how many messages were dispatched.
  int PumpUntilIdle();
  // Dispatches WM_TIMER for every timer that is due now; returns how many fired.
  int FireDueTimers();
  // Called by a message loop that has nothing to do, before it waits; returns true when it
  // did something (acted as the user, advanced a manual clock), so the loop looks again.
  void SetIdleHandler(std::function<bool()> handler);
  // Runs fn once the thread's message loop has settled: nothing posted, no task, no timer due
  // and the idle handler done, in whichever loop runs then (a modal dialog's own included),
  // right before that loop waits. A loop that gets WM_QUIT, PumpUntilIdle and
  // SettleIdleWaiters run what waits, too. Any thread may ask; fn runs on the thread that
  // settles, once.
  void WhenIdle(std::thread::id thread, std::function<void()> fn);
  // Runs now what waits for the thread to settle: for a program whose last loop has ended.
  void SettleIdleWaiters(std::thread::id thread);
  LResult DefWindowProc(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);

  // ---- Timers (on the manager's clock).
  uintptr_t SetTimer(Hwnd hwnd, uintptr_t id, uint32_t elapseMs);
  bool KillTimer(Hwnd hwnd, uintptr_t id);
  // Milliseconds until the next timer of this thread is due; -1 with none.
  int MsUntilNextTimer();

  // ---- Window state (a program's changes: they never notify the parent).
  bool SetWindowText(Hwnd hwnd, std::u16string_view text);
  std::u16string GetWindowText(Hwnd hwnd);
  bool ShowWindow(Hwnd hwnd, int command);
  bool IsWindowVisible(Hwnd hwnd) const;  // the window and all its parents are visible
  bool EnableWindow(Hwnd hwnd, bool enable);
  bool IsWindowEnabled(Hwnd hwnd) const;
  bool SetWindowPos(Hwnd hwnd, Hwnd insertAfter, int x, int y, int cx, int cy, uint32_t flags);
  bool MoveWindow(Hwnd hwnd, const Rect& rect);
  Rect GetWindowRect(Hwnd hwnd) const;  // on the screen
  Rect GetClientRect(Hwnd hwnd) const;
  LParam GetWindowLongPtr(Hwnd hwnd, int index) const;
  LParam SetWindowLongPtr(Hwnd hwnd, int index, LParam value);
  // Replaces a window's procedure, returning the previous one (for subclassing).
  WndProc SubclassWindow(Hwnd hwnd, WndProc proc);
  Hwnd SetFocus(Hwnd hwnd);
  Hwnd GetFocus() const { return focus_; }
  // Activates hwnd's top-level window and brings it to the front of the device, also when it
  // is this process's foreground window already (another program's may stand before it).
  bool SetForegroundWindow(Hwnd hwnd);
  Hwnd GetForegroundWindow() const { return foreground_; }

  // ---- Dialogs.
  // Modeless: WM_INITDIALOG has run when this returns; shown when the template says
  // WS_VISIBLE. kNoWindow when a class is unknown.
  Hwnd CreateDialogParam(const DialogTemplate& tmpl, Hwnd owner, DlgProc proc,
                         LParam initParam = 0);
  // Modal: shows the dialog (unless it ended during WM_INITDIALOG), disables the owner and
  // runs a nested loop until EndDialog; -1 when the dialog cannot be created.
  intptr_t DialogBoxParam(const DialogTemplate& tmpl, Hwnd owner, DlgProc proc,
                          LParam initParam = 0);
  bool EndDialog(Hwnd dialog, intptr_t result);
  LResult SendDlgItemMessage(Hwnd dialog, int id, uint32_t message, WParam wParam = 0,
                             LParam lParam = 0);
  bool SetDlgItemText(Hwnd dialog, int id, std::u16string_view text);
  std::u16string GetDlgItemText(Hwnd dialog, int id);
  bool CheckDlgButton(Hwnd dialog, int id, int check);
  int IsDlgButtonChecked(Hwnd dialog, int id);
  // Checks `check` and unchecks the other buttons from first to last.
  bool CheckRadioButton(Hwnd dialog, int first, int last, int check);
  // Dialog units to pixels with the screen's base units.
  Rect MapDialogRect(const Rect& dialogUnits) const;

  // ---- Shell.
  // The menu bar of a dialog: the menu's first item on the left soft key, second on the right.
  Hwnd CreateMenuBar(Hwnd owner, const MenuTemplate& menu);
  Hwnd MenuBarOf(Hwnd owner) const;
  // Full-screen set-up of a dialog (SHIDIF_* flags): Done button, size, input panel down.
  bool InitDialog(Hwnd dialog, uint32_t flags);
  void SetInputPanel(bool shown);
  bool InputPanelShown() const { return inputPanel_; }
  int MessageBox(Hwnd owner, std::u16string_view text, std::u16string_view caption, uint32_t type);
  // Tests: answers message boxes instead of showing them (its result is the answer).
  void SetMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler);
  const std::vector<MessageBoxRecord>& MessageBoxesShown() const { return messageBoxes_; }

  // ---- Fonts, bitmaps, device capabilities.
  Hfont CreateFontIndirect(const LogFont& font);
  Hbitmap CreateBitmap(Bitmap bitmap);
  Hbrush CreatePatternBrush(Hbitmap bitmap);  // 0 when the bitmap is unknown
  Hbrush CreateSolidBrush(uint32_t argb);
  bool DeleteObject(uintptr_t object);
  const Brush* BrushOf(Hbrush brush) const;
  const LogFont* FontOf(Hfont font) const;
  const Bitmap* BitmapOf(Hbitmap bitmap) const;
  size_t LiveObjects() const { return objects_.size(); }
  int GetDeviceCaps(int index) const;

  // Renderers and the control procedures report changes through here.
  void Changed(Hwnd hwnd, Change change);

 private:
  struct Posted {
    Message msg;
    std::function<void()> task;
  };
  struct Timer {
    Hwnd hwnd;
    uintptr_t id;
    uint32_t elapseMs;
    FileTime due;
  };
  struct ThreadQueue {
    std::mutex mu;
    std::condition_variable cv;  // threads other than the UI thread wait here
    std::deque<Posted> posted;
    bool quit = false;
    int quitCode = 0;
    std::vector<Timer> timers;  // owning thread only
    std::vector<std::function<void()>> idleWaiters;
  };
  struct GdiObject {
    std::unique_ptr<LogFont> font;
    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<Brush> brush;
  };

  std::shared_ptr<Window> Lookup(Hwnd hwnd) const;
  std::shared_ptr<ThreadQueue> QueueOf(std::thread::id thread);
  void Push(std::thread::id thread, Posted posted);
  // Runs the queue's idle waiters; true when there were any (they may have posted).
  bool RunIdleWaiters(ThreadQueue& q);
  const WindowClass* ClassOf(std::u16string_view name) const;
  void RegisterBuiltInClasses();
  LResult CallProc(const std::shared_ptr<Window>& w, uint32_t message, WParam wParam,
                   LParam lParam);
  LResult DialogProc(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);
  void DestroyTree(const std::shared_ptr<Window>& w);
  void Activate(Hwnd topLevel);
  void ActivateNext(Hwnd leaving);
  void PublishTopLevels();
  Hwnd CreateDialogWindow(const DialogTemplate& tmpl, Hwnd owner, DlgProc proc, LParam initParam,
                          bool modal);
  intptr_t RunModal(Hwnd dialog, Hwnd owner);
  int ShowMessageBoxDialog(const MessageBoxRecord& record);
  bool IsLocal(Hwnd hwnd) const;

  Clock& clock_;
  std::unique_ptr<Renderer> renderer_;
  Screen screen_;
  DeviceWindows* deviceWindows_ = nullptr;
  std::thread::id uiThread_;

  mutable std::mutex mu_;  // guards windows_ and queues_
  std::unordered_map<Hwnd, std::shared_ptr<Window>> windows_;
  std::map<std::thread::id, std::shared_ptr<ThreadQueue>> queues_;

  std::vector<WindowClass> classes_;
  std::vector<Hwnd> topLevels_;    // creation order
  std::vector<Hwnd> activations_;  // most recently activated last
  std::map<Hwnd, int64_t> frontSince_;
  Hwnd focus_ = kNoWindow;
  Hwnd foreground_ = kNoWindow;
  bool inputPanel_ = false;
  std::function<bool()> idleHandler_;
  std::function<int(const MessageBoxRecord&)> messageBoxHandler_;
  std::vector<MessageBoxRecord> messageBoxes_;
  std::map<uintptr_t, GdiObject> objects_;
  uintptr_t nextObject_ = 1;
};

// Procedures of the built-in controls (one switch each); registered by every manager.
LResult ButtonProc(WindowManager& wm, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);
LResult StaticProc(WindowManager& wm, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);
LResult EditProc(WindowManager& wm, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);
LResult ListBoxProc(WindowManager& wm, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);
LResult ComboBoxProc(WindowManager& wm, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);
LResult UpDownProc(WindowManager& wm, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);
LResult MenuBarProc(WindowManager& wm, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);

// The common controls (tab, list view with header, command bar); common_controls.cpp.
void RegisterCommonControls(WindowManager& wm);

// Sends WM_COMMAND with a notification code from a control to its parent.
void NotifyParent(WindowManager& wm, Hwnd control, uint16_t code);

}  // namespace zorvex::platform::ui
