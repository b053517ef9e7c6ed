#include "applet/pages/frm_phone.h"

#include "applet/pages/applet_messages.h"
#include "core/registry_schema.h"
#include "resources/applet/applet_resources.h"

namespace zorvex::applet {

namespace res = resources::applet;

namespace {

struct Switch {
  int control;
  uint32_t bit;
};
// The controls that own a bit each; "International and home calls while travelling" is the
// other radio button of 0x2 and owns none.
constexpr Switch kSwitches[] = {{res::kAskBeforeDialingCheck, schema::kAskBeforeDialing},
                                {res::kAllCallsRadio, schema::kAllCallsUseCard},
                                {res::kCustomizedDialerCheck, schema::kUseCustomizedDialer}};

}  // namespace

CFrmPhone::CFrmPhone() : CFrmPageBase(res::kPhoneSettingsPage, res::kPhoneSettingsTitle) {}

intptr_t CFrmPhone::OnInitDialog(WParam wParam, LParam lParam) {
  CFrmPageBase::OnInitDialog(wParam, lParam);
  TransferSettings(false);
  return 1;
}

LResult CFrmPhone::OnCommand(WParam wParam, LParam lParam) {
  if (wParam == ui::IDOK && !TransferSettings(true)) {
    // Said, and the sheet stays open with the switches as the person set them.
    std::u16string name = std::u16string(u"\"").append(schema::kPhoneSettings.name).append(u"\"");
    ReportUnsaved(m_hWnd, {name});
    RefuseApply();
  }
  return CFormWnd::OnCommand(wParam, lParam);
}

bool CFrmPhone::TransferSettings(bool save) {
  const platform::Env* env = TheModule().env;
  platform::Registry* registry = env ? env->registry : nullptr;
  ui::WindowManager& wm = Wm();
  if (save) {
    uint32_t value = 0;
    for (const Switch& s : kSwitches) {
      if (wm.IsDlgButtonChecked(m_hWnd, s.control) == ui::BST_CHECKED) value |= s.bit;
    }
    // Waits for another writer only briefly, as the General page's OK does.
    const platform::RegWrite write = schema::SetOf(schema::kPhoneSettings, value);
    return registry && registry->Apply(std::span(&write, 1), kOkWaitMs) == platform::RegResult::Ok;
  }
  uint32_t value = registry ? schema::ReadOr(*registry, schema::kPhoneSettings)
                            : schema::kPhoneSettings.fallback;
  for (const Switch& s : kSwitches) {
    wm.CheckDlgButton(m_hWnd, s.control, (value & s.bit) ? ui::BST_CHECKED : ui::BST_UNCHECKED);
  }
  wm.CheckDlgButton(m_hWnd, res::kHomeAndTravelRadio,
                    (value & schema::kAllCallsUseCard) ? ui::BST_UNCHECKED : ui::BST_CHECKED);
  return true;
}

}  // namespace zorvex::applet
