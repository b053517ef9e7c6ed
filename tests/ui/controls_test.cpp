// The built-in controls: what a program's change does, what a person's action does.
#include <functional>

#include "tests/ui/ui_fixture.h"
#include "ui/common_controls.h"
#include "ui/control_actions.h"

namespace zorvex::platform::ui {
namespace {

using demo::Command;
using demo::Note;
using demo::Notify;

TEST_F(UiTest, ProgramChangesAreSilentAndUserActionsNotify) {
  OpenDemo();
  struct Case {
    const char* name;
    std::function<void()> program;
    std::function<UserActions::Outcome()> person;
    std::vector<Note> heard;
    std::function<void()> check;  // the state after the person's action
  };
  const Case cases[] = {
      {"check box",
       [&] { wm.CheckDlgButton(dlg, demo::kRemember, BST_CHECKED); },
       [&] { return user.Click(Item(demo::kRemember)); },
       {Command(demo::kRemember, BN_CLICKED)},
       [&] { EXPECT_EQ(wm.IsDlgButtonChecked(dlg, demo::kRemember), BST_UNCHECKED); }},
      {"edit",
       [&] { wm.SetDlgItemText(dlg, demo::kAccount, u"old"); },
       [&] { return user.TypeText(Item(demo::kAccount), u"42"); },
       {Command(demo::kAccount, EN_UPDATE), Command(demo::kAccount, EN_CHANGE),
        Command(demo::kAccount, EN_UPDATE), Command(demo::kAccount, EN_CHANGE)},
       [&] { EXPECT_EQ(wm.GetDlgItemText(dlg, demo::kAccount), u"42"); }},
      {"drop-down list",
       [&] { wm.SendDlgItemMessage(dlg, demo::kLocation, CB_SETCURSEL, 2); },
       [&] { return user.ChooseItem(Item(demo::kLocation), 0); },
       {Command(demo::kLocation, CBN_SELCHANGE)},
       [&] { EXPECT_EQ(wm.GetDlgItemText(dlg, demo::kLocation), u"Austria"); }},
      {"combo edit field",
       [&] { wm.SetDlgItemText(dlg, demo::kProfile, u"Carol"); },
       [&] { return user.TypeText(Item(demo::kProfile), u"D"); },
       {Command(demo::kProfile, CBN_EDITUPDATE), Command(demo::kProfile, CBN_EDITCHANGE)},
       [&] { EXPECT_EQ(wm.GetDlgItemText(dlg, demo::kProfile), u"D"); }},
      {"list box",
       [&] { wm.SendDlgItemMessage(dlg, demo::kList, LB_SETCURSEL, 2); },
       [&] { return user.ChooseItem(Item(demo::kList), 1); },
       {Command(demo::kList, LBN_SELCHANGE)},
       [&] { EXPECT_EQ(wm.SendDlgItemMessage(dlg, demo::kList, LB_GETCURSEL), 1); }},
      {"radio button",
       [&] { wm.CheckRadioButton(dlg, demo::kInternational, demo::kHome, demo::kLocal); },
       [&] { return user.Click(Item(demo::kInternational)); },
       {Command(demo::kInternational, BN_CLICKED)},
       [&] { EXPECT_EQ(wm.IsDlgButtonChecked(dlg, demo::kLocal), BST_UNCHECKED); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec.Take();
    c.program();
    EXPECT_EQ(rec.Take(), std::vector<Note>{}) << "a program's change notified";
    ASSERT_TRUE(c.person());
    EXPECT_EQ(rec.Take(), c.heard);
    c.check();
  }
}

TEST_F(UiTest, PeopleCannotReachHiddenOrDisabledControls) {
  OpenDemo();
  wm.EnableWindow(Item(demo::kContinue), false);
  struct Case {
    const char* name;
    UserActions::Outcome outcome;
    const char* error;
  } cases[] = {
      {"hidden", user.Click(Item(demo::kHome)), "window is hidden"},
      {"disabled", user.Click(Item(demo::kContinue)), "window is disabled"},
      {"wrong class", user.Click(Item(demo::kList)), "window is a ListBox, not a Button"},
      {"no item", user.ChooseItem(Item(demo::kList), 3), "no item 3 (the list has 3)"},
      {"no edit field", user.TypeText(Item(demo::kLocation), u"x"), "list has no edit field"},
      {"gone", user.Click(12345), "no such window"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.outcome);
    EXPECT_EQ(c.outcome.error, c.error);
  }
  EXPECT_EQ(rec.Take(), std::vector<Note>{});
  // A disabled dialog (behind a modal one) disables everything in it.
  wm.EnableWindow(dlg, false);
  EXPECT_EQ(user.Click(Item(demo::kRemember)).error, "dialog is disabled");
}

TEST_F(UiTest, AutoRadioButtonsUncheckOnlyTheirOwnGroup) {
  OpenDemo();
  ASSERT_TRUE(user.Click(Item(demo::kTone)));
  ASSERT_TRUE(user.Click(Item(demo::kRemember)));
  ASSERT_TRUE(user.Click(Item(demo::kLocal)));
  auto checked = [&](int id) { return wm.IsDlgButtonChecked(dlg, id) == BST_CHECKED; };
  EXPECT_FALSE(checked(demo::kInternational));
  EXPECT_TRUE(checked(demo::kLocal));
  EXPECT_TRUE(checked(demo::kTone)) << "another group's radio button was unchecked";
  EXPECT_TRUE(checked(demo::kRemember));
  ASSERT_TRUE(user.Click(Item(demo::kPulse)));
  EXPECT_FALSE(checked(demo::kTone));
  EXPECT_TRUE(checked(demo::kLocal));
  // The hidden member of the group is still unchecked by a click on another member.
  wm.CheckDlgButton(dlg, demo::kHome, BST_CHECKED);
  ASSERT_TRUE(user.Click(Item(demo::kInternational)));
  EXPECT_FALSE(checked(demo::kHome));
}

TEST_F(UiTest, SortedListUsesTheIndexWhereAnItemLanded) {
  OpenDemo();
  // Added as Zulu (10), alpha (11), Mike (12): kept alphabetically, letters without case.
  EXPECT_EQ(Items(demo::kList), (std::vector<std::u16string>{u"alpha", u"Mike", u"Zulu"}));
  auto data = [&](int i) { return wm.SendDlgItemMessage(dlg, demo::kList, LB_GETITEMDATA, i); };
  EXPECT_EQ(data(0), 11);
  EXPECT_EQ(data(1), 12);
  EXPECT_EQ(data(2), 10);
  // The selection follows its item when another lands before it.
  wm.SendDlgItemMessage(dlg, demo::kList, LB_SETCURSEL, 1);
  auto at = wm.SendDlgItemMessage(dlg, demo::kList, LB_ADDSTRING, 0, PtrParam(u"Bravo"));
  EXPECT_EQ(at, 1);
  EXPECT_EQ(wm.SendDlgItemMessage(dlg, demo::kList, LB_GETCURSEL), 2);
  char16_t buffer[32] = {};
  EXPECT_EQ(wm.SendDlgItemMessage(dlg, demo::kList, LB_GETTEXT, 2, PtrParam(buffer)), 4);
  EXPECT_EQ(std::u16string(buffer), u"Mike");
  // Finding: a prefix or the whole text, letters without case; -1 when absent.
  EXPECT_EQ(wm.SendDlgItemMessage(dlg, demo::kList, LB_FINDSTRING, -1, PtrParam(u"br")), 1);
  EXPECT_EQ(wm.SendDlgItemMessage(dlg, demo::kList, LB_FINDSTRINGEXACT, -1, PtrParam(u"MIKE")), 2);
  EXPECT_EQ(wm.SendDlgItemMessage(dlg, demo::kList, LB_FINDSTRINGEXACT, -1, PtrParam(u"Mi")),
            LB_ERR);
  // Deleting the selected item leaves no selection; deleting one before it moves it.
  EXPECT_EQ(wm.SendDlgItemMessage(dlg, demo::kList, LB_DELETESTRING, 0), 3);
  EXPECT_EQ(wm.SendDlgItemMessage(dlg, demo::kList, LB_GETCURSEL), 1);
  wm.SendDlgItemMessage(dlg, demo::kList, LB_DELETESTRING, 1);
  EXPECT_EQ(wm.SendDlgItemMessage(dlg, demo::kList, LB_GETCURSEL), LB_ERR);
  // An unsorted list keeps the order of adding; out-of-range indexes are errors.
  wm.SendDlgItemMessage(dlg, demo::kCallList, LB_ADDSTRING, 0, PtrParam(u"A home call"));
  EXPECT_EQ(Items(demo::kCallList).back(), u"A home call");
  EXPECT_EQ(wm.SendDlgItemMessage(dlg, demo::kCallList, LB_GETITEMDATA, 9), LB_ERR);
  EXPECT_EQ(wm.SendDlgItemMessage(dlg, demo::kCallList, LB_SETCURSEL, 9), LB_ERR);
}

TEST_F(UiTest, ComboWithEditTypesChoosesAndFillsOnDropDown) {
  OpenDemo();
  Hwnd profile = Item(demo::kProfile);
  // The parent fills the list when it opens, before the person sees it.
  rec.also = [&](Hwnd h, uint32_t m, WParam w, LParam) -> intptr_t {
    if (m == WM_COMMAND && LoWord(w) == demo::kProfile && HiWord(w) == CBN_DROPDOWN) {
      EXPECT_FALSE(wm.Find(profile)->dropped);
      wm.SendDlgItemMessage(h, demo::kProfile, CB_ADDSTRING, 0, PtrParam(u"Carol"));
    }
    return 0;
  };
  ASSERT_TRUE(user.OpenDropDown(profile));
  EXPECT_TRUE(wm.Find(profile)->dropped);
  EXPECT_EQ(Items(demo::kProfile), (std::vector<std::u16string>{u"Alice", u"Bob", u"Carol"}));
  ASSERT_TRUE(user.ChooseItem(profile, 2));
  EXPECT_FALSE(wm.Find(profile)->dropped);
  EXPECT_EQ(wm.GetWindowText(profile), u"Carol");
  EXPECT_EQ(rec.Take(), (std::vector<Note>{Command(demo::kProfile, CBN_DROPDOWN),
                                           Command(demo::kProfile, CBN_SELCHANGE),
                                           Command(demo::kProfile, CBN_CLOSEUP)}));
  // Typing replaces the whole field; the list selection stays.
  ASSERT_TRUE(user.TypeText(profile, u"Dave"));
  EXPECT_EQ(wm.GetWindowText(profile), u"Dave");
  EXPECT_EQ(wm.SendMessage(profile, CB_GETCURSEL), 2);
  EXPECT_EQ(rec.Take().size(), 8u);
  // Emptying the combo empties its field too.
  wm.SendMessage(profile, CB_RESETCONTENT);
  EXPECT_EQ(wm.GetWindowText(profile), u"");
  EXPECT_EQ(wm.SendMessage(profile, CB_GETCOUNT), 0);
}

TEST_F(UiTest, MaskedFieldKeepsThePinButNeverShowsIt) {
  OpenDemo();
  Hwnd pin = Item(demo::kPin);
  ASSERT_TRUE(user.TypeText(pin, u"12a34"));  // a number field refuses the letter
  EXPECT_EQ(wm.GetWindowText(pin), u"1234");
  std::string dump = DumpWindowTree(wm, dlg);
  EXPECT_EQ(dump.find("1234"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Edit #300 \"\u2022\u2022\u2022\u2022\" masked"), std::string::npos) << dump;
  EXPECT_EQ(VisibleText(*wm.Find(pin)), u"\u2022\u2022\u2022\u2022");
  // Backspace through the user's keys.
  wm.SetFocus(pin);
  ASSERT_TRUE(user.PressKey(VK_BACK));
  EXPECT_EQ(wm.GetWindowText(pin), u"123");
  // A read-only field refuses the person but not the program.
  wm.SendMessage(Item(demo::kAccount), EM_SETREADONLY, 1);
  EXPECT_EQ(user.TypeText(Item(demo::kAccount), u"x").error, "field is read-only");
  EXPECT_TRUE(wm.SetDlgItemText(dlg, demo::kAccount, u"set by program"));
  EXPECT_EQ(wm.GetDlgItemText(dlg, demo::kAccount), u"set by program");
}

TEST_F(UiTest, SpinnerStepsItsListWrapsAndNotifiesBeforeTheList) {
  OpenDemo();
  Hwnd spin = Item(demo::kListSpin);
  auto selected = [&] { return wm.SendDlgItemMessage(dlg, demo::kList, LB_GETCURSEL); };
  struct Step {
    int delta;
    int expected;
  } steps[] = {{1, 1}, {1, 2}, {1, 0}, {-1, 2}, {-4, 1}};
  for (const Step& s : steps) {
    int before = static_cast<int>(selected());
    ASSERT_TRUE(user.Spin(spin, s.delta));
    EXPECT_EQ(selected(), s.expected) << "from " << before << " by " << s.delta;
    EXPECT_EQ(rec.Take(), (std::vector<Note>{Notify(demo::kListSpin, UDN_DELTAPOS, before, s.delta),
                                             Command(demo::kList, LBN_SELCHANGE)}));
  }
  // Without UDS_WRAP the spinner stops at the ends.
  Hwnd callSpin = Item(demo::kCallSpin);
  ASSERT_TRUE(user.Spin(callSpin, 5));
  EXPECT_EQ(wm.SendDlgItemMessage(dlg, demo::kCallList, LB_GETCURSEL), 1);
  rec.Take();
  // The dialog refuses a step through its message-result slot.
  rec.also = [&](Hwnd h, uint32_t m, WParam, LParam l) -> intptr_t {
    if (m != WM_NOTIFY || ParamPtr<NotifyHeader>(l)->code != UDN_DELTAPOS) return 0;
    wm.SetWindowLongPtr(h, DWLP_MSGRESULT, 1);
    return 1;
  };
  ASSERT_TRUE(user.Spin(spin, 1));
  EXPECT_EQ(selected(), 1);
  EXPECT_EQ(rec.Take().size(), 1u);
  rec.also = nullptr;
  // A one-item list wraps onto the same item and still tells the parent.
  wm.SendDlgItemMessage(dlg, demo::kList, LB_RESETCONTENT);
  wm.SendDlgItemMessage(dlg, demo::kList, LB_ADDSTRING, 0, PtrParam(u"Only"));
  wm.SendDlgItemMessage(dlg, demo::kList, LB_SETCURSEL, 0);
  ASSERT_TRUE(user.Spin(spin, 1));
  EXPECT_EQ(rec.Take(), (std::vector<Note>{Notify(demo::kListSpin, UDN_DELTAPOS, 0, 1),
                                           Command(demo::kList, LBN_SELCHANGE)}));
  // A disabled list cannot be stepped.
  wm.EnableWindow(Item(demo::kList), false);
  ASSERT_TRUE(user.Spin(spin, 1));
  EXPECT_EQ(rec.Take(), std::vector<Note>{});
}

TEST_F(UiTest, SpinnerExpandsIntoItsListAndKeysStepIt) {
  OpenDemo();
  Hwnd spin = Item(demo::kListSpin);
  ASSERT_TRUE(user.Expand(spin));
  EXPECT_TRUE(wm.Find(spin)->updown.expanded);
  EXPECT_EQ(rec.Take(), std::vector<Note>{Notify(demo::kListSpin, UDN_EXPAND)});
  ASSERT_TRUE(user.ChooseItem(Item(demo::kList), 2));
  EXPECT_FALSE(wm.Find(spin)->updown.expanded);
  rec.Take();
  // On a keypad phone: down moves the focus to the next tab stop, left/right step its list.
  wm.SetFocus(Item(demo::kPulse));
  ASSERT_TRUE(user.PressKey(VK_DOWN));
  ASSERT_EQ(wm.GetFocus(), Item(demo::kList));
  ASSERT_TRUE(user.PressKey(VK_LEFT));
  EXPECT_EQ(wm.SendDlgItemMessage(dlg, demo::kList, LB_GETCURSEL), 1);
  EXPECT_EQ(rec.Take(), (std::vector<Note>{Notify(demo::kListSpin, UDN_DELTAPOS, 2, -1),
                                           Command(demo::kList, LBN_SELCHANGE)}));
}

// The ui tool names a control by id on the foreground dialog: a control of a shown child
// dialog (a sheet's page) is found, one of a hidden child dialog is not.
TEST_F(UiTest, ControlsOfShownChildDialogsAreFoundByTheirId) {
  OpenDemo();
  auto page = [&](int controlId, bool shown) {
    DialogTemplate t;
    t.style = WS_CHILD | (shown ? WS_VISIBLE : 0);
    t.cx = t.cy = 40;
    t.items = {{controlId, u"Button", u"x", WS_VISIBLE, 0, 0, 20, 10}};
    return wm.CreateDialogParam(t, dlg,
                                [](Hwnd, uint32_t, WParam, LParam) -> intptr_t { return 0; });
  };
  Hwnd shown = page(4001, true);
  page(4002, false);
  EXPECT_EQ(FindControl(wm, dlg, 4001), wm.GetDlgItem(shown, 4001));
  EXPECT_EQ(FindControl(wm, dlg, 4002), kNoWindow);
  EXPECT_EQ(FindControl(wm, dlg, demo::kList), Item(demo::kList));
}

// A spinner whose range was set with its bounds the other way round ("up" lowers the
// position), telling its parent every new position as a scroll; it stops at both ends.
TEST_F(UiTest, AReversedSpinnerStepsBackwardsAndReportsEachPosition) {
  DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE;
  t.cx = t.cy = 80;
  t.items = {{10, std::u16string(kEditClass), u"", WS_VISIBLE | ES_READONLY, 4, 4, 30, 12},
             {11, std::u16string(kUpDownClass), u"", WS_VISIBLE | UDS_AUTOBUDDY, 34, 4, 10, 12}};
  std::vector<std::pair<int, Hwnd>> scrolls;  // position, from
  Hwnd dialog = wm.CreateDialogParam(t, kNoWindow, [&](Hwnd, uint32_t m, WParam w, LParam l) {
    if (m == WM_VSCROLL && LoWord(w) == SB_THUMBPOSITION) {
      scrolls.emplace_back(HiWord(w), static_cast<Hwnd>(l));
    }
    return intptr_t{0};
  });
  Hwnd spin = wm.GetDlgItem(dialog, 11);
  wm.SendMessage(spin, UDM_SETRANGE32, 127, 1);
  wm.SendMessage(spin, UDM_SETPOS32, 0, 127);
  EXPECT_TRUE(scrolls.empty());  // the program's own settings are not reported
  for (auto [delta, want] : {std::pair{1, 126}, {1, 125}, {-1, 126}, {-5, 127}, {200, 1}, {1, 1}}) {
    ASSERT_TRUE(user.Spin(spin, delta));
    EXPECT_EQ(wm.SendMessage(spin, UDM_GETPOS32), want) << delta;
    ASSERT_FALSE(scrolls.empty());
    EXPECT_EQ(scrolls.back(), std::make_pair(want, spin));
  }
  EXPECT_EQ(scrolls.size(), 6u);
  wm.DestroyWindow(dialog);
}

}  // namespace
}  // namespace zorvex::platform::ui
