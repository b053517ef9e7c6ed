// The touch-screen build's controls: drop-down combo boxes with an edit field, in table order,
// and the radio buttons "International call", "Local call" and "Home call".
#include "dialgate/call_controls.h"

namespace zorvex::dialgate {

namespace {

using namespace platform::ui;
namespace res = resources::dialgate;

int ComboOf(ListRole list) {
  switch (list) {
    case ListRole::Profile:
      return res::kProfileCombo;
    case ListRole::Location:
      return res::kLocationCombo;
    case ListRole::Access:
      break;
  }
  return res::kAccessCombo;
}

class TouchControls : public CallControls {
 public:
  TouchControls(WindowManager& wm, Hwnd dialog) : wm_(wm), dialog_(dialog) {}

  void Reset(ListRole list) override { Send(list, CB_RESETCONTENT); }
  int Add(ListRole list, std::u16string_view text, intptr_t data) override {
    std::u16string item(text);
    auto at = static_cast<int>(Send(list, CB_ADDSTRING, 0, PtrParam(item.c_str())));
    if (at >= 0) Send(list, CB_SETITEMDATA, static_cast<WParam>(at), data);
    return at;
  }
  void Select(ListRole list, int index) override {
    Send(list, CB_SETCURSEL, static_cast<WParam>(index));
  }
  int Selection(ListRole list) override { return static_cast<int>(Send(list, CB_GETCURSEL)); }
  int Count(ListRole list) override { return static_cast<int>(Send(list, CB_GETCOUNT)); }
  intptr_t ItemData(ListRole list, int index) override {
    return Send(list, CB_GETITEMDATA, static_cast<WParam>(index));
  }

  void ShowProfileName(std::u16string_view name) override {
    wm_.SetDlgItemText(dialog_, res::kProfileCombo, name);
  }
  void ShowAccessNumber(std::u16string_view number) override {
    wm_.SetDlgItemText(dialog_, res::kAccessCombo, number);
  }
  void EnableAccess(bool enable) override {
    wm_.EnableWindow(wm_.GetDlgItem(dialog_, res::kAccessCombo), enable);
  }
  std::u16string AccessText() override { return wm_.GetDlgItemText(dialog_, res::kAccessCombo); }

  void SetCallType(const CallKindChoice& choice, CallLabel domesticLabel) override {
    auto check = [&](int radio, CallLabel label) {
      wm_.CheckDlgButton(dialog_, radio, choice.label == label ? BST_CHECKED : BST_UNCHECKED);
    };
    check(res::kInternationalRadio, CallLabel::International);
    check(res::kLocalRadio, CallLabel::Local);
    check(res::kHomeRadio, CallLabel::Home);
    // "Home call" takes the place of "Local call" while travelling.
    bool atHome = domesticLabel == CallLabel::Local;
    wm_.ShowWindow(wm_.GetDlgItem(dialog_, res::kLocalRadio), atHome ? SW_SHOW : SW_HIDE);
    wm_.ShowWindow(wm_.GetDlgItem(dialog_, res::kHomeRadio), atHome ? SW_HIDE : SW_SHOW);
  }
  CallKind ChosenKind() override {
    if (wm_.IsDlgButtonChecked(dialog_, res::kInternationalRadio) == BST_CHECKED) {
      return CallKind::International;
    }
    if (wm_.IsDlgButtonChecked(dialog_, res::kLocalRadio) == BST_CHECKED ||
        wm_.IsDlgButtonChecked(dialog_, res::kHomeRadio) == BST_CHECKED) {
      return CallKind::Local;
    }
    return CallKind::None;
  }

 private:
  LResult Send(ListRole list, uint32_t message, WParam wParam = 0, LParam lParam = 0) {
    return wm_.SendDlgItemMessage(dialog_, ComboOf(list), message, wParam, lParam);
  }

  WindowManager& wm_;
  Hwnd dialog_;
};

}  // namespace

std::unique_ptr<CallControls> MakeTouchControls(WindowManager& wm, Hwnd dialog) {
  return std::make_unique<TouchControls>(wm, dialog);
}

const resources::dialgate::DialogResources& ResourcesOf(Build build) {
  return build == Build::Touch ? res::TouchResources() : res::KeypadResources();
}

}  // namespace zorvex::dialgate
