// The phone application headless on fakes: the dial pad, the call screen (never the tones),
// Continue, the history, the in-call menu and typed characters during a call.
#include "device/phone-app/phone_app.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/base/text.h"
#include "platform/calllog/memory_calllog.h"
#include "platform/registry/memory_registry.h"
#include "platform/registry/reg_key.h"
#include "tests/device/phone-app/app_fakes.h"
#include "ui/dump.h"
#include "ui/headless_renderer.h"
#include "ui/user_actions.h"

namespace zorvex::phone_app {
namespace {

using namespace platform::ui;
using platform::CallState;
using platform::Hive;
using platform::PhoneStatus;
using platform::ToneWait;
using test::Probe;

class PhoneAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Probe() = {};
    ASSERT_NE(app.Open(), kNoWindow);
  }

  Hwnd Item(int id) { return wm.GetDlgItem(app.window(), id); }
  std::string Text(int id) { return platform::Utf16ToUtf8(wm.GetWindowText(Item(id))); }
  std::string Dump() { return DumpWindowTree(wm, app.window()); }
  void Tap(int id) { ASSERT_TRUE(user.Click(Item(id))) << "control " << id; }
  void Type(std::u16string_view text) {
    for (char16_t c : text) wm.SendMessage(app.window(), WM_CHAR, c, 1);
  }
  void SetStatus(CallState state, std::u16string number, uint32_t tones = 0,
                 ToneWait wait = ToneWait::None) {
    PhoneStatus s;
    s.state = state;
    s.number = std::move(number);
    s.tonesLeft = tones;
    s.waiting = wait;
    phone.status = s;
    app.Refresh();
  }
  void Register(std::u16string_view classText, std::u16string_view itemText,
                std::u16string_view library) {
    auto menu = platform::RegKey::Create(registry, Hive::LocalMachine,
                                         ShellMenuKeyPath() + u"\\" + std::u16string(classText));
    ASSERT_TRUE(menu);
    if (!itemText.empty()) menu->WriteString(u"", itemText);
    if (library.empty()) return;
    auto server =
        platform::RegKey::Create(registry, Hive::ClassesRoot, InprocServerKeyPath(classText));
    ASSERT_TRUE(server);
    server->WriteString(u"", library);
  }
  // The in-call menu's command for an item text; -1 when it is not there.
  int CommandOf(std::u16string_view text) {
    const auto& ext = app.extensions();
    for (size_t i = 0; i < ext.size(); ++i) {
      if (ext[i].text == text) return kExtensionCommandFirst + static_cast<int>(i);
    }
    return -1;
  }
  std::vector<std::string> MenuPopup() {
    std::vector<std::string> out;
    const Window* bar = wm.Find(wm.MenuBarOf(app.window()));
    if (!bar || bar->menuBar->menu.items.size() < 2) return out;
    for (const auto& item : bar->menuBar->menu.items[1].children) {
      out.push_back(platform::Utf16ToUtf8(item.text));
    }
    return out;
  }

  platform::ManualClock clock;
  WindowManager wm{clock,
                   std::make_unique<HeadlessRenderer>(HeadlessRenderer::Waiting::kFailWhenIdle)};
  UserActions user{wm};
  test::ScriptedPhone phone;
  platform::MemoryCallLog callLog;
  platform::MemoryRegistry registry;
  test::FakeProcesses processes;
  PhoneApp app{wm, {phone, callLog, registry, processes}};
};

