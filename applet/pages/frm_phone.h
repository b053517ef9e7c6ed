// The Phone settings page: the switches of "PhoneSettings" (ask before dialing, which calls
// go through the card, the customized dialer that only shows its stored bit).
#pragma once

#include "applet/pages/page_base.h"

namespace zorvex::applet {

class CFrmPhone : public CFrmPageBase {
 public:
  CFrmPhone();

  intptr_t OnInitDialog(WParam wParam, LParam lParam) override;
  // OK (1) saves, then every command goes on to CFormWnd.
  LResult OnCommand(WParam wParam, LParam lParam) override;

  // Load (save false): the controls from "PhoneSettings" (missing: 3). Save: the three bits
  // of the controls, every other bit 0. True when the load or the write succeeded; a false
  // save is a failed registry write.
  bool TransferSettings(bool save);
};

}  // namespace zorvex::applet
