// Dialogs: modal loops and their results, timers on the manual clock, message boxes, the menu
// bar's soft keys, keys, focus and foreground, and the dump.
#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

#include "platform/base/text.h"
#include "tests/ui/ui_fixture.h"
#include "ui/run_dir_windows.h"

namespace zorvex::platform::ui {
namespace {

using demo::Command;
using demo::Note;

// Runs the steps one by one whenever the loop has nothing else to do.
std::function<bool()> Script(std::deque<std::function<void()>> steps) {
  auto left = std::make_shared<std::deque<std::function<void()>>>(std::move(steps));
  return [left] {
    if (left->empty()) return false;
    auto step = std::move(left->front());
    left->pop_front();
    step();
    return true;
  };
}

TEST_F(UiTest, ModalDialogRunsUntilEndDialogAndReturnsItsResult) {
  Hwnd owner = wm.CreateWindow(kDialogClass, u"Owner", WS_VISIBLE, {0, 0, 240, 320}, 0, 0);
  bool ownerDisabledWhileModal = false;
  Hwnd seen = kNoWindow;
  wm.SetIdleHandler(Script({
      [&] {
        seen = wm.GetForegroundWindow();
        ownerDisabledWhileModal = !wm.IsWindowEnabled(owner);
        ASSERT_TRUE(user.ChooseItem(wm.GetDlgItem(seen, demo::kCallList), 1));
      },
      [&] { ASSERT_TRUE(user.PressSoftKey(seen, SoftKey::kLeft)); },  // Talk
  }));
  EXPECT_EQ(wm.DialogBoxParam(demo::Template(), owner, rec.Proc(wm)), demo::kTalk);
  EXPECT_TRUE(ownerDisabledWhileModal);
  EXPECT_TRUE(wm.IsWindowEnabled(owner));
  EXPECT_FALSE(wm.IsWindow(seen)) << "the dialog outlived its loop";
  EXPECT_EQ(wm.GetForegroundWindow(), owner);
  EXPECT_EQ(rec.Take(),
            (std::vector<Note>{Command(demo::kCallList, LBN_SELCHANGE), Command(demo::kTalk, 0)}));
}

TEST_F(UiTest, DialogEndedDuringInitIsNeverShown) {
  bool everShown = false;
  rec.also = [&](Hwnd h, uint32_t m, WParam w, LParam) -> intptr_t {
    if (m == WM_SHOWWINDOW && w) everShown = true;
    if (m == WM_INITDIALOG) wm.SendMessage(h, WM_COMMAND, demo::kCancel, 0);
    return 0;
  };
  // No idle handler: the loop must end without waiting.
  EXPECT_EQ(wm.DialogBoxParam(demo::Template(), kNoWindow, rec.Proc(wm)), demo::kCancel);
  EXPECT_FALSE(everShown);
  EXPECT_TRUE(wm.TopLevelWindows().empty());
}

TEST_F(UiTest, CloseIsCancelAndQuitEndsTheModalLoop) {
  Hwnd dialog = kNoWindow;
  wm.SetIdleHandler(Script({[&] {
    dialog = wm.GetForegroundWindow();
    ASSERT_TRUE(user.Close(dialog));
  }}));
  EXPECT_EQ(wm.DialogBoxParam(demo::Template(), kNoWindow, rec.Proc(wm)), IDCANCEL);
  EXPECT_EQ(rec.Take(), std::vector<Note>{Command(IDCANCEL, BN_CLICKED)});

  // WM_QUIT ends the modal loop and stays queued for the program's own loop.
  rec.endOnCommand = false;
  wm.SetIdleHandler(Script({[&] { wm.PostQuitMessage(7); }}));
  EXPECT_EQ(wm.DialogBoxParam(demo::Template(), kNoWindow, rec.Proc(wm)), 0);
  Message m;
  ASSERT_TRUE(wm.PeekMessage(&m));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
}

TEST_F(UiTest, UnknownControlClassFailsTheDialog) {
  auto t = demo::Template();
  t.items.push_back({77, u"NoSuchClass", u"", WS_VISIBLE, 0, 0, 10, 10});
  EXPECT_EQ(wm.DialogBoxParam(t, kNoWindow, rec.Proc(wm)), -1);
  EXPECT_EQ(wm.CreateDialogParam(t, kNoWindow, rec.Proc(wm)), kNoWindow);
  EXPECT_TRUE(wm.TopLevelWindows().empty());
}

TEST_F(UiTest, TimersFireOnTheManualClock) {
  OpenDemo();
  std::vector<uintptr_t> fired;
  rec.also = [&](Hwnd, uint32_t m, WParam w, LParam) -> intptr_t {
    if (m == WM_TIMER) fired.push_back(w);
    return 0;
  };
  wm.SetTimer(dlg, 1, 1000);
  wm.SetTimer(dlg, 2, 300);
  EXPECT_EQ(wm.MsUntilNextTimer(), 300);
  clock.Advance(299);
  EXPECT_EQ(wm.FireDueTimers(), 0);
  clock.Advance(1);
  EXPECT_EQ(wm.PumpUntilIdle(), 1);
  EXPECT_EQ(fired, (std::vector<uintptr_t>{2}));
  clock.Advance(700);  // t=1000: both due; timer 2 again only once however late it is
  EXPECT_EQ(wm.FireDueTimers(), 2);
  EXPECT_EQ(fired, (std::vector<uintptr_t>{2, 1, 2}));
  EXPECT_TRUE(wm.KillTimer(dlg, 2));
  EXPECT_FALSE(wm.KillTimer(dlg, 2));
  clock.Advance(5000);
  EXPECT_EQ(wm.FireDueTimers(), 1);
  // Timers go with their window.
  wm.DestroyWindow(dlg);
  EXPECT_EQ(wm.MsUntilNextTimer(), -1);
}

TEST_F(UiTest, ModalLoopDeliversTimersWhenTheClockMoves) {
  rec.also = [&](Hwnd h, uint32_t m, WParam w, LParam) -> intptr_t {
    if (m == WM_INITDIALOG) wm.SetTimer(h, 9, 500);
    if (m == WM_TIMER && w == 9) wm.EndDialog(h, 42);
    return 0;
  };
  wm.SetIdleHandler([&] {
    clock.Advance(100);
    return true;
  });
  EXPECT_EQ(wm.DialogBoxParam(demo::Template(), kNoWindow, rec.Proc(wm)), 42);
}

TEST_F(UiTest, LoopWithNothingToDoFailsInsteadOfHanging) {
  EXPECT_THROW(wm.DialogBoxParam(demo::Template(), kNoWindow, rec.Proc(wm)), std::logic_error);
}

TEST_F(UiTest, MessageBoxesAreAnsweredByTheScriptAndRecorded) {
  OpenDemo();
  wm.SetMessageBoxHandler(
      [](const MessageBoxRecord& r) { return (r.type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK; });
  EXPECT_EQ(wm.MessageBox(Item(demo::kContinue), u"Unable to create the dial number",
                          u"Orvane Zorvex", MB_ICONEXCLAMATION),
            IDOK);
  EXPECT_EQ(wm.MessageBox(dlg, u"Delete?", u"Orvane Zorvex", MB_YESNO | MB_ICONQUESTION), IDNO);
  const auto& shown = wm.MessageBoxesShown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].owner, dlg) << "a control's box belongs to its dialog";
  EXPECT_EQ(shown[0].text, u"Unable to create the dial number");
  EXPECT_EQ(shown[0].caption, u"Orvane Zorvex");
  EXPECT_EQ(shown[0].type, MB_ICONEXCLAMATION);
  EXPECT_EQ(shown[1].result, IDNO);
}

TEST_F(UiTest, UnscriptedMessageBoxIsADialogAPersonAnswers) {
  OpenDemo();
  std::string dumped;
  bool ownerReachable = true;
  wm.SetIdleHandler(Script({[&] {
    Hwnd box = wm.GetForegroundWindow();
    dumped = DumpWindowTree(wm, box);
    ownerReachable = static_cast<bool>(user.Click(Item(demo::kRemember)));
    EXPECT_TRUE(user.Close(box));  // a Yes/No box cannot be closed
    ASSERT_TRUE(user.Click(wm.GetDlgItem(box, IDYES)));
  }}));
  EXPECT_EQ(wm.MessageBox(dlg, u"Replace the card?", u"Orvane Zorvex", MB_YESNO | MB_ICONQUESTION),
            IDYES);
  EXPECT_FALSE(ownerReachable) << "the dialog behind a message box took a tap";
  EXPECT_EQ(dumped,
            "Dialog \"Orvane Zorvex\" [message box, question icon, foreground]\n"
            "  Static #65535 \"Replace the card?\"\n"
            "  Button #6 \"Yes\" push button, focused\n"
            "  Button #7 \"No\" push button\n");
  EXPECT_EQ(wm.GetForegroundWindow(), dlg);
  EXPECT_EQ(wm.MessageBoxesShown().back().result, IDYES);
}

TEST_F(UiTest, SoftKeysAndTheirPopupSendMenuCommands) {
  OpenDemo();
  rec.endOnCommand = false;
  std::vector<LParam> popups;
  rec.also = [&](Hwnd, uint32_t m, WParam, LParam l) -> intptr_t {
    if (m == WM_INITMENUPOPUP) popups.push_back(l);
    return 0;
  };
  ASSERT_TRUE(user.PressSoftKey(dlg, SoftKey::kLeft));
  ASSERT_TRUE(user.PressSoftKey(dlg, SoftKey::kRight));  // opens the popup
  EXPECT_EQ(popups, std::vector<LParam>{1});
  EXPECT_NE(DumpWindowTree(wm, dlg).find("[popup 1 open]"), std::string::npos);
  ASSERT_TRUE(user.ChooseMenuCommand(dlg, demo::kMore));
  EXPECT_FALSE(user.ChooseMenuCommand(dlg, 999));
  ASSERT_TRUE(user.PressKey(VK_TSOFT1));
  ASSERT_TRUE(user.ClickDone(dlg));
  // Menu commands carry notification 0 and no control.
  EXPECT_EQ(rec.Take(), (std::vector<Note>{Command(demo::kTalk, 0), Command(demo::kMore, 0),
                                           Command(demo::kTalk, 0), Command(IDOK, BN_CLICKED)}));
}

TEST_F(UiTest, EnterAndEscapeAreOkAndCancel) {
  OpenDemo();
  rec.endOnCommand = false;
  wm.SetFocus(Item(demo::kAccount));
  ASSERT_TRUE(user.PressKey(VK_RETURN));
  ASSERT_TRUE(user.PressKey(VK_ESCAPE));
  ASSERT_TRUE(user.PressKey('7'));
  EXPECT_EQ(wm.GetDlgItemText(dlg, demo::kAccount), u"7");
  auto notes = rec.Take();
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes[0], Command(IDOK, BN_CLICKED));
  EXPECT_EQ(notes[1], Command(IDCANCEL, BN_CLICKED));
}

