// The device-wide window list kept in the device's run/ directory: one file per process
// (run/windows/PID) rewritten atomically whenever its top-level windows change, and delivery
// to other processes' windows through their request sockets (run/ui-PID.sock).
#pragma once

#include <filesystem>
#include <string>

#include "ui/device_windows.h"

namespace zorvex::platform::ui {

class RunDirWindows : public DeviceWindows {
 public:
  explicit RunDirWindows(std::filesystem::path runDir);
  ~RunDirWindows() override;  // withdraws this process's list

  void Publish(const std::vector<TopLevelEntry>& windows) override;
  std::vector<TopLevelEntry> List() override;
  bool Post(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) override;
  bool Send(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam, LResult* result) override;
  bool BringToFront(Hwnd hwnd) override;

  const std::filesystem::path& runDir() const { return runDir_; }

 private:
  std::filesystem::path OwnFile() const;

  std::filesystem::path runDir_;
  std::string published_;  // the list last written; an unchanged list is not written again
};

// The device's foreground window: the visible, enabled top-level window that came to the
// front last. found=false when no process shows one.
bool DeviceForeground(DeviceWindows& windows, TopLevelEntry* foreground);

}  // namespace zorvex::platform::ui