TEST_F(PhoneAppTest, DialPadBuildsTheNumberAndTalkDialsIt) {
  EXPECT_EQ(app.screen(), Screen::kDialPad);
  EXPECT_EQ(wm.GetForegroundWindow(), app.window());
  for (int id : std::initializer_list<int>{kPlusKey, kDigitFirst + 4, kDigitFirst + 9, kStarKey,
                                           kHashKey, kDigitFirst + 7, kBackspaceKey, kDigitFirst,
                                           kPauseKey, kWaitKey}) {
    Tap(id);
  }
  // Typed characters join the number; "w" is the wait, other letters and blanks are no keys.
  Type(u"1x w2\b3");
  EXPECT_EQ(Text(kNumberText), "+49*#0,W1W3");

  // Talk on an empty pad dials nothing; End clears the pad.
  ASSERT_TRUE(user.PressSoftKey(app.window(), SoftKey::kRight));
  EXPECT_EQ(Text(kNumberText), "");
  ASSERT_TRUE(user.PressSoftKey(app.window(), SoftKey::kLeft));
  EXPECT_TRUE(phone.calls.empty());

  Type(u"0301234567");
  ASSERT_TRUE(user.PressSoftKey(app.window(), SoftKey::kLeft));
  ASSERT_EQ(phone.calls, std::vector<std::u16string>{u"0301234567"});
  EXPECT_EQ(app.screen(), Screen::kCall);
  EXPECT_EQ(Text(kCallNumberText), "0301234567");
  EXPECT_EQ(Text(kCallStateText), "Calling...");
}

TEST_F(PhoneAppTest, RefusedCallKeepsTheNumberAndSaysWhy) {
  phone.makeCallResult = platform::kPhoneBusy;
  Type(u"112");
  ASSERT_TRUE(user.PressSoftKey(app.window(), SoftKey::kLeft));
  EXPECT_EQ(app.screen(), Screen::kDialPad);
  EXPECT_EQ(Text(kNumberText), "112");
  EXPECT_EQ(Text(kNoticeText), "A call is in progress.");

  // A phone on oFono says why it placed no call; its words are shown as they are.
  phone.makeCallResult = platform::kPhoneUnavailable;
  phone.lastError = "the modem /phonesim is not registered with a network (searching)";
  ASSERT_TRUE(user.PressSoftKey(app.window(), SoftKey::kLeft));
  EXPECT_EQ(Text(kNumberText), "112");
  EXPECT_EQ(Text(kNoticeText),
            "Not dialed: the modem /phonesim is not registered with a network (searching).");
  phone.makeCallResult = platform::kPhoneRefused;
  phone.lastError = "oFono refused the call: Operation failed (org.ofono.Error.Failed)";
  ASSERT_TRUE(user.PressSoftKey(app.window(), SoftKey::kLeft));
  EXPECT_EQ(Text(kNoticeText),
            "Not dialed: oFono refused the call: Operation failed (org.ofono.Error.Failed).");

  phone.status = std::nullopt;  // the radio is gone
  app.Refresh();
  EXPECT_EQ(Text(kNoticeText), "The phone does not answer.");
}