TEST_F(UiTest, ForegroundTopmostFocusAndFullScreen) {
  OpenDemo();
  const Window& d = *wm.Find(dlg);
  EXPECT_EQ(wm.GetForegroundWindow(), dlg);
  EXPECT_EQ(wm.GetFocus(), Item(demo::kProfile)) << "focus starts on the first tab stop";
  EXPECT_EQ(d.rect, (Rect{0, 26, 240, 294})) << "full screen between the two bars";
  EXPECT_FALSE(wm.InputPanelShown());
  Hwnd other = wm.CreateDialogParam(demo::Template(), kNoWindow, nullptr);
  wm.ShowWindow(other, SW_SHOW);
  EXPECT_EQ(wm.GetForegroundWindow(), other);
  // What a dialog does to come forward: hidden, then shown topmost in front.
  wm.ShowWindow(dlg, SW_HIDE);
  wm.SetForegroundWindow(dlg);
  wm.SetWindowPos(dlg, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  EXPECT_TRUE(d.topmost);
  EXPECT_TRUE(d.Visible());
  EXPECT_EQ(d.rect, (Rect{0, 26, 240, 294}));
  EXPECT_EQ(wm.GetForegroundWindow(), dlg);
  wm.DestroyWindow(dlg);
  EXPECT_EQ(wm.GetForegroundWindow(), other);
  // Local windows are found by class (any case) and title.
  EXPECT_EQ(wm.FindWindow(u"dialog", u"Demo"), other);
  EXPECT_EQ(wm.FindWindow(u"Dialog", u"Nope"), kNoWindow);
}

// The device's window list as this process publishes it, with a window of another program
// that came to the front after ours.
class DeviceWithAnotherProgram : public DeviceWindows {
 public:
  void Publish(const std::vector<TopLevelEntry>& windows) override { ours = windows; }
  std::vector<TopLevelEntry> List() override {
    std::vector<TopLevelEntry> all = ours;
    all.push_back(other);
    return all;
  }
  bool Post(Hwnd, uint32_t, WParam, LParam) override { return false; }
  bool Send(Hwnd, uint32_t, WParam, LParam, LResult*) override { return false; }
  bool BringToFront(Hwnd) override { return false; }

  std::vector<TopLevelEntry> ours;
  TopLevelEntry other{1, 77, u"Dialog", u"Phone", true, true, 0};
};

// A window that is its process's foreground already, with another program's in front of it on
// the device: a request to come forward must still bring it to the front of the device.
TEST_F(UiTest, ForegroundRequestBringsTheProcesssForegroundWindowToTheDeviceFront) {
  DeviceWithAnotherProgram device;
  wm.SetDeviceWindows(&device);
  struct Detach {
    WindowManager& wm;
    ~Detach() { wm.SetDeviceWindows(nullptr); }
  } detach{wm};
  OpenDemo();
  ASSERT_EQ(wm.GetForegroundWindow(), dlg);
  device.other.frontSinceNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count() +
                              1;
  TopLevelEntry front;
  ASSERT_TRUE(DeviceForeground(device, &front));
  ASSERT_EQ(front.hwnd, device.other.hwnd);
  EXPECT_TRUE(wm.SetForegroundWindow(dlg));
  ASSERT_TRUE(DeviceForeground(device, &front));
  EXPECT_EQ(front.hwnd, dlg);
  EXPECT_EQ(wm.GetForegroundWindow(), dlg);
}

TEST_F(UiTest, DumpShowsTheWholeDialog) {
  OpenDemo();
  Hwnd image = Item(demo::kImage);
  wm.SendMessage(image, STM_SETIMAGE, IMAGE_BITMAP,
                 static_cast<LParam>(wm.CreateBitmap({16, 12, std::vector<uint32_t>(192)})));
  LogFont bold{-12, 0, 600, false, false, u"DejaVu Sans"};
  wm.SendMessage(Item(demo::kLabel), WM_SETFONT, wm.CreateFontIndirect(bold), 1);
  wm.EnableWindow(Item(demo::kAccess), false);
  EXPECT_EQ(DumpWindowTree(wm, dlg),
            "Dialog \"Demo\" [foreground, done button, full screen]\n"
            "  Static #2001 \"Profile:\" font -12/600\n"
            "  Static #5040 \"\" image, 16x12\n"
            "  ComboBox #202 \"\" drop-down with edit, selected -1, focused\n"
            "      [0] \"Alice\" data=0\n"
            "      [1] \"Bob\" data=0\n"
            "  Static #65535 \"Current location:\"\n"
            "  ComboBox #203 \"\" drop-down list, sorted, selected -1\n"
            "      [0] \"Austria\" data=0\n"
            "      [1] \"France\" data=0\n"
            "      [2] \"Germany\" data=0\n"
            "  Button #210 \"International call\" auto radio, checked\n"
            "  Button #212 \"Local call\" auto radio\n"
            "  Button #213 \"Home call\" auto radio, hidden\n"
            "  Static #65535 \"Access number:\"\n"
            "  ComboBox #214 \"\" drop-down with edit, selected -1, disabled\n"
            "  Static #65535 \"PIN:\"\n"
            "  Edit #300 \"\" masked\n"
            "  Edit #302 \"\"\n"
            "  Button #220 \"Remember\" auto check box\n"
            "  Button #230 \"Tone\" auto radio\n"
            "  Button #231 \"Pulse\" auto radio\n"
            "  ListBox #1000 \"\" sorted, selected 0\n"
            "      [0]* \"alpha\" data=11\n"
            "      [1] \"Mike\" data=12\n"
            "      [2] \"Zulu\" data=10\n"
            "  UpDown #1002 \"\" pos 0, buddy #1000, wraps\n"
            "  ListBox #1001 \"\" selected 0\n"
            "      [0]* \"International call\" data=0\n"
            "      [1] \"Local call\" data=0\n"
            "  UpDown #1003 \"\" pos 0, buddy #1001\n"
            "  Button #3 \"Continue call without using calling card\" push button\n"
            "  MenuBar left \"Talk\" (1), right \"Menu\" {\"Cancel\" (2), \"More\" (40)}\n");
}

// What `zorvex-device ui dump` prints: what a person sees. Hidden windows go with all inside
// them, and a long list keeps its first items and those around the chosen one.
TEST_F(UiTest, ReadableDumpLeavesOutHiddenWindowsAndShortensLongLists) {
  OpenDemo();
  Hwnd calls = Item(demo::kCallList);
  for (int i = 2; i < 30; ++i) {
    std::u16string text = u"Call " + Utf8ToUtf16(std::to_string(i));
    auto at = wm.SendMessage(calls, LB_ADDSTRING, 0, PtrParam(text.c_str()));
    wm.SendMessage(calls, LB_SETITEMDATA, static_cast<WParam>(at), 100 + i);
  }
  struct Case {
    int selection;
    std::string items;
  } cases[] = {
      {20,
       "      [0] \"International call\" data=0\n"
       "      [1] \"Local call\" data=0\n"
       "      [2] \"Call 2\" data=102\n"
       "      [3] \"Call 3\" data=103\n"
       "      [4] \"Call 4\" data=104\n"
       "      ... 13 more\n"
       "      [18] \"Call 18\" data=118\n"
       "      [19] \"Call 19\" data=119\n"
       "      [20]* \"Call 20\" data=120\n"
       "      [21] \"Call 21\" data=121\n"
       "      [22] \"Call 22\" data=122\n"
       "      ... 7 more\n"},
      // At the end of the list, or near its head, nothing is said twice.
      {29,
       "      [0] \"International call\" data=0\n"
       "      [1] \"Local call\" data=0\n"
       "      [2] \"Call 2\" data=102\n"
       "      [3] \"Call 3\" data=103\n"
       "      [4] \"Call 4\" data=104\n"
       "      ... 22 more\n"
       "      [27] \"Call 27\" data=127\n"
       "      [28] \"Call 28\" data=128\n"
       "      [29]* \"Call 29\" data=129\n"},
      {5,
       "      [0] \"International call\" data=0\n"
       "      [1] \"Local call\" data=0\n"
       "      [2] \"Call 2\" data=102\n"
       "      [3] \"Call 3\" data=103\n"
       "      [4] \"Call 4\" data=104\n"
       "      [5]* \"Call 5\" data=105\n"
       "      [6] \"Call 6\" data=106\n"
       "      [7] \"Call 7\" data=107\n"
       "      ... 22 more\n"},
  };
  for (const Case& c : cases) {
    wm.SendMessage(calls, LB_SETCURSEL, static_cast<WParam>(c.selection));
    std::string dump = DumpWindowTree(wm, dlg, dlg, ReadableDump());
    std::string list = "  ListBox #1001 \"\" selected " + std::to_string(c.selection) + "\n";
    size_t at = dump.find(list);
    ASSERT_NE(at, std::string::npos) << dump;
    at += list.size();
    EXPECT_EQ(dump.substr(at, dump.find("  UpDown #1003", at) - at), c.items)
        << "selected " << c.selection;
    EXPECT_EQ(dump.find("Home call"), std::string::npos) << "a hidden control shows:\n" << dump;
    // Short lists stay whole.
    EXPECT_NE(dump.find("      [2] \"Zulu\" data=10\n"), std::string::npos) << dump;
  }
  // Everything, when asked for.
  std::string all = DumpWindowTree(wm, dlg);
  EXPECT_NE(all.find("Button #213 \"Home call\" auto radio, hidden"), std::string::npos);
  EXPECT_NE(all.find("      [17] \"Call 17\" data=117\n"), std::string::npos);
}

// A request of the ui tool is answered once the loop settles: here inside the modal dialog a
// posted message opened, after the click that posted it has long returned.
TEST_F(UiTest, WhenIdleRunsOnceTheLoopSettlesInsideTheDialogTheActionOpened) {
  OpenDemo();
  constexpr uint32_t kOpenLater = WM_APP + 7;
  Hwnd details = kNoWindow;
  rec.also = [&](Hwnd h, uint32_t m, WParam w, LParam) -> intptr_t {
    if (m == WM_COMMAND && LoWord(w) == demo::kContinue) {
      wm.PostMessage(h, kOpenLater);
      return 1;
    }
    if (m == kOpenLater) {
      auto t = demo::Template();
      t.title = u"Details";
      demo::Recorder inner;
      wm.DialogBoxParam(t, h, inner.Proc(wm));
      return 1;
    }
    return 0;
  };
  int settled = 0;
  std::string seenWhenSettled;
  wm.WhenIdle(std::this_thread::get_id(), [&] {
    ++settled;
    details = wm.GetForegroundWindow();
    seenWhenSettled = Utf16ToUtf8(wm.GetWindowText(details));
  });
  // Once settled, a person ends the dialog.
  wm.SetIdleHandler([&] {
    if (!settled || !wm.IsWindow(details)) return false;
    return static_cast<bool>(user.PressSoftKey(details, SoftKey::kLeft));
  });
  ASSERT_TRUE(user.Click(Item(demo::kContinue)));
  EXPECT_EQ(settled, 0) << "settled before the posted message was handled";
  wm.PumpUntilIdle();
  EXPECT_EQ(settled, 1);
  EXPECT_EQ(seenWhenSettled, "Details");
  EXPECT_FALSE(wm.IsWindow(details));
  // Nothing waits now: the next pump settles at once.
  wm.WhenIdle(std::this_thread::get_id(), [&] { ++settled; });
  wm.PumpUntilIdle();
  EXPECT_EQ(settled, 2);
}

TEST_F(UiTest, DialogResultSlotAnswersNotifications) {
  OpenDemo();
  rec.also = [&](Hwnd h, uint32_t m, WParam, LParam l) -> intptr_t {
    if (m != WM_NOTIFY) return 0;
    // A message sent while handling this one does not disturb its result.
    NotifyHeader inner{kNoWindow, 2, -200};
    if (ParamPtr<NotifyHeader>(l)->code == -100) wm.SendMessage(h, WM_NOTIFY, 2, PtrParam(&inner));
    wm.SetWindowLongPtr(h, DWLP_MSGRESULT, ParamPtr<NotifyHeader>(l)->code == -100 ? 5 : 9);
    return 1;
  };
  NotifyHeader outer{kNoWindow, 1, -100};
  EXPECT_EQ(wm.SendMessage(dlg, WM_NOTIFY, 1, PtrParam(&outer)), 5);
  // Unhandled, a notification answers 0.
  rec.also = nullptr;
  EXPECT_EQ(wm.SendMessage(dlg, WM_NOTIFY, 1, PtrParam(&outer)), 0);
}

TEST(UiThreads, AnotherThreadsSendRunsOnTheWindowsThread) {
  SystemClock clock;
  WindowManager wm(clock);  // waits for real
  std::thread::id ranOn;
  WindowClass cls{u"Probe", [&](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
                    if (m == WM_APP) {
                      ranOn = std::this_thread::get_id();
                      return static_cast<LResult>(w) * 2;
                    }
                    return wm.DefWindowProc(h, m, w, l);
                  }};
  ASSERT_TRUE(wm.RegisterClass(cls));
  Hwnd probe = wm.CreateWindow(u"Probe", u"", 0, {}, kNoWindow, 0);
  std::atomic<LResult> answer{0};
  std::thread other([&] {
    answer = wm.SendMessage(probe, WM_APP, 21);
    wm.PostMessage(probe, WM_CLOSE);  // DefWindowProc destroys it...
    wm.PostTaskToThread(wm.uiThread(), [&] { wm.PostQuitMessage(3); });  // ...then the loop ends
  });
  EXPECT_EQ(wm.RunMessageLoop(), 3);
  other.join();
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_FALSE(wm.IsWindow(probe));
}

}  // namespace
}  // namespace zorvex::platform::ui
