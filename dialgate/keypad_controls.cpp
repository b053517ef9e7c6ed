// The keypad build's controls: one-line lists stepped by spinners. Profile, location and access
// number lists are sorted, so every selection and item-data operation uses the index at which
// an item landed. The kind of call is the call-type list: item 0 international, item 1 local
// or home.
#include "dialgate/call_controls.h"

namespace zorvex::dialgate {

namespace {

using namespace platform::ui;
namespace res = resources::dialgate;

// An entry longer than this is not dialed: the composition then sees an empty access text.
constexpr size_t kMaxAccessEntryChars = 79;

int ListOf(ListRole list) {
  switch (list) {
    case ListRole::Profile:
      return res::kProfileList;
    case ListRole::Location:
      return res::kLocationList;
    case ListRole::Access:
      break;
  }
  return res::kAccessList;
}

class KeypadControls : public CallControls {
 public:
  KeypadControls(WindowManager& wm, Hwnd dialog) : wm_(wm), dialog_(dialog) {}

  void Reset(ListRole list) override { Send(ListOf(list), LB_RESETCONTENT); }
  int Add(ListRole list, std::u16string_view text, intptr_t data) override {
    std::u16string item(text);
    auto at = static_cast<int>(Send(ListOf(list), LB_ADDSTRING, 0, PtrParam(item.c_str())));
    if (at >= 0) Send(ListOf(list), LB_SETITEMDATA, static_cast<WParam>(at), data);
    return at;
  }
  void Select(ListRole list, int index) override {
    Send(ListOf(list), LB_SETCURSEL, static_cast<WParam>(index));
  }
  int Selection(ListRole list) override {
    return static_cast<int>(Send(ListOf(list), LB_GETCURSEL));
  }
  int Count(ListRole list) override { return static_cast<int>(Send(ListOf(list), LB_GETCOUNT)); }
  intptr_t ItemData(ListRole list, int index) override {
    return Send(ListOf(list), LB_GETITEMDATA, static_cast<WParam>(index));
  }

  void ShowProfileName(std::u16string_view name) override {
    Select(ListRole::Profile, Add(ListRole::Profile, name, 0));
  }
  void ShowAccessNumber(std::u16string_view number) override {
    Select(ListRole::Access, Add(ListRole::Access, number, 0));
  }
  void EnableAccess(bool enable) override {
    wm_.EnableWindow(wm_.GetDlgItem(dialog_, res::kAccessList), enable);
  }
  std::u16string AccessText() override {
    int sel = Selection(ListRole::Access);
    if (sel < 0) return {};
    auto length = Send(res::kAccessList, LB_GETTEXTLEN, static_cast<WParam>(sel));
    if (length < 0 || static_cast<size_t>(length) > kMaxAccessEntryChars) return {};
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    Send(res::kAccessList, LB_GETTEXT, static_cast<WParam>(sel), PtrParam(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
  }

  // Two items: the international call, then the domestic one under its label here.
  void SetCallType(const CallKindChoice& choice, CallLabel domesticLabel) override {
    Send(res::kCallTypeList, LB_RESETCONTENT);
    AddCallType(CallLabelText(CallLabel::International));
    AddCallType(CallLabelText(domesticLabel));
    Send(res::kCallTypeList, LB_SETCURSEL, choice.kind == CallKind::Local ? 1 : 0);
  }
  // No selection counts as a domestic call: the keypad never lacks a kind.
  CallKind ChosenKind() override {
    return Send(res::kCallTypeList, LB_GETCURSEL) == 0 ? CallKind::International : CallKind::Local;
  }

 private:
  void AddCallType(std::u16string_view text) {
    std::u16string item(text);
    Send(res::kCallTypeList, LB_ADDSTRING, 0, PtrParam(item.c_str()));
  }
  LResult Send(int id, uint32_t message, WParam wParam = 0, LParam lParam = 0) {
    return wm_.SendDlgItemMessage(dialog_, id, message, wParam, lParam);
  }

  WindowManager& wm_;
  Hwnd dialog_;
};

}  // namespace

std::unique_ptr<CallControls> MakeKeypadControls(WindowManager& wm, Hwnd dialog) {
  return std::make_unique<KeypadControls>(wm, dialog);
}

}  // namespace zorvex::dialgate
