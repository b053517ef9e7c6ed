/*
 * Chooses between waiting for the dial tone and a timed wait. The spinner runs from position 127
 * down to 1, and each spinner move rewrites the seconds field through SecondsAt. OK parses that
 * field back, so the field's text is what carries the chosen seconds into the dialog's result.
 */
#include "applet/pages/dlg_wait_for.h"

#include <string>

#include "platform/base/text.h"
#include "resources/applet/applet_resources.h"

namespace zorvex::applet {

namespace res = resources::applet;

CDlgWaitFor::CDlgWaitFor(unsigned seconds) : CDialog(res::kWaitForDialog), m_seconds(seconds) {}

void CDlgWaitFor::EnableSeconds(bool enable) {
  Wm().EnableWindow(Wm().GetDlgItem(m_hWnd, res::kWaitSecondsField), enable);
  Wm().EnableWindow(Wm().GetDlgItem(m_hWnd, res::kWaitSpinner), enable);
}

void CDlgWaitFor::ShowSeconds(unsigned seconds) {
  Wm().SetDlgItemText(m_hWnd, res::kWaitSecondsField,
                      platform::Utf8ToUtf16(std::to_string(seconds)));
}

intptr_t CDlgWaitFor::OnInitDialog(WParam, LParam) {
  ui::WindowManager& wm = Wm();
  bool timed = m_seconds != 0;
  wm.CheckRadioButton(m_hWnd, res::kWaitDialToneRadio, res::kWaitTimeRadio,
                      timed ? res::kWaitTimeRadio : res::kWaitDialToneRadio);
  EnableSeconds(timed);
  wm.SetFocus(wm.GetDlgItem(m_hWnd, timed ? res::kWaitSecondsField : res::kWaitDialToneRadio));
  // The untimed case still shows the first position's value: SecondsAt(127) is 2.
  ShowSeconds(timed ? m_seconds : SecondsAt(kFirstPosition));
  // Bounds the other way round: "up" lowers the position and so raises the seconds.
  int position = kFirstPosition;
  // The position is found by inverting SecondsAt. 10 seconds gives 128 - 5 = 123, and
  // SecondsAt(123) is 10 again. Seconds outside 2 to 255 leave the spinner at 127.
  if (timed && m_seconds / 2 >= 1 && m_seconds / 2 <= 127) {
    position = 128 - static_cast<int>(m_seconds / 2);
  }
  wm.SendDlgItemMessage(m_hWnd, res::kWaitSpinner, ui::UDM_SETRANGE32,
                        static_cast<WParam>(kFirstPosition), kLastPosition);
  wm.SendDlgItemMessage(m_hWnd, res::kWaitSpinner, ui::UDM_SETPOS32, 0, position);
  return 1;
}

LResult CDlgWaitFor::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  if (message == ui::WM_VSCROLL &&
      static_cast<Hwnd>(lParam) == Wm().GetDlgItem(m_hWnd, res::kWaitSpinner)) {
    // The high word of wParam is the new position, read as a signed 16-bit value.
    ShowSeconds(SecondsAt(static_cast<int16_t>(ui::HiWord(wParam))));
    return 0;
  }
  return CDialog::OnMessage(message, wParam, lParam);
}

LResult CDlgWaitFor::OnCommand(WParam wParam, LParam) {
  ui::WindowManager& wm = Wm();
  switch (ui::LoWord(wParam)) {
    case ui::IDOK: {
      unsigned value = 0;
      // With the timed radio checked, leading digits are parsed until a non-digit. Once the value
      // passes 1000, further digits are ignored; "254" gives 254.
      if (wm.IsDlgButtonChecked(m_hWnd, res::kWaitDialToneRadio) != ui::BST_CHECKED) {
        // The field only ever shows the spinner's seconds.
        for (char16_t c : wm.GetDlgItemText(m_hWnd, res::kWaitSecondsField)) {
          if (c < u'0' || c > u'9' || value > 1000) break;
          value = value * 10 + static_cast<unsigned>(c - u'0');
        }
      }
      m_seconds = value;
      wm.EndDialog(m_hWnd, static_cast<intptr_t>(value));
      return 0;
    }
    case ui::IDCANCEL:
      // -1 marks Cancel to the caller, apart from 0 for the dial tone.
      wm.EndDialog(m_hWnd, -1);
      return 0;
    case res::kWaitDialToneRadio:
    case res::kWaitTimeRadio:
      // Either radio re-checks the timed radio, so the seconds controls are enabled only when it
      // is checked.
      EnableSeconds(wm.IsDlgButtonChecked(m_hWnd, res::kWaitTimeRadio) == ui::BST_CHECKED);
      return 0;
    default:
      return 0;
  }
}

}  // namespace zorvex::applet
