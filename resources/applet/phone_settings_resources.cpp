#include "resources/applet/applet_resources.h"
#include "resources/applet/page_resources.h"
#include "ui/messages.h"

namespace zorvex::resources::applet {

namespace ui = platform::ui;

void AddPhoneSettingsResources(platform::ui::ModuleResources& r) {
  ui::DialogTemplate t = PageTemplate(kPhoneSettingsPage, kPhoneSettingsTitle, u"Phone settings");
  constexpr uint32_t kCheck = ui::WS_VISIBLE | ui::WS_TABSTOP | ui::BS_AUTOCHECKBOX;
  constexpr uint32_t kRadio = ui::WS_VISIBLE | ui::WS_TABSTOP | ui::BS_AUTORADIOBUTTON;
  t.items.push_back({kAskBeforeDialingCheck, u"Button",
                     u"Ask before dialing for using calling card", kCheck | ui::WS_GROUP, 6, 34,
                     152, 12});
  // The two radio buttons are one group: exactly one is checked.
  t.items.push_back(
      {kAllCallsRadio, u"Button", u"All outgoing calls", kRadio | ui::WS_GROUP, 6, 52, 152, 12});
  // Two lines high: its text is too long for one line of the phone's width.
  t.items.push_back({kHomeAndTravelRadio, u"Button",
                     u"International and home calls while travelling", kRadio, 6, 66, 152, 20});
  // Shown and stored, never changed by the user: nothing enables it.
  t.items.push_back({kCustomizedDialerCheck, u"Button", u"Use customized dialer",
                     kCheck | ui::WS_GROUP | ui::WS_DISABLED, 6, 90, 152, 12});
  r.dialogs[kPhoneSettingsPage] = std::move(t);
}

}  // namespace zorvex::resources::applet