TEST_F(PhoneAppTest, CallScreenShowsTheDialedPartAndNeverTheTones) {
  Type(u"08001234567,,4711W9876#");
  ASSERT_TRUE(user.PressSoftKey(app.window(), SoftKey::kLeft));
  ASSERT_EQ(phone.calls.size(), 1u);
  EXPECT_EQ(phone.calls[0], u"08001234567,,4711W9876#");
  EXPECT_EQ(Text(kCallNumberText), "08001234567");
  EXPECT_EQ(Text(kCallTonesText), "9 tones to send");
  std::string dump = Dump();
  EXPECT_EQ(dump.find("4711"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("9876"), std::string::npos) << dump;

  // The tone count follows the phone on the call screen's timer.
  phone.status->state = CallState::Talking;
  phone.status->tonesLeft = 1;
  clock.Advance(kCallRefreshMs);
  EXPECT_EQ(wm.FireDueTimers(), 1);
  EXPECT_EQ(Text(kCallStateText), "Talking");
  EXPECT_EQ(Text(kCallTonesText), "1 tone to send");

  // The call ends: back to an empty dial pad, no more refreshing.
  phone.status = PhoneStatus{};
  clock.Advance(kCallRefreshMs);
  wm.FireDueTimers();
  EXPECT_EQ(app.screen(), Screen::kDialPad);
  EXPECT_EQ(Text(kNumberText), "");
  clock.Advance(10 * kCallRefreshMs);
  EXPECT_EQ(wm.FireDueTimers(), 0);
}

TEST_F(PhoneAppTest, ContinueAppearsOnlyWhileTheCallWaitsAtW) {
  SetStatus(CallState::Talking, u"08001234567", 9, ToneWait::Pause);
  EXPECT_FALSE(user.Click(Item(kContinueButton)));
  SetStatus(CallState::Talking, u"08001234567", 5, ToneWait::Continue);
  EXPECT_EQ(Text(kCallTonesText), "5 tones to send, waiting");
  Tap(kContinueButton);
  EXPECT_EQ(phone.continues, 1);
  SetStatus(CallState::Talking, u"08001234567", 0, ToneWait::None);
  EXPECT_FALSE(user.Click(Item(kContinueButton)));

  ASSERT_TRUE(user.PressSoftKey(app.window(), SoftKey::kLeft));  // Hang up
  EXPECT_EQ(phone.hangUps, 1);
  EXPECT_EQ(app.screen(), Screen::kDialPad);
}

TEST_F(PhoneAppTest, HistoryListsNewestFirstWithTheDialedPartOnly) {
  constexpr platform::FileTime kMinute = 60LL * 10000000;
  const platform::FileTime t0 = platform::ManualClock::kDefaultStart;  // 2026-01-01 00:00 UTC
  callLog.Append(5, u"0301111", t0 + 2 * kMinute);
  callLog.Append(5, u"08005550101,,4711#", t0);
  callLog.Append(5, u"0302222W1234", t0 + 5 * kMinute);
  callLog.Append(5, u"0303333", t0 + 5 * kMinute);  // same minute, written later

  Tap(kHistoryButton);
  ASSERT_EQ(app.screen(), Screen::kHistory);
  const Window* list = wm.Find(Item(kHistoryList));
  std::vector<std::string> lines;
  for (const auto& item : list->list.items) lines.push_back(platform::Utf16ToUtf8(item.text));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "2026-01-01 00:05  0303333", "2026-01-01 00:05  0302222",
                       "2026-01-01 00:02  0301111", "2026-01-01 00:00  08005550101"}));
  EXPECT_FALSE(user.Click(Item(kDigitFirst + 1)));  // the pad is not on screen

  ASSERT_TRUE(user.PressSoftKey(app.window(), SoftKey::kLeft));  // Back
  EXPECT_EQ(app.screen(), Screen::kDialPad);
  Tap(kDigitFirst + 1);
}

