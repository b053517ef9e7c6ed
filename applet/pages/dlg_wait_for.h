// What a wait step waits for: the dial tone, or an even number of seconds from 2 to 254 set
// with a spinner (the seconds field cannot be typed into).
#pragma once

#include "applet/framework/wnd.h"

namespace zorvex::applet {

class CDlgWaitFor : public CDialog {
 public:
  // seconds: the wait shown first; 0 is the dial tone.
  explicit CDlgWaitFor(unsigned seconds);

  intptr_t OnInitDialog(WParam wParam, LParam lParam) override;
  LResult OnMessage(uint32_t message, WParam wParam, LParam lParam) override;
  LResult OnCommand(WParam wParam, LParam lParam) override;

  // The spinner's positions: 127 shows 2 seconds, 1 shows 254.
  static constexpr int kFirstPosition = 127;
  static constexpr int kLastPosition = 1;
  static unsigned SecondsAt(int position) { return static_cast<unsigned>(128 - position) * 2; }

  // DoModal's result: 0 (dial tone), the seconds, or -1 (Cancel).
  unsigned m_seconds;

 private:
  void EnableSeconds(bool enable);
  void ShowSeconds(unsigned seconds);
};

}  // namespace zorvex::applet
