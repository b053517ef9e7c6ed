// Top-level windows listed device-wide, so that one process can find another's dialog by class
// and title and ask it to close or come to the front.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/types.h"

namespace zorvex::platform::ui {

struct TopLevelEntry {
  int pid = 0;
  Hwnd hwnd = kNoWindow;
  std::u16string cls;
  std::u16string title;
  bool visible = false;
  bool enabled = true;
  // When the window last came to the front (nanoseconds of the real clock); the device's
  // foreground window is the visible one that came to the front last.
  int64_t frontSinceNs = 0;
};

class DeviceWindows {
 public:
  virtual ~DeviceWindows() = default;
  // Replaces what this process lists. UI thread.
  virtual void Publish(const std::vector<TopLevelEntry>& windows) = 0;
  // Every live process's windows; entries of processes that are gone are dropped.
  virtual std::vector<TopLevelEntry> List() = 0;
  // Delivery to a window of another process. Only messages whose parameters are plain numbers
  // can cross (WM_CLOSE, WM_COMMAND without a control, WM_NULL, WM_APP and registered ones).
  virtual bool Post(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) = 0;
  virtual bool Send(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam, LResult* result) = 0;
  virtual bool BringToFront(Hwnd hwnd) = 0;
};

// True when a message's parameters are plain numbers that may go to another process.
bool CanCrossProcess(uint32_t message, WParam wParam, LParam lParam);

// The process id a handle belongs to.
int HandleProcess(Hwnd hwnd);

}  // namespace zorvex::platform::ui
