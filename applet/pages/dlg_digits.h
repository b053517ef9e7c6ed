// Fixed digits for a step of the dialing sequence: any characters, at most 15 (the dial
// string's composition drops what cannot be dialed).
#pragma once

#include <string>

#include "applet/framework/wnd.h"

namespace zorvex::applet {

class CDlgDigits : public CDialog {
 public:
  CDlgDigits();

  intptr_t OnInitDialog(WParam wParam, LParam lParam) override;
  LResult OnMessage(uint32_t message, WParam wParam, LParam lParam) override;
  LResult OnCommand(WParam wParam, LParam lParam) override;

  // After OK: what was typed, at most 15 characters.
  std::u16string m_digits;
};

}  // namespace zorvex::applet
