/*
 * Builds the phone's single window from one dialog template that holds every screen's controls,
 * then routes its messages: WM_COMMAND goes through OnCommand to pad presses, extension commands
 * or menu commands, and WM_CHAR goes through OnChar to the number or to tones. Refresh reads the
 * phone's status and picks the call screen or the dial pad. Show switches the visible controls,
 * the refresh timer, the extension list and the menu bar together, so every screen change goes
 * through it. Texts and notices reach the window only while it exists, and WindowKeys lends
 * in-call extensions the window manager's foreground window and its synchronous sends.
 */
#include "device/phone-app/phone_app.h"

#include <algorithm>
#include <ctime>

#include "platform/base/text.h"
#include "ui/dialog_template.h"

namespace zorvex::phone_app {

namespace {

using namespace platform::ui;
using platform::CallState;
using platform::PhoneStatus;
using platform::ToneWait;

// The timer's id. Proc refreshes only on WM_TIMER with this id, which Show sets on the call screen
// and kills on every other screen.
constexpr uintptr_t kRefreshTimer = 1;

// The keys of the dial pad, row by row, with the character each one dials.
struct PadKey {
  int id;
  char16_t key;
};
// The order matters twice: WindowTemplate lays the keys out three per row in this order, so
// '1'..'3' form the top row and '+' ',' 'W' the fifth, and OnCommand and IsPadCharacter search the
// table linearly by id or character.
constexpr PadKey kPad[] = {
    {kDigitFirst + 1, u'1'}, {kDigitFirst + 2, u'2'}, {kDigitFirst + 3, u'3'},
    {kDigitFirst + 4, u'4'}, {kDigitFirst + 5, u'5'}, {kDigitFirst + 6, u'6'},
    {kDigitFirst + 7, u'7'}, {kDigitFirst + 8, u'8'}, {kDigitFirst + 9, u'9'},
    {kStarKey, u'*'},        {kDigitFirst, u'0'},     {kHashKey, u'#'},
    {kPlusKey, u'+'},        {kPauseKey, u','},       {kWaitKey, u'W'},
};

// The controls shown per screen; the pad keys are shown through kPad instead. kNoticeText belongs
// to no group, so it stays visible on every screen.
constexpr int kDialPadControls[] = {kNumberText, kBackspaceKey, kHistoryButton};
constexpr int kCallControls[] = {kCallNumberText, kCallStateText, kCallTonesText, kContinueButton};
constexpr int kHistoryControls[] = {kHistoryList};

// The longest number the dial pad takes: a dial string of the phone.
constexpr size_t kMaxNumberChars = 79;

// Case-sensitive: 'w' is not a pad character here, which is why OnChar turns it into 'W' first.
bool IsPadCharacter(char16_t c) {
  return std::any_of(std::begin(kPad), std::end(kPad), [c](const PadKey& k) { return k.key == c; });
}

// Key i sits at column i % 3 and row i / 3. For example, kPad[13] (',') lands at x = 4 + 1*52 = 56
// and y = 32 + 4*22 = 120, and Del and History follow at y 142. The keypad kind creates no pad
// keys and no Del or History button; its digits arrive as WM_CHAR.
DialogTemplate WindowTemplate(PadKind kind) {
  DialogTemplate t;
  t.id = 1;
  t.title = kWindowTitle;
  t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  t.cx = 160;
  t.cy = 164;
  // Every control starts shown; Show() hides those of the other screens.
  const uint32_t button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  const uint32_t text = WS_VISIBLE | SS_CENTER;
  t.items.push_back({kNumberText, u"Static", u"", text, 4, 4, 152, 14});
  t.items.push_back({kNoticeText, u"Static", u"", text, 4, 20, 152, 10});
  if (kind == PadKind::kTouch) {
    for (size_t i = 0; i < std::size(kPad); ++i) {
      int x = 4 + static_cast<int>(i % 3) * 52;
      int y = 32 + static_cast<int>(i / 3) * 22;
      t.items.push_back(
          {kPad[i].id, u"Button", std::u16string(1, kPad[i].key), button, x, y, 48, 20});
    }
    t.items.push_back({kBackspaceKey, u"Button", u"Del", button, 4, 142, 48, 20});
    t.items.push_back({kHistoryButton, u"Button", u"History", button, 56, 142, 100, 20});
  }
  // The call controls and the history list cover the same area as the pad. Only Show, which hides
  // the other screens' controls, keeps them from overlapping on screen.
  t.items.push_back({kCallNumberText, u"Static", u"", text, 4, 36, 152, 14});
  t.items.push_back({kCallStateText, u"Static", u"", text, 4, 54, 152, 10});
  t.items.push_back({kCallTonesText, u"Static", u"", text, 4, 66, 152, 10});
  t.items.push_back({kContinueButton, u"Button", u"Continue", button, 40, 84, 80, 20});
  t.items.push_back(
      {kHistoryList, u"ListBox", u"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL, 4, 4, 152, 156});
  return t;
}

MenuItem Item(std::u16string_view text, int command) {
  MenuItem item;
  item.text = text;
  item.command = command;
  return item;
}

// ShowCall only runs for a non-Idle state, so every state other than Talking reads as
// "Calling...".
std::u16string CallStateText(const PhoneStatus& s) {
  return s.state == CallState::Talking ? u"Talking" : u"Calling...";
}

// For example, tonesLeft 3 with waiting Continue gives "3 tones to send, waiting". Zero gives an
// empty string, which clears the control.
std::u16string TonesText(const PhoneStatus& s) {
  if (s.tonesLeft == 0) return u"";
  std::u16string text = platform::Utf8ToUtf16(std::to_string(s.tonesLeft)) +
                        (s.tonesLeft == 1 ? u" tone to send" : u" tones to send");
  if (s.waiting == ToneWait::Continue) text += u", waiting";
  return text;
}

}  // namespace

// The application's windows as the in-call menu's commands see them: the foreground window,
// and messages delivered there before Send returns.
class PhoneApp::WindowKeys : public KeySink {
 public:
  explicit WindowKeys(WindowManager& wm) : wm_(wm) {}
  WindowHandle ForegroundWindow() override { return wm_.GetForegroundWindow(); }
  // Messages aimed at kNoWindow are dropped. The foreground window may belong to another program,
  // and SendMessage delivers to it before Send returns.
  void Send(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    if (window != kNoWindow) wm_.SendMessage(window, message, wParam, lParam);
  }

 private:
  WindowManager& wm_;
};

// keys_ lives as long as the app, so the sink handed to RunMenuExtension stays valid for the whole
// call.
PhoneApp::PhoneApp(WindowManager& wm, Services services, PadKind kind)
    : wm_(wm), s_(services), kind_(kind), keys_(std::make_unique<WindowKeys>(wm)) {}

PhoneApp::~PhoneApp() {
  // The callback is dropped first, so no closed notice reaches the owner from here on.
  closed_ = nullptr;
  if (window_ != kNoWindow && wm_.IsWindow(window_)) wm_.DestroyWindow(window_);
}

// The order is needed. Refresh returns at once without a window, so it must follow the assignment
// of window_. Show(kDialPad) sets up the controls and menu first, and Refresh may then switch
// straight to the call screen if a call is already up.
Hwnd PhoneApp::Open() {
  window_ = wm_.CreateDialogParam(
      WindowTemplate(kind_), kNoWindow,
      [this](Hwnd h, uint32_t m, WParam w, LParam l) { return Proc(h, m, w, l); });
  if (window_ == kNoWindow) return kNoWindow;
  wm_.InitDialog(window_, SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN);
  Show(Screen::kDialPad);
  wm_.SetForegroundWindow(window_);
  Refresh();
  return window_;
}

// Returning 1 marks a message as handled; everything else returns 0.
intptr_t PhoneApp::Proc(Hwnd hwnd, uint32_t message, WParam wParam, LParam) {
  switch (message) {
    case WM_INITDIALOG:
      return 1;
    case WM_COMMAND:
      OnCommand(LoWord(wParam));
      return 1;
    case WM_CHAR:
      OnChar(static_cast<char16_t>(wParam));
      return 1;
    case WM_TIMER:
      if (wParam == kRefreshTimer) Refresh();
      return 1;
    case WM_CLOSE:
      // The window's close button (or 'ui close'): the phone application ends.
      wm_.DestroyWindow(window_);
      // Reset before the owner's callback runs, so that later SetText and Refresh calls do
      // nothing.
      window_ = kNoWindow;
      if (closed_) closed_();
      return 1;
    case WM_DESTROY:
      if (hwnd == window_) window_ = kNoWindow;
      return 0;
    default:
      return 0;
  }
}

// Ids are resolved in this order: pad keys, then the extension range sized by the current
// extensions_, then the menu commands. For example, with two extensions, 41000 and 41001 run them
// while 41002 falls through to the switch and is ignored. Outside the call screen extensions_ is
// empty, so the range matches nothing.
void PhoneApp::OnCommand(int id) {
  for (const PadKey& k : kPad) {
    if (k.id == id) return Press(k.key);
  }
  if (id >= kExtensionCommandFirst &&
      id < kExtensionCommandFirst + static_cast<int>(extensions_.size())) {
    return RunExtension(static_cast<size_t>(id - kExtensionCommandFirst));
  }
  switch (id) {
    case kBackspaceKey:
      // On an empty number the text is still rewritten, unchanged.
      if (!number_.empty()) number_.pop_back();
      SetText(kNumberText, number_);
      return;
    case kTalkCommand:
      return Talk();
    case kEndCommand:
      number_.clear();
      SetText(kNumberText, number_);
      return;
    case kHistoryButton:
      return ShowHistory();
    case kRefreshCommand:
      return ShowHistory();
    case kBackCommand:
      Show(Screen::kDialPad);
      // Refresh may move straight on to the call screen if a call started while the history was
      // shown.
      return Refresh();
    case kHangUpCommand:
      // A failed request leaves a notice; Refresh runs either way so the screen matches the phone.
      if (s_.phone.HangUp() != platform::kPhoneOk) SetNotice("There is no call to hang up.");
      return Refresh();
    case kContinueButton:
      if (s_.phone.Continue() != platform::kPhoneOk) SetNotice("The call is not waiting.");
      return Refresh();
    case IDCANCEL:
      // Escape. The phone application is the phone's home screen: Escape never closes it
      // (an open menu was closed before it got here), and a call on it goes on.
      return;
    default:
      return;
  }
}

// Typed characters: the number on the dial pad, tones during a connected call.
void PhoneApp::OnChar(char16_t c) {
  // On the call screen each accepted character is sent at once as a single tone, and only while
  // Talking; ',' is let through as well. The number on the pad is untouched.
  if (screen_ == Screen::kCall) {
    if (status_.state != CallState::Talking) return;
    if (!platform::IsToneCharacter(c) && c != u',') return;
    std::u16string tone(1, c);
    if (s_.phone.SendTones(tone) != platform::kPhoneOk) SetNotice("The tone could not be sent.");
    return;
  }
  // The history screen ignores typed characters.
  if (screen_ != Screen::kDialPad) return;
  // Backspace arrives as WM_CHAR with the same code as VK_BACK.
  if (c == VK_BACK) return OnCommand(kBackspaceKey);
  if (c == u'w') c = u'W';
  if (IsPadCharacter(c)) Press(c);
}

void PhoneApp::Press(char16_t key) {
  // Characters beyond kMaxNumberChars are dropped without a notice.
  if (number_.size() >= kMaxNumberChars) return;
  number_ += key;
  SetText(kNumberText, number_);
}

// With an empty number a keypad phone opens the history and a touch phone does nothing. Otherwise
// the final Refresh shows the call screen as soon as the phone reports a call.
void PhoneApp::Talk() {
  if (number_.empty()) {
    if (kind_ == PadKind::kKeypad) ShowHistory();
    return;
  }
  switch (s_.phone.MakeCall(number_)) {
    case platform::kPhoneOk:
      // The pad forgets the number: what follows its first pause may be a PIN.
      number_.clear();
      SetText(kNumberText, number_);
      SetNotice("");
      break;
    case platform::kPhoneBusy:
      SetNotice("A call is in progress.");
      break;
    case platform::kPhoneBadRequest:
      SetNotice("That number cannot be dialed.");
      break;
    case platform::kPhoneRefused:
    case platform::kPhoneUnavailable:
    case platform::kPhoneStateFailed:
      // The phone's own words: oFono not running, no network, a refused dial ...
      SetNotice(s_.phone.LastError().empty() ? "The phone does not answer."
                                             : "Not dialed: " + s_.phone.LastError() + ".");
      break;
    default:
      SetNotice("The phone does not answer.");
      break;
  }
  Refresh();
}

void PhoneApp::RunExtension(size_t index) {
  // A copy: the command may refresh the window, which may rebuild the menu.
  MenuExtension extension = extensions_[index];
  std::string error;
  // Only a failure changes the notice; a command that succeeds leaves the notice as it was.
  if (!RunMenuExtension(s_.registry, s_.processes, extension, *keys_, &error)) SetNotice(error);
}

void PhoneApp::Refresh() {
  if (window_ == kNoWindow) return;
  auto status = s_.phone.Status();
  // A phone that does not answer counts as no call: status_ is reset, and the call screen gives
  // way to the dial pad.
  if (!status) {
    SetNotice("The phone does not answer.");
    status_ = PhoneStatus{};
    if (screen_ == Screen::kCall) Show(Screen::kDialPad);
    return;
  }
  status_ = *status;
  // Any non-Idle state shows the call screen, including a call placed by another program.
  if (status_.state != CallState::Idle) return ShowCall(status_);
  // An idle phone leaves the dial pad or history alone and only ends the call screen.
  if (screen_ == Screen::kCall) {
    SetNotice("");
    Show(Screen::kDialPad);
  }
}

void PhoneApp::ShowCall(const PhoneStatus& status) {
  // The extensions are read once, when the call screen is entered, and before Show, so that
  // BuildMenuBar lists them. Registry changes during a call show up on the next call.
  if (screen_ != Screen::kCall) {
    extensions_ = ReadMenuExtensions(s_.registry);
    Show(Screen::kCall);
  }
  SetText(kCallNumberText, status.number);
  SetText(kCallStateText, CallStateText(status));
  SetText(kCallTonesText, TonesText(status));
  // Show made every call control visible, so this runs after it on each refresh and keeps Continue
  // visible only while the phone waits for it.
  Hwnd cont = wm_.GetDlgItem(window_, kContinueButton);
  wm_.ShowWindow(cont, status.waiting == ToneWait::Continue ? SW_SHOW : SW_HIDE);
}

void PhoneApp::ShowHistory() {
  Show(Screen::kHistory);
  // The list is cleared first, so a failed read leaves it empty with a notice.
  wm_.SendDlgItemMessage(window_, kHistoryList, LB_RESETCONTENT);
  auto entries = s_.callLog.List();
  if (!entries) {
    SetNotice("The call history cannot be read.");
    return;
  }
  // Newest first; entries of the same time in the reverse of the order written.
  std::reverse(entries->begin(), entries->end());
  // Example: entries written as A(t=5), B(t=7), C(t=5) are reversed to C, B, A and then sorted
  // into B, C, A.
  std::stable_sort(entries->begin(), entries->end(),
                   [](const auto& a, const auto& b) { return a.time > b.time; });
  for (const auto& e : *entries) {
    std::u16string line = HistoryLine(e);
    // line lives until SendDlgItemMessage returns, and PtrParam passes its buffer.
    wm_.SendDlgItemMessage(window_, kHistoryList, LB_ADDSTRING, 0, PtrParam(line.c_str()));
  }
}

void PhoneApp::Show(Screen screen) {
  screen_ = screen;
  auto show = [&](const auto& ids, bool shown) {
    for (int id : ids) wm_.ShowWindow(wm_.GetDlgItem(window_, id), shown ? SW_SHOW : SW_HIDE);
  };
  bool pad = screen == Screen::kDialPad;
  for (const PadKey& k : kPad)
    wm_.ShowWindow(wm_.GetDlgItem(window_, k.id), pad ? SW_SHOW : SW_HIDE);
  show(kDialPadControls, pad);
  show(kCallControls, screen == Screen::kCall);
  show(kHistoryControls, screen == Screen::kHistory);
  // Keys reach the window itself: a keypad phone's dial pad has no control to take them.
  if (kind_ == PadKind::kKeypad && screen != Screen::kHistory) wm_.SetFocus(window_);
  // Leaving the call screen kills the timer and clears extensions_, so ids in the extension range
  // stop working. BuildMenuBar runs last so that it sees the new screen and the extension list.
  if (screen == Screen::kCall) {
    wm_.SetTimer(window_, kRefreshTimer, kCallRefreshMs);
  } else {
    wm_.KillTimer(window_, kRefreshTimer);
    extensions_.clear();
  }
  BuildMenuBar();
}

void PhoneApp::BuildMenuBar() {
  MenuTemplate menu;
  menu.id = 2;
  switch (screen_) {
    case Screen::kDialPad:
      menu.items = {Item(u"Talk", kTalkCommand), Item(u"End", kEndCommand)};
      break;
    case Screen::kCall: {
      // A command of 0 matches nothing in OnCommand. Item i of the extensions gets
      // kExtensionCommandFirst + i, which is the offset OnCommand subtracts.
      MenuItem more = Item(u"Menu", 0);
      for (size_t i = 0; i < extensions_.size(); ++i) {
        more.children.push_back(
            Item(extensions_[i].text, kExtensionCommandFirst + static_cast<int>(i)));
      }
      more.children.push_back(Item(u"Hang up", kHangUpCommand));
      menu.items = {Item(u"Hang up", kHangUpCommand), std::move(more)};
      break;
    }
    case Screen::kHistory:
      menu.items = {Item(u"Back", kBackCommand), Item(u"Refresh", kRefreshCommand)};
      break;
  }
  wm_.CreateMenuBar(window_, menu);
}

void PhoneApp::SetNotice(const std::string& text) {
  SetText(kNoticeText, platform::Utf8ToUtf16(text));
}

void PhoneApp::SetText(int id, std::u16string_view text) {
  // Without a window this does nothing, so notices and texts set after a close are lost.
  if (window_ != kNoWindow) wm_.SetDlgItemText(window_, id, text);
}

std::u16string HistoryLine(const platform::CallLogEntry& entry) {
  // File time: 100 ns steps since 1601; Unix time starts 11644473600 s later.
  std::time_t seconds = static_cast<std::time_t>(entry.time / 10000000 - 11644473600LL);
  std::tm utc{};
  char when[32] = "(unknown time)";
  if (gmtime_r(&seconds, &utc)) std::strftime(when, sizeof(when), "%Y-%m-%d %H:%M", &utc);
  return platform::Utf8ToUtf16(when) + u"  " + std::u16string(platform::DialedPart(entry.number));
}

}  // namespace zorvex::phone_app
