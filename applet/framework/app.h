// CApp: the application object of the class library, and CPlusCplApp, the settings applet's.
// The message pumps belong to the library; the applet itself only uses InitInstance and
// ExitInstance (its sheet runs the platform's own modal loop).
#pragma once

#include <functional>

#include "applet/framework/cstring.h"
#include "applet/framework/module.h"

namespace zorvex::applet {

class CApp : public CObject {
 public:
  CApp() = default;
  CApp(const CApp&) = delete;
  CApp& operator=(const CApp&) = delete;

  virtual int InitInstance();
  // Collects the module's garbage; returns code.
  virtual int ExitInstance(int code);
  // Waits for handle (a predicate here: the platform waits on a condition) or for input;
  // input is pumped and the wait goes on. 0 when the handle was signalled, 258 on time-out.
  virtual int WaitWithMessages(const std::function<bool()>& signalled, uint32_t timeoutMs);
  virtual void PumpMessages();
  // The blocking loop: until *flag is 0 (or the quit message); the last message's wParam.
  virtual WParam RunMessageLoop(int* flag);
  virtual void IdleLoop();
  // Collects the module's garbage; 0 (no more idle work).
  virtual int OnIdle(int count);

  uintptr_t m_accelerators = 0;
  Hwnd m_acceleratorTarget = ui::kNoWindow;
  CString m_title;
};

class CPlusCplApp : public CApp {
 public:
  ~CPlusCplApp() override;
  int InitInstance() override;

  uintptr_t m_graphics[2] = {0, 0};
};

// The application object of the module.
CApp& CurrentApp();

// The application title that the sheet's caption and the single-instance test use.
inline constexpr char16_t kAppletTitle[] = u"Zorvex 1.0";

}  // namespace zorvex::applet
