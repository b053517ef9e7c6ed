#include "tests/ui/demo_dialog.h"

#include <utility>

namespace zorvex::platform::ui::demo {

namespace {

constexpr uint32_t kShown = WS_VISIBLE;
constexpr uint32_t kStop = WS_VISIBLE | WS_TABSTOP;

}  // namespace

DialogTemplate Template() {
  DialogTemplate t;
  t.id = 5;
  t.title = u"Demo";
  t.style = WS_POPUP | WS_CAPTION;
  t.cx = 160;
  t.cy = 178;
  t.font = u"DejaVu Sans";
  t.fontPoints = 8;
  auto S = [](std::u16string_view s) { return std::u16string(s); };
  t.items = {
      {kLabel, S(kStaticClass), u"Profile:", kShown | SS_LEFT, 4, 4, 100, 9},
      {kImage, S(kStaticClass), u"", kShown | SS_BITMAP, 140, 2, 16, 12},
      {kProfile, S(kComboBoxClass), u"", kStop | WS_GROUP | CBS_DROPDOWN, 4, 14, 152, 12},
      {0xFFFF, S(kStaticClass), u"Current location:", kShown, 4, 29, 100, 9},
      {kLocation, S(kComboBoxClass), u"", kStop | CBS_DROPDOWNLIST | CBS_SORT, 4, 39, 152, 12},
      {kInternational, S(kButtonClass), u"International call",
       kStop | WS_GROUP | BS_AUTORADIOBUTTON, 4, 54, 150, 11},
      {kLocal, S(kButtonClass), u"Local call", kStop | BS_AUTORADIOBUTTON, 4, 66, 150, 11},
      {kHome, S(kButtonClass), u"Home call", WS_TABSTOP | BS_AUTORADIOBUTTON, 4, 66, 150, 11},
      {0xFFFF, S(kStaticClass), u"Access number:", kShown | WS_GROUP, 4, 80, 100, 9},
      {kAccess, S(kComboBoxClass), u"", kStop | CBS_DROPDOWN, 4, 90, 152, 12},
      {0xFFFF, S(kStaticClass), u"PIN:", kShown, 4, 106, 24, 9},
      {kPin, S(kEditClass), u"", kStop | WS_BORDER | ES_PASSWORD | ES_NUMBER, 30, 105, 50, 12},
      {kAccount, S(kEditClass), u"", kStop | WS_BORDER, 84, 105, 72, 12},
      {kRemember, S(kButtonClass), u"Remember", kStop | WS_GROUP | BS_AUTOCHECKBOX, 4, 120, 60, 11},
      {kTone, S(kButtonClass), u"Tone", kStop | WS_GROUP | BS_AUTORADIOBUTTON, 70, 120, 40, 11},
      {kPulse, S(kButtonClass), u"Pulse", kStop | BS_AUTORADIOBUTTON, 112, 120, 44, 11},
      {kList, S(kListBoxClass), u"", kStop | WS_GROUP | WS_BORDER | LBS_SORT | LBS_NOTIFY, 4, 134,
       130, 12},
      {kListSpin, S(kUpDownClass), u"",
       kShown | UDS_AUTOBUDDY | UDS_WRAP | UDS_EXPANDABLE | UDS_HORZ, 136, 134, 20, 12},
      {kCallList, S(kListBoxClass), u"", kStop | WS_BORDER | LBS_NOTIFY, 4, 148, 130, 12},
      {kCallSpin, S(kUpDownClass), u"", kShown | UDS_AUTOBUDDY | UDS_HORZ, 136, 148, 20, 12},
      {kContinue, S(kButtonClass), u"Continue call without using calling card",
       kStop | WS_GROUP | BS_PUSHBUTTON, 4, 163, 152, 14},
  };
  return t;
}

MenuTemplate Menu() {
  MenuTemplate m;
  m.id = 201;
  m.items = {{u"Talk", kTalk, {}}, {u"Menu", 0, {{u"Cancel", kCancel, {}}, {u"More", kMore, {}}}}};
  return m;
}

std::ostream& operator<<(std::ostream& out, const Note& n) {
  out << (n.message == WM_COMMAND ? "command " : "notify ") << n.id << "/" << n.code;
  if (n.pos || n.delta) out << " pos " << n.pos << " delta " << n.delta;
  return out;
}

Note Command(int id, int code) { return {WM_COMMAND, id, code, 0, 0}; }
Note Notify(int id, int code, int pos, int delta) { return {WM_NOTIFY, id, code, pos, delta}; }

DlgProc Recorder::Proc(WindowManager& wm) {
  return [this, &wm](Hwnd h, uint32_t m, WParam w, LParam l) -> intptr_t {
    switch (m) {
      case WM_INITDIALOG: {
        wm.CreateMenuBar(h, Menu());
        wm.InitDialog(h, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN);
        for (const char16_t* name : {u"Alice", u"Bob"}) {
          wm.SendDlgItemMessage(h, kProfile, CB_ADDSTRING, 0, PtrParam(name));
        }
        for (const char16_t* name : {u"Germany", u"Austria", u"France"}) {
          wm.SendDlgItemMessage(h, kLocation, CB_ADDSTRING, 0, PtrParam(name));
        }
        int data = 10;
        for (const char16_t* name : {u"Zulu", u"alpha", u"Mike"}) {
          auto at = wm.SendDlgItemMessage(h, kList, LB_ADDSTRING, 0, PtrParam(name));
          wm.SendDlgItemMessage(h, kList, LB_SETITEMDATA, static_cast<WParam>(at), data++);
        }
        for (const char16_t* name : {u"International call", u"Local call"}) {
          wm.SendDlgItemMessage(h, kCallList, LB_ADDSTRING, 0, PtrParam(name));
        }
        wm.SendDlgItemMessage(h, kList, LB_SETCURSEL, 0);
        wm.SendDlgItemMessage(h, kCallList, LB_SETCURSEL, 0);
        wm.CheckRadioButton(h, kInternational, kHome, kInternational);
        break;
      }
      case WM_COMMAND:
        notes.push_back(Command(LoWord(w), HiWord(w)));
        break;
      case WM_NOTIFY: {
        const auto* hdr = ParamPtr<const NotifyHeader>(l);
        Note n = Notify(static_cast<int>(hdr->idFrom), hdr->code);
        if (hdr->code == UDN_DELTAPOS) {
          const auto* ud = ParamPtr<const UpDownNotify>(l);
          n.pos = ud->iPos;
          n.delta = ud->iDelta;
        }
        notes.push_back(n);
        break;
      }
      default:
        break;
    }
    if (also) {
      if (intptr_t handled = also(h, m, w, l)) return handled;
    }
    if (m == WM_COMMAND && endOnCommand && (LoWord(w) == kTalk || LoWord(w) == kCancel)) {
      wm.EndDialog(h, LoWord(w));
      return 1;
    }
    return m == WM_INITDIALOG ? 1 : 0;
  };
}

}  // namespace zorvex::platform::ui::demo
