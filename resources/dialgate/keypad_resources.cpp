// The keypad dialog: four one-line lists, each with a wrapping spinner that can be expanded
// into the full list, under labels that the dialog sets in a bold font when it is shown.
#include "core/call_kind.h"
#include "resources/dialgate/dialgate_resources.h"
#include "ui/messages.h"

namespace zorvex::resources::dialgate {

namespace {

using namespace platform::ui;

constexpr uint32_t kLabel = WS_VISIBLE | SS_LEFT;
constexpr uint32_t kList = WS_VISIBLE | WS_TABSTOP | WS_BORDER | LBS_NOTIFY;
constexpr uint32_t kSpinner = WS_VISIBLE | UDS_AUTOBUDDY | UDS_WRAP | UDS_EXPANDABLE | UDS_HORZ |
                              UDS_ALIGNRIGHT | UDS_ARROWKEYS;

DialogResources Make() {
  DialogResources r;
  DialogTemplate& t = r.dialog;
  t.id = 129;
  t.title = u"Orvane Zorvex";
  t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  t.cx = 160;
  t.cy = 178;
  t.font = u"Nina";
  t.fontPoints = 9;
  std::u16string label(kStaticClass), list(kListBoxClass), spin(kUpDownClass);
  // Each spinner follows its list: it takes the control made just before it as its buddy.
  auto row = [&](int labelId, std::u16string_view text, int listId, uint32_t sort, int spinId,
                 int y) {
    t.items.push_back({labelId, label, std::u16string(text), kLabel, 4, y, 152, 10});
    t.items.push_back({listId, list, u"", kList | sort, 4, y + 11, 136, 13});
    t.items.push_back({spinId, spin, u"", kSpinner, 140, y + 11, 16, 13});
  };
  row(kProfileLabel, u"Profile:", kProfileList, LBS_SORT, kProfileSpinner, 4);
  row(kLocationLabel, u"Current location:", kLocationList, LBS_SORT, kLocationSpinner, 32);
  row(kAccessLabel, u"Access number:", kAccessList, LBS_SORT, kAccessSpinner, 60);
  row(kCallTypeLabel, u"Call:", kCallTypeList, 0, kCallTypeSpinner, 88);
  r.menu.id = 202;
  r.menu.items = {{u"Talk", kTalkCommand, {}}, {u"Cancel", kKeypadPlainCallCommand, {}}};
  r.strings = {{kHomeCallText, std::u16string(CallLabelText(CallLabel::Home))},
               {kInternationalCallText, std::u16string(CallLabelText(CallLabel::International))},
               {kLocalCallText, std::u16string(CallLabelText(CallLabel::Local))},
               {kKeypadCannotCompose, u"Unable to create the dial number"},
               {kKeypadTitle, u"Orvane Zorvex"}};
  return r;
}

}  // namespace

const DialogResources& KeypadResources() {
  static const DialogResources resources = Make();
  return resources;
}

}  // namespace zorvex::resources::dialgate
