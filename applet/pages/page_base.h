// The base of the five pages of the settings sheet: a form of its dialog template with the
// page header drawn at WM_INITDIALOG.
#pragma once

#include <cstdint>

#include "applet/framework/form_wnd.h"
#include "applet/framework/frm_utils.h"

namespace zorvex::applet {

// The longest the sheet's OK waits for another program that is writing a store or the
// registry: then it says so, and the sheet answers again.
inline constexpr uint32_t kOkWaitMs = 1000;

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

}  // namespace zorvex::applet
