// A read-only viewer of a text file in the device's 8-bit code page (the update tool's log).
#pragma once

#include <string>

#include "applet/framework/wnd.h"

namespace zorvex::applet {

inline constexpr size_t kMaxTextFilePath = 259;

class CDlgTextFile : public CDialog {
 public:
  // A longer path is cut to kMaxTextFilePath characters.
  explicit CDlgTextFile(std::u16string_view path);

  intptr_t OnInitDialog(WParam wParam, LParam lParam) override;
  // OK and Cancel end the dialog.
  LResult OnCommand(WParam wParam, LParam lParam) override;

 private:
  std::u16string m_path;
};

}  // namespace zorvex::applet
