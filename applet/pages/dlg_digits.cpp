/*
 * Asks for the fixed digits of a sequence step in a single field. OnInitDialog focuses the field
 * and raises the input panel. OK keeps the typed text in m_digits, and both OK and Cancel lower
 * the panel before the dialog ends.
 */
#include "applet/pages/dlg_digits.h"

#include "core/sequence.h"
#include "resources/applet/applet_resources.h"

namespace zorvex::applet {

namespace res = resources::applet;

CDlgDigits::CDlgDigits() : CDialog(res::kDigitsDialog) {}

intptr_t CDlgDigits::OnInitDialog(WParam, LParam) {
  Wm().SetFocus(Wm().GetDlgItem(m_hWnd, res::kDigitsField));
  Wm().SetInputPanel(true);
  return 1;
}

LResult CDlgDigits::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  return CDialog::OnMessage(message, wParam, lParam);
}

LResult CDlgDigits::OnCommand(WParam wParam, LParam) {
  switch (ui::LoWord(wParam)) {
    case ui::IDOK: {
      std::u16string text = Wm().GetDlgItemText(m_hWnd, res::kDigitsField);
      // Longer input is cut to kMaxEditorDigits characters; nothing is checked for being dialable
      // here.
      m_digits = text.substr(0, kMaxEditorDigits);
      Wm().SetInputPanel(false);
      Wm().EndDialog(m_hWnd, ui::IDOK);
      return 0;
    }
    case ui::IDCANCEL:
      Wm().SetInputPanel(false);
      Wm().EndDialog(m_hWnd, ui::IDCANCEL);
      return 0;
    default:
      return 0;
  }
}

}  // namespace zorvex::applet
