// The touch-screen dialog: three drop-down combo boxes with an edit field, the call-type radio
// buttons ("Home call" hidden in the place of "Local call") and the button that goes on without
// the calling card. Sized for the full-screen area between the top bar and the menu bar.
#include "core/call_kind.h"
#include "resources/dialgate/dialgate_resources.h"
#include "ui/messages.h"

namespace zorvex::resources::dialgate {

namespace {

using namespace platform::ui;

constexpr uint32_t kLabel = WS_VISIBLE | SS_LEFT;
constexpr uint32_t kCombo = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL;
constexpr int kStatic = 0xFFFF;

DialogResources Make() {
  DialogResources r;
  DialogTemplate& t = r.dialog;
  t.id = 5;
  t.title = u"Orvane Zorvex";
  t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  t.cx = 160;
  t.cy = 178;
  t.font = u"Tahoma";
  t.fontPoints = 8;
  std::u16string label(kStaticClass), combo(kComboBoxClass), button(kButtonClass);
  t.items = {
      {kStatic, label, u"Profile:", kLabel, 4, 4, 152, 9},
      {kProfileCombo, combo, u"", kCombo | WS_GROUP, 4, 14, 152, 12},
      {kStatic, label, u"Current location:", kLabel, 4, 31, 152, 9},
      {kLocationCombo, combo, u"", kCombo, 4, 41, 152, 12},
      {kInternationalRadio, button, std::u16string(CallLabelText(CallLabel::International)),
       WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 4, 58, 152, 11},
      {kLocalRadio, button, std::u16string(CallLabelText(CallLabel::Local)),
       WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, 4, 71, 152, 11},
      {kHomeRadio, button, std::u16string(CallLabelText(CallLabel::Home)),
       WS_TABSTOP | BS_AUTORADIOBUTTON, 4, 71, 152, 11},
      {kStatic, label, u"Access number:", kLabel | WS_GROUP, 4, 88, 152, 9},
      {kAccessCombo, combo, u"", kCombo, 4, 98, 152, 12},
      {kContinueWithoutCard, button, u"Continue call without using calling card",
       WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 4, 120, 152, 16},
  };
  r.menu.id = 201;
  r.menu.items = {{u"Talk", kTalkCommand, {}}, {u"Cancel", kCancelCommand, {}}};
  r.strings = {{kTouchCannotCompose, u"Unable to create the dial number"},
               {kTouchTitle, u"Orvane Zorvex"}};
  return r;
}

}  // namespace

const DialogResources& TouchResources() {
  static const DialogResources resources = Make();
  return resources;
}

}  // namespace zorvex::resources::dialgate
