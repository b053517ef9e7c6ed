#include "applet/pages/dlg_do_update.h"

#include "resources/applet/applet_resources.h"

namespace zorvex::applet {

namespace res = resources::applet;

CDlgDoUpdate::CDlgDoUpdate(platform::Process& tool)
    : CDialog(res::kUpdateProgressDialog), m_tool(tool) {}

intptr_t CDlgDoUpdate::OnInitDialog(WParam, LParam) {
  Wm().InitDialog(m_hWnd, ui::SHIDIF_SIZEDLGFULLSCREEN);
  Wm().SetTimer(m_hWnd, kUpdatePollTimer, kUpdatePollPeriodMs);
  return 1;
}

void CDlgDoUpdate::OnTimer(uintptr_t timerId) {
  if (timerId != kUpdatePollTimer) return;
  platform::WaitResult waited = m_tool.Wait(kUpdatePollWaitMs);
  if (waited == platform::WaitResult::TimedOut) return;
  Wm().KillTimer(m_hWnd, kUpdatePollTimer);
  // A tool that cannot be waited for has no exit code to read either.
  std::optional<int> code =
      waited == platform::WaitResult::Exited ? m_tool.ExitCode() : std::nullopt;
  Wm().EndDialog(m_hWnd, code ? *code : kUpdateExitCodeUnknown);
}

LResult CDlgDoUpdate::OnCommand(WParam wParam, LParam) {
  // "Cancel update", and also the dialog's close and Escape: the tool is ended, not waited for.
  if (ui::LoWord(wParam) == ui::IDCANCEL) {
    Wm().KillTimer(m_hWnd, kUpdatePollTimer);
    m_tool.Terminate(0);
    Wm().EndDialog(m_hWnd, kUpdateStoppedByUser);
  }
  return 0;
}

}  // namespace zorvex::applet
