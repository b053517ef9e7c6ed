/*
 * Implements the class library's application object: start-up and shutdown hooks, a garbage
 * collection pass at exit and when idle, and two message pumps over the module's window manager.
 * Both pumps offer each message to the module's active dialog first, so dialog keyboard handling
 * works, and dispatch the rest. CPlusCplApp's InitInstance publishes the title, registers the date
 * controls and records whether the screen is high resolution.
 */
#include "applet/framework/app.h"

#include "applet/framework/garbage_collector.h"
#include "ui/common_controls.h"
#include "ui/gdi.h"

namespace zorvex::applet {

namespace {

constexpr int kWaitObject0 = 0;
constexpr int kWaitTimeout = 258;
constexpr uint32_t kPollMs = 10;

// Takes one message without blocking. It returns true when a message was taken, including WM_QUIT,
// which comes back to the caller without being dispatched, and false when the queue is empty.
bool TakeOne(ui::WindowManager& wm, Hwnd acceleratorTarget, ui::Message* m) {
  (void)acceleratorTarget;  // no accelerator table: nothing to translate
  if (!wm.PeekMessage(m)) return false;
  if (m->message == ui::WM_QUIT) return true;
  Hwnd active = TheModule().activeDialog;
  if (active && wm.IsDialogMessage(active, *m)) return true;
  wm.DispatchMessage(*m);
  return true;
}

}  // namespace

int CApp::InitInstance() { return 1; }

int CApp::ExitInstance(int code) {
  ModuleGarbage().Collect();
  return code;
}

int CApp::WaitWithMessages(const std::function<bool()>& signalled, uint32_t timeoutMs) {
  ui::WindowManager& wm = Wm();
  platform::FileTime end = wm.clock().Now() + platform::MsToFileTime(timeoutMs);
  for (;;) {
    // The predicate is tested before each pump, so a wait that is already satisfied returns 0 at
    // once. A zero time-out still pumps once before returning 258.
    if (signalled && signalled()) return kWaitObject0;
    PumpMessages();
    // 0xFFFFFFFF means wait forever: the deadline is then never checked.
    if (timeoutMs != 0xFFFFFFFFu && wm.clock().Now() >= end) return kWaitTimeout;
    wm.clock().SleepMs(kPollMs);
  }
}

void CApp::PumpMessages() {
  ui::Message m;
  while (TakeOne(Wm(), TheModule().acceleratorWindow, &m)) {
    if (m.message == ui::WM_QUIT) {
      // The quit message is posted again so the loop that owns it still sees it.
      Wm().PostQuitMessage(static_cast<int>(m.wParam));  // left for the loop that owns it
      return;
    }
  }
}

WParam CApp::RunMessageLoop(int* flag) {
  int local = 1;
  // With a null flag a local 1 is used, so the loop ends only on the quit message or a failed
  // GetMessage.
  if (!flag) flag = &local;
  ui::WindowManager& wm = Wm();
  ui::Message m;
  WParam last = 0;
  while (*flag) {
    if (!wm.GetMessage(&m)) {
      last = m.wParam;
      break;
    }
    bool quit = false;
    // Every message already queued is handled before the idle pass; a quit message is still
    // drained past before the loop breaks.
    do {
      last = m.wParam;
      if (m.message == ui::WM_QUIT) {
        quit = true;
        continue;
      }
      Hwnd active = TheModule().activeDialog;
      if (active && wm.IsDialogMessage(active, m)) continue;
      wm.DispatchMessage(m);
    } while (wm.PeekMessage(&m));
    if (quit) break;
    IdleLoop();
  }
  return last;
}

void CApp::IdleLoop() {
  // Stops as soon as a timer is due (posted messages are taken by the loop right after).
  for (int n = 0; OnIdle(n); ++n) {
    if (Wm().MsUntilNextTimer() == 0) break;
  }
}

int CApp::OnIdle(int) {
  ModuleGarbage().Collect();
  return 0;
}

CPlusCplApp::~CPlusCplApp() {
  if (!TheModule().wm) return;
  for (uintptr_t object : m_graphics) {
    if (object) Wm().DeleteObject(object);
  }
}

int CPlusCplApp::InitInstance() {
  m_title = kAppletTitle;
  TheModule().appTitle = m_title.Text();
  ui::InitCommonControlsInfo controls{8, ui::ICC_DATE_CLASSES};
  ui::InitCommonControlsEx(&controls);
  ui::WindowManager& wm = Wm();
  ui::Hdc screen = ui::GetDC(wm, ui::kNoWindow);
  // 192 or more horizontal pixels per logical inch counts as high resolution.
  TheModule().highResolution = ui::GetDeviceCaps(wm, screen, ui::LOGPIXELSX) >= 192;
  ui::ReleaseDC(screen);
  return CApp::InitInstance();
}

CApp& CurrentApp() {
  static CPlusCplApp app;
  return app;
}

}  // namespace zorvex::applet
