// The About page: the product's picture, title, version and build. It changes nothing.
#pragma once

#include "applet/pages/page_base.h"

namespace zorvex::applet {

inline constexpr const char16_t* kVersionString = u"Zorvex 1.0";
inline constexpr const char16_t* kBuildString = u"0701311";

class CFrmAbout : public CFrmPageBase {
 public:
  CFrmAbout();
  ~CFrmAbout() override;

  intptr_t OnInitDialog(WParam wParam, LParam lParam) override;
  LResult OnMessage(uint32_t message, WParam wParam, LParam lParam) override;

 private:
  // Loads the picture for the screen's resolution and centres it under the header.
  void ShowPicture();
  void ReleasePicture();

  ui::Hbitmap m_picture = 0;
};

}  // namespace zorvex::applet
