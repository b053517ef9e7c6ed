// The process's windows as code without a handle on the window system sees them: the window
// in the foreground and message delivery to it. An in-process extension (the phone menu's
// command) types into the foreground window this way; the program that owns the window system
// registers its sink for the process.
#pragma once

#include <cstdint>

namespace zorvex::platform {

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

// The sink of this process (nullptr: none). The owner keeps it alive until it clears it.
// Safe for concurrent use.
void SetProcessKeySink(KeySink* sink);
KeySink* ProcessKeySink();

}  // namespace zorvex::platform