TEST_F(PhoneAppTest, InCallMenuRunsTheRegisteredExtensionWithItsClassId) {
  Register(u"{4D99A542-728E-4844-AEE9-07A4E8F51405}", u"Use dialed number", u"Ext.dll");
  Register(u"{00112233-4455-6677-8899-aabbccddeeff}", u"No server", u"");
  Register(u"not-a-class-id", u"Broken key", u"Other.dll");
  Register(u"{01234567-89AB-CDEF-0123-456789ABCDEF}", u"", u"Other.dll");  // no item text
  processes.libraries.insert(u"Ext.dll");
  Probe().typeOnCall = u"12#";

  // No menu before a call; the extensions are read when the call screen comes up.
  EXPECT_TRUE(app.extensions().empty());
  SetStatus(CallState::Talking, u"03023125101");
  auto popup = MenuPopup();
  std::sort(popup.begin(), popup.end() - 1);  // the registry's order of keys is its own
  EXPECT_EQ(popup, (std::vector<std::string>{"No server", "Use dialed number", "Hang up"}));

  ASSERT_TRUE(user.ChooseMenuCommand(app.window(), CommandOf(u"Use dialed number")));
  EXPECT_EQ(processes.loaded, std::vector<std::u16string>{u"Ext.dll"});
  ASSERT_EQ(Probe().classIds.size(), 1u);
  const std::vector<uint8_t> expectedClass{0x42, 0xA5, 0x99, 0x4D, 0x8E, 0x72, 0x44, 0x48,
                                           0xAE, 0xE9, 0x07, 0xA4, 0xE8, 0xF5, 0x14, 0x05};
  EXPECT_EQ(Probe().classIds[0], expectedClass);
  const std::vector<uint8_t> unknownInterface{0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  EXPECT_EQ(Probe().interfaceIds[0], unknownInterface);
  // What the command typed into the foreground window became tones of the call, and the
  // window's key sink was the process's sink only for the call.
  EXPECT_TRUE(Probe().sinkBoundDuringCall);
  EXPECT_EQ(platform::ProcessKeySink(), nullptr);
  EXPECT_EQ(phone.tones, (std::vector<std::u16string>{u"1", u"2", u"#"}));
  EXPECT_EQ(Text(kNoticeText), "");

  // An extension without a server says so and loads nothing.
  ASSERT_TRUE(user.ChooseMenuCommand(app.window(), CommandOf(u"No server")));
  EXPECT_EQ(processes.loaded.size(), 1u);
  EXPECT_NE(Text(kNoticeText).find("\"No server\": no library registered"), std::string::npos)
      << Text(kNoticeText);
}

TEST_F(PhoneAppTest, ExtensionLibraryMissingIsHandled) {
  Register(u"{4D99A542-728E-4844-AEE9-07A4E8F51405}", u"Use dialed number", u"Gone.dll");
  Register(u"{11111111-2222-3333-4444-555555555555}", u"Plain", u"Plain.dll");
  processes.libraries.insert(u"Plain.dll");
  SetStatus(CallState::Talking, u"03023125101");

  ASSERT_TRUE(user.ChooseMenuCommand(app.window(), CommandOf(u"Use dialed number")));
  EXPECT_NE(Text(kNoticeText).find("no such library"), std::string::npos) << Text(kNoticeText);
  EXPECT_TRUE(Probe().classIds.empty());

  ASSERT_TRUE(user.ChooseMenuCommand(app.window(), CommandOf(u"Plain")));
  ASSERT_EQ(Probe().classIds.size(), 1u);
  EXPECT_EQ(Probe().classIds[0][0], 0x11);
  EXPECT_EQ(Probe().classIds[0][15], 0x55);
}

TEST_F(PhoneAppTest, TypedCharactersBecomeTonesOnlyWhileConnected) {
  SetStatus(CallState::Calling, u"03023125101");
  Type(u"12");
  EXPECT_TRUE(phone.tones.empty());

  SetStatus(CallState::Talking, u"03023125101");
  Type(u"1*#,A+x 9");
  EXPECT_EQ(phone.tones, (std::vector<std::u16string>{u"1", u"*", u"#", u",", u"A", u"9"}));
  EXPECT_EQ(Text(kNumberText), "");  // nothing reached the dial pad
}

TEST_F(PhoneAppTest, ClosingTheWindowTellsTheOwner) {
  bool closed = false;
  app.OnClosed([&] { closed = true; });
  Hwnd window = app.window();
  ASSERT_TRUE(user.Close(window));
  EXPECT_TRUE(closed);
  EXPECT_FALSE(wm.IsWindow(window));
  app.Refresh();  // no window: nothing to do, no crash
}

// Escape is never the phone application's end: on the pad it does nothing, during a call it
// closes the open Menu and the call goes on. Only closing the window ends the application.
TEST_F(PhoneAppTest, EscapeClosesAnOpenMenuAndNeverThePhone) {
  bool closed = false;
  app.OnClosed([&] { closed = true; });
  auto popupOpen = [&] {
    const Window* bar = wm.Find(wm.MenuBarOf(app.window()));
    return bar && bar->menuBar->openPopup >= 0;
  };
  Type(u"0301");
  ASSERT_TRUE(user.PressKey(VK_ESCAPE));
  EXPECT_FALSE(closed);
  ASSERT_TRUE(wm.IsWindow(app.window()));
  EXPECT_EQ(Text(kNumberText), "0301");

  SetStatus(CallState::Talking, u"03023125101");
  ASSERT_TRUE(user.PressSoftKey(app.window(), SoftKey::kRight));  // Menu
  ASSERT_TRUE(popupOpen());
  ASSERT_TRUE(user.PressKey(VK_ESCAPE));
  EXPECT_FALSE(popupOpen());
  ASSERT_TRUE(user.PressKey(VK_ESCAPE));  // nothing open any more: nothing happens
  EXPECT_FALSE(closed);
  EXPECT_EQ(app.screen(), Screen::kCall);
  EXPECT_EQ(phone.hangUps, 0);
  // The menu still works after it was dismissed.
  ASSERT_TRUE(user.PressSoftKey(app.window(), SoftKey::kRight));
  ASSERT_TRUE(user.ChooseMenuCommand(app.window(), kHangUpCommand));
  EXPECT_EQ(phone.hangUps, 1);
  EXPECT_FALSE(popupOpen());
}

// The keypad phone: no pad on the screen; keys type the number, the soft keys are Talk and End,
// and Talk with no number shows the history.
TEST(KeypadPhoneAppTest, KeysTypeTheNumberAndSoftKeysTalkAndEnd) {
  platform::ManualClock clock;
  WindowManager wm{clock,
                   std::make_unique<HeadlessRenderer>(HeadlessRenderer::Waiting::kFailWhenIdle)};
  UserActions user{wm};
  test::ScriptedPhone phone;
  platform::MemoryCallLog callLog;
  platform::MemoryRegistry registry;
  test::FakeProcesses processes;
  PhoneApp app{wm, {phone, callLog, registry, processes}, PadKind::kKeypad};
  ASSERT_NE(app.Open(), kNoWindow);
  auto text = [&] {
    return platform::Utf16ToUtf8(wm.GetWindowText(wm.GetDlgItem(app.window(), kNumberText)));
  };
  for (int id : std::initializer_list<int>{kPlusKey, kDigitFirst, kDigitFirst + 9, kBackspaceKey,
                                           kHistoryButton}) {
    EXPECT_EQ(wm.GetDlgItem(app.window(), id), kNoWindow) << "a pad control " << id;
  }

  ASSERT_TRUE(user.TypeCharacter(u'+'));
  for (uint32_t key : {uint32_t{'4'}, uint32_t{'9'}, VK_BACK, uint32_t{'1'}}) {
    ASSERT_TRUE(user.PressKey(key)) << key;
  }
  EXPECT_EQ(text(), "+41");
  ASSERT_TRUE(user.PressKey(VK_TSOFT2));  // End clears the number
  EXPECT_EQ(text(), "");
  ASSERT_TRUE(user.PressKey(VK_TSOFT1));  // Talk with no number: the history
  EXPECT_EQ(app.screen(), Screen::kHistory);
  EXPECT_TRUE(phone.calls.empty());
  ASSERT_TRUE(user.PressKey(VK_TSOFT1));  // Back
  EXPECT_EQ(app.screen(), Screen::kDialPad);

  for (char16_t c : std::u16string_view(u"0301234567")) ASSERT_TRUE(user.PressKey(c));
  ASSERT_TRUE(user.PressKey(VK_TSOFT1));
  EXPECT_EQ(phone.calls, std::vector<std::u16string>{u"0301234567"});
  EXPECT_EQ(app.screen(), Screen::kCall);
}

TEST(ClassIdTest, ParsesBracedClassIdsOnly) {
  auto id = ParseClassId(u"{4d99a542-728e-4844-aee9-07a4e8f51405}");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->data1, 0x4D99A542u);
  EXPECT_EQ(id->data2, 0x728E);
  EXPECT_EQ(id->data3, 0x4844);
  EXPECT_EQ(id->data4[0], 0xAE);
  EXPECT_EQ(id->data4[7], 0x05);
  for (std::u16string_view bad : {
           u"4D99A542-728E-4844-AEE9-07A4E8F51405",     // no braces
           u"{4D99A542-728E-4844-AEE9-07A4E8F5140}",    // short
           u"{4D99A542-728E-4844-AEE9-07A4E8F514050}",  // long
           u"{4D99A542-728E-4844-AEE907-A4E8F51405}",   // dash misplaced
           u"{4D99A542-728E-4844-AEE9-07A4E8F5140G}",   // not hex
           u"{4D99A542+728E-4844-AEE9-07A4E8F51405}",
           u"",
       }) {
    EXPECT_FALSE(ParseClassId(bad)) << platform::Utf16ToUtf8(bad);
  }
}

}  // namespace
}  // namespace zorvex::phone_app
