// The progress dialog of a running update tool: looks at the tool on every tick of a 200 ms
// timer and ends with its exit code; "Cancel update" ends the tool at once.
#pragma once

#include "applet/framework/wnd.h"
#include "platform/process/process.h"

namespace zorvex::applet {

// Results of the dialog besides the tool's exit code.
inline constexpr intptr_t kUpdateStoppedByUser = -1;
inline constexpr intptr_t kUpdateExitCodeUnknown = -2;

inline constexpr uintptr_t kUpdatePollTimer = 1;
inline constexpr uint32_t kUpdatePollPeriodMs = 200;
inline constexpr uint32_t kUpdatePollWaitMs = 50;

class CDlgDoUpdate : public CDialog {
 public:
  // The tool is borrowed: it must outlive the dialog.
  explicit CDlgDoUpdate(platform::Process& tool);

  intptr_t OnInitDialog(WParam wParam, LParam lParam) override;
  void OnTimer(uintptr_t timerId) override;
  LResult OnCommand(WParam wParam, LParam lParam) override;

 private:
  platform::Process& m_tool;
};

}  // namespace zorvex::applet
