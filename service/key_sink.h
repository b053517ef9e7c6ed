// Where the menu command types its digits: the window in the foreground of the process the
// command runs in (the phone application). The process that owns the window system supplies
// the sink; without one there is no foreground window and characters go nowhere.
#pragma once

#include <cstdint>

namespace zorvex {

using WindowHandle = uintptr_t;  // 0: no window

inline constexpr uint32_t kWmChar = 0x0102;

class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual WindowHandle ForegroundWindow() = 0;
  // Delivers a message to the window and returns when it has been handled.
  virtual void Send(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

// No window system in this process: no foreground window, nothing delivered.
class NoKeySink : public KeySink {
 public:
  WindowHandle ForegroundWindow() override { return 0; }
  void Send(WindowHandle, uint32_t, uintptr_t, intptr_t) override {}
};

}  // namespace zorvex
