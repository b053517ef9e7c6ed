/*
 * Shows a text file in an edit control stretched over the full-screen dialog's client area.
 * OnInitDialog reads the whole file through the environment's file service and shows its bytes
 * converted from the 8-bit code page to UTF-16. OK and Cancel end the dialog with their own id.
 */
#include "applet/pages/dlg_text_file.h"

#include "platform/base/text.h"
#include "platform/files/files.h"
#include "resources/applet/applet_resources.h"

namespace zorvex::applet {

namespace res = resources::applet;

CDlgTextFile::CDlgTextFile(std::u16string_view path)
    : CDialog(res::kLogFileDialog), m_path(path.substr(0, kMaxTextFilePath)) {}

intptr_t CDlgTextFile::OnInitDialog(WParam, LParam) {
  ui::WindowManager& wm = Wm();
  wm.InitDialog(m_hWnd, ui::SHIDIF_DONEBUTTON | ui::SHIDIF_SIZEDLGFULLSCREEN);
  Hwnd edit = wm.GetDlgItem(m_hWnd, res::kLogFileEdit);
  // The control is resized only when the dialog has it.
  if (edit) wm.MoveWindow(edit, wm.GetClientRect(m_hWnd));
  const platform::Env* env = TheModule().env;
  // Without an environment or its file service, no read is attempted and the control stays empty.
  if (env && env->files) {
    // Whatever could be read is shown; a missing or empty file leaves the control empty.
    platform::ReadResult read = env->files->ReadWholeFile(m_path);
    std::string_view bytes(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size());
    if (!bytes.empty()) wm.SetDlgItemText(m_hWnd, res::kLogFileEdit, platform::AnsiToUtf16(bytes));
  }
  return 1;
}

LResult CDlgTextFile::OnCommand(WParam wParam, LParam) {
  int id = ui::LoWord(wParam);
  if (id == ui::IDOK || id == ui::IDCANCEL) Wm().EndDialog(m_hWnd, id);
  return 0;
}

}  // namespace zorvex::applet
