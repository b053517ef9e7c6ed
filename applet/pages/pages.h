// The five pages of the settings sheet, in tab order. Each is a form of its dialog template
// with the page header; what each page shows and saves is its own (the page bodies).
#pragma once

#include "applet/framework/form_wnd.h"
#include "applet/framework/frm_utils.h"

namespace zorvex::applet {

// A page of the sheet: form style 0, no menu; draws its header at WM_INITDIALOG.
class CFrmPageBase : public CFormWnd, public CFrmUtils {
 public:
  CFrmPageBase(int templateId, int titleStaticId)
      : CFormWnd(templateId, 0, 0), m_titleStaticId(titleStaticId) {}
  ~CFrmPageBase() override { Release(); }

  intptr_t OnInitDialog(WParam wParam, LParam lParam) override;
  LResult OnMessage(uint32_t message, WParam wParam, LParam lParam) override {
    return PageMessage(*this, message, wParam, lParam);
  }

  int m_titleStaticId;
};

class CFrmGeneral : public CFrmPageBase {
 public:
  CFrmGeneral();
};
class CFrmProvider : public CFrmPageBase {
 public:
  CFrmProvider();
};
class CFrmPhone : public CFrmPageBase {
 public:
  CFrmPhone();
};
class CFrmUpdate : public CFrmPageBase {
 public:
  CFrmUpdate();
};
class CFrmAbout : public CFrmPageBase {
 public:
  CFrmAbout();
};

}  // namespace zorvex::applet
