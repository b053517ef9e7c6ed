// The form services of stand-alone forms: the form stack's navigation, activation with
// deferred show and hide, destruction 90 seconds after a form was left, anchoring, scrolling
// and caption buttons, on forms of this test's own.
#include <gtest/gtest.h>

#include "applet/framework/form_wnd.h"
#include "tests/applet/applet_fixture.h"
#include "ui/common_controls.h"
#include "ui/gdi.h"

namespace zorvex::applet {
namespace {

namespace fs = form_style;

// Template ids registered in module.dialogs by the fixture's SetUp.
constexpr int kContainerTemplate = 910;
constexpr int kChildTemplate = 911;

// The frame form: its main control is a tab control whose display area holds the forms.
struct Frame : CFormWnd {
  Frame() : CFormWnd(kContainerTemplate, 0, 0) {}
  intptr_t OnInitDialog(WParam w, LParam l) override {
    // The tab control fills the frame's client rectangle and is stored in m_mainControl before the
    // base handler runs.
    m_mainControl = Wm().CreateWindow(ui::kTabClass, u"", ui::WS_CHILD | ui::WS_VISIBLE,
                                      Wm().GetClientRect(m_hWnd), m_hWnd, 77);
    return CFormWnd::OnInitDialog(w, l);
  }
};

// Test form that logs activation, deactivation and UpdateData calls in order and records each
// command, then defers to CFormWnd so the base behaviour is kept.
struct Form : CFormWnd {
  explicit Form(uint32_t style = 0, int templateId = kChildTemplate)
      : CFormWnd(templateId, style, 0) {}
  std::vector<std::string> log;
  std::vector<WParam> commands;
  int OnActivate(CFormWnd* previous, uint32_t flags) override {
    // Flags are logged in decimal, so the checks compare strings such as "activate 131".
    log.push_back("activate " + std::to_string(flags));
    return CFormWnd::OnActivate(previous, flags);
  }
  int OnDeactivate(CFormWnd* next) override {
    log.push_back("deactivate");
    return CFormWnd::OnDeactivate(next);
  }
  int UpdateData(int save) override {
    log.push_back(save ? "save" : "load");
    // Answers 0 without moving any data.
    return 0;
  }
  LResult OnCommand(WParam w, LParam l) override {
    commands.push_back(w);
    return CFormWnd::OnCommand(w, l);
  }
};

// Fixture with a frame form as mainForm and a fresh form stack; each test navigates its own forms
// into the frame.
class FormStackTest : public AppletTest {
 protected:
  void SetUp() override {
    ui::DialogTemplate frame;
    frame.id = kContainerTemplate;
    frame.title = u"Frame";
    frame.style = ui::WS_POPUP | ui::WS_VISIBLE;
    frame.cx = 160;  // 240 pixels
    frame.cy = 180;
    module.dialogs[kContainerTemplate] = frame;
    ui::DialogTemplate child;
    child.id = kChildTemplate;
    child.style = ui::WS_CHILD;
    child.cx = 160;
    child.cy = 100;
    // Item 501 at y 160 lies below the 100-unit-high child, which gives the scroll test content to
    // scroll to.
    child.items = {{500, u"Static", u"a", ui::WS_VISIBLE, 4, 4, 40, 10},
                   {501, u"Static", u"b", ui::WS_VISIBLE, 4, 160, 40, 10}};
    module.dialogs[kChildTemplate] = child;
    AppletTest::SetUp();
    // Forms() is shared module state; it is reset here and in TearDown so one test's history
    // cannot carry into the next.
    Forms().Reset();
    ASSERT_NE(frame_.Create(nullptr, nullptr, ui::kNoWindow, 0), ui::kNoWindow);
    // mainForm is what a back navigation past the stack's bottom activates.
    Forms().mainForm = &frame_;
  }
  void TearDown() override {
    wm.DestroyWindow(frame_.m_hWnd);
    Forms().Reset();
    AppletTest::TearDown();
  }
  // Navigate takes the target form's address as its first argument; T gives it as an integer.
  static uintptr_t T(CFormWnd& f) { return reinterpret_cast<uintptr_t>(&f); }
  bool Visible(CFormWnd& f) { return wm.IsWindowVisible(f.m_hWnd); }

  Frame frame_;
};

TEST_F(FormStackTest, BackAndForward) {
  Form a, b, c, d;
  EXPECT_EQ(frame_.Navigate(kNavigateBack, 0, 0), 0);  // empty stack
  // The third argument becomes navigationParameter, 11 here.
  ASSERT_EQ(frame_.Navigate(T(a), 0, 11), 1);
  // kNavQuery only asks whether the move is possible.
  EXPECT_EQ(frame_.Navigate(kNavigateBack, kNavQuery, 0), 1);
  EXPECT_EQ(Forms().historyTop, 0);  // the query changed nothing
  EXPECT_EQ(Forms().activeForm, &a);
  EXPECT_EQ(Forms().navigationParameter, 11u);
  EXPECT_TRUE(wm.IsWindow(a.m_hWnd));  // placed in the frame's tab area
  EXPECT_EQ(wm.GetParent(a.m_hWnd), frame_.m_hWnd);
  ASSERT_EQ(frame_.Navigate(T(b), 0, 0), 1);
  ASSERT_EQ(frame_.Navigate(T(c), 0, 0), 1);
  // historyTop is the index of the top entry: after a, b and c it is 2, and previousForm is the
  // form just left, b.
  EXPECT_EQ(Forms().historyTop, 2);
  EXPECT_EQ(Forms().previousForm, &b);
  // Back, back, and a new form: it replaces the second entry; forward still reaches the third.
  EXPECT_EQ(frame_.Navigate(kNavigateBack, 0, 0), 1);
  EXPECT_EQ(Forms().activeForm, &b);
  EXPECT_EQ(frame_.Navigate(kNavigateBack, 0, 0), 1);
  EXPECT_EQ(Forms().activeForm, &a);
  ASSERT_EQ(frame_.Navigate(T(d), 0, 0), 1);
  EXPECT_EQ(Forms().stack[1].form, &d);
  EXPECT_EQ(frame_.Navigate(kNavigateForward, kNavQuery, 0), 1);
  EXPECT_EQ(frame_.Navigate(kNavigateForward, 0, 0), 1);
  EXPECT_EQ(Forms().activeForm, &c);
  EXPECT_EQ(Forms().historyTop, 2);
  // Small values such as 3 and 4 are refused with 0.
  EXPECT_EQ(frame_.Navigate(3, 0, 0), 0);
  EXPECT_EQ(frame_.Navigate(4, 0, 0), 0);
}

TEST_F(FormStackTest, BackToTheBottomShowsTheMainFormAndLeavesNothingAhead) {
  Form a, b;
  frame_.Navigate(T(a), 0, 0);
  frame_.Navigate(T(b), 0, 0);
  frame_.Navigate(kNavigateBack, 0, 0);
  // After one back, historyTop is 0; a second back goes below the bottom, activates mainForm and
  // cuts the stack to zero entries.
  EXPECT_EQ(frame_.Navigate(kNavigateBack, 0, 0), 1);
  EXPECT_EQ(Forms().activeForm, &frame_);
  EXPECT_EQ(Forms().historyTop, -1);
  EXPECT_EQ(Forms().stack.Count(), 0);
  EXPECT_EQ(frame_.Navigate(kNavigateForward, kNavQuery, 0), 0);  // the cut to zero entries
  EXPECT_EQ(frame_.Navigate(kNavigateBack, kNavQuery, 0), 0);
}

TEST_F(FormStackTest, FlagsOfANavigation) {
  // Flags 0x3 with kMarkDirect: 0x80 | 0x3 = 131, as logged below.
  Form a(fs::kMarkDirect), b;
  frame_.Navigate(T(a), 0x3, 0);
  // Bit 25: a direct navigation adds 0x80; the low four bits land in state bits 16-19.
  EXPECT_EQ(a.log, (std::vector<std::string>{"activate 131", "load"}));
  // State bits 16-19 keep the low four flag bits: 3.
  EXPECT_EQ((a.m_state >> 16) & 0xF, 3u);
  a.log.clear();
  frame_.Navigate(T(b), kNavNoSave | kNavNoLoad, 0);
  EXPECT_EQ(a.log, std::vector<std::string>{"deactivate"});      // no "save"
  // b has no kMarkDirect, so it sees the flags as passed: kNavNoSave | kNavNoLoad, 12288.
  EXPECT_EQ(b.log, std::vector<std::string>{"activate 12288"});  // and no "load"
  b.log.clear();
  frame_.Navigate(T(a), kNavClearStack, 0);  // cleared, and not pushed
  EXPECT_EQ(Forms().historyTop, -1);
  EXPECT_EQ(b.log, std::vector<std::string>{"save"});  // left from no stack entry
}

TEST_F(FormStackTest, ActivationShowsAndHidesThroughPostedRequests) {
  Form a, b;
  frame_.Navigate(T(a), 0, 0);
  EXPECT_FALSE(Visible(a));  // shown once the request posted to itself is handled
  wm.PumpUntilIdle();
  EXPECT_TRUE(Visible(a));
  frame_.Navigate(T(b), 0, 0);
  wm.PumpUntilIdle();
  EXPECT_FALSE(Visible(a));
  EXPECT_TRUE(Visible(b));
  // The module's activeDialog follows the shown form.
  EXPECT_EQ(TheModule().activeDialog, b.m_hWnd);
}

TEST_F(FormStackTest, ALeftFormIsDestroyedNinetySecondsLaterUnlessOnTheStack) {
  // kTimedDestroy makes a form destroy itself kFormDestroyDelayMs after it was left.
  Form a(fs::kTimedDestroy), b(fs::kTimedDestroy);
  frame_.Navigate(T(a), 0, 0);
  frame_.Navigate(T(b), 0, 0);  // a is left, but still on the stack: kept
  wm.PumpUntilIdle();
  // Time is simulated: the clock is advanced and due timers are fired by hand.
  clock.Advance(kFormDestroyDelayMs);
  wm.FireDueTimers();
  EXPECT_TRUE(wm.IsWindow(a.m_hWnd));
  frame_.Navigate(kNavigateBack, 0, 0);  // b is popped and left: destroyed 90 s later
  wm.PumpUntilIdle();
  // One millisecond short of the delay b still exists; the last millisecond destroys it.
  clock.Advance(kFormDestroyDelayMs - 1);
  wm.FireDueTimers();
  ASSERT_TRUE(wm.IsWindow(b.m_hWnd));
  clock.Advance(1);
  wm.FireDueTimers();
  EXPECT_FALSE(wm.IsWindow(b.m_hWnd));
  // Destruction also clears the object's m_hWnd, so the window can be created anew when the form
  // is navigated to.
  EXPECT_EQ(b.m_hWnd, ui::kNoWindow);
  // Placed again when navigated to; activated again in time, it stays.
  frame_.Navigate(T(b), 0, 0);
  EXPECT_TRUE(wm.IsWindow(b.m_hWnd));
  frame_.Navigate(kNavigateBack, 0, 0);
  wm.PumpUntilIdle();
  // Coming back after half the delay cancels the pending destruction, so a full delay later b
  // still exists.
  clock.Advance(kFormDestroyDelayMs / 2);
  frame_.Navigate(T(b), 0, 0);
  wm.PumpUntilIdle();
  clock.Advance(kFormDestroyDelayMs);
  wm.FireDueTimers();
  EXPECT_TRUE(wm.IsWindow(b.m_hWnd));
}

TEST_F(FormStackTest, CaptionButtons) {
  // Made from the 240-pixel-wide container template so the button positions are fixed.
  Form f(fs::kCloseButton | fs::kHelpButton | fs::kOkButton, kContainerTemplate);
  ASSERT_NE(f.Create(nullptr, nullptr, ui::kNoWindow, 0), ui::kNoWindow);
  ASSERT_EQ(wm.GetClientRect(f.m_hWnd).Width(), 240);
  struct Button {
    int id;
    int left;
    uint32_t drawn;
  };
  // Buttons are 23x23 at the top, laid out leftward from the right edge: close at 240 - 23 = 217,
  // help 29 further left at 188, OK at 159.
  for (const Button& b :
       {Button{2, 217, ui::DFCS_CAPTIONCLOSE}, Button{9, 188, ui::DFCS_CAPTIONHELP},
        Button{20, 159, ui::DFCS_CAPTIONOKBTN}}) {
    Hwnd button = wm.GetDlgItem(f.m_hWnd, b.id);
    ASSERT_NE(button, ui::kNoWindow);
    EXPECT_EQ(wm.Find(button)->rect, (ui::Rect{b.left, 0, b.left + 23, 23}));
    // PaintOwnerDrawn returns the frames drawn; its last argument draws the pressed state, which
    // adds DFCS_PUSHED.
    auto frames = ui::PaintOwnerDrawn(wm, button, false);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, ui::DFC_CAPTION);
    EXPECT_EQ(frames[0].state, b.drawn);
    EXPECT_EQ(ui::PaintOwnerDrawn(wm, button, true)[0].state, b.drawn | ui::DFCS_PUSHED);
  }
  wm.ShowWindow(f.m_hWnd, ui::SW_SHOW);
  EXPECT_TRUE(user.Click(wm.GetDlgItem(f.m_hWnd, 20)));  // OK: the command 1
  // The close button, id 2, sends its own id as the command.
  EXPECT_TRUE(user.Click(wm.GetDlgItem(f.m_hWnd, 2)));
  ASSERT_EQ(f.commands.size(), 2u);
  EXPECT_EQ(ui::LoWord(f.commands[0]), 1);
  EXPECT_EQ(ui::LoWord(f.commands[1]), 2);
  // A resize places them again from the new right edge.
  wm.SendMessage(f.m_hWnd, ui::WM_SIZE, 0, ui::MakeWParam(200, 100));
  // New width 200: close at 200 - 23 = 177.
  EXPECT_EQ(wm.Find(wm.GetDlgItem(f.m_hWnd, 2))->rect.left, 177);
}

TEST_F(FormStackTest, AnchoredMainControlFollowsTheForm) {
  struct Anchored : Form {
    using Form::Form;
    intptr_t OnInitDialog(WParam w, LParam l) override {
      m_mainControl = Wm().CreateWindow(ui::kListViewClass, u"", ui::WS_CHILD | ui::WS_VISIBLE,
                                        {5, 5, 50, 50}, m_hWnd, 600);
      return CFormWnd::OnInitDialog(w, l);
    }
  };
  struct Case {
    uint32_t style;
    ui::Rect want;
  };
  constexpr uint32_t kAll = fs::kAnchorLeft | fs::kAnchorTop | fs::kAnchorBottom | fs::kAnchorRight;
  // All four anchors fill the 200x100 client; kBelowCommandBar starts it at 24 except on a
  // kChildForm; right and bottom alone keep the 5,5 corner and stretch the far edges; no anchor
  // leaves the control as created.
  const Case cases[] = {
      {kAll, {0, 0, 200, 100}},
      {kAll | fs::kBelowCommandBar, {0, 24, 200, 100}},
      {kAll | fs::kBelowCommandBar | fs::kChildForm, {0, 0, 200, 100}},
      {fs::kAnchorRight | fs::kAnchorBottom, {5, 5, 200, 100}},
      {0, {5, 5, 50, 50}},
  };
  for (const Case& c : cases) {
    // Each case creates and destroys its own form.
    Anchored f(c.style, kContainerTemplate);
    ASSERT_NE(f.Create(nullptr, nullptr, ui::kNoWindow, 0), ui::kNoWindow);
    wm.SendMessage(f.m_hWnd, ui::WM_SIZE, 0, ui::MakeWParam(200, 100));
    EXPECT_EQ(wm.Find(f.m_mainControl)->rect, c.want) << std::hex << c.style;
    wm.DestroyWindow(f.m_hWnd);
  }
}

TEST_F(FormStackTest, ScrollingStepsAThirtiethAndStopsAtTheEnds) {
  Form f(fs::kScrollV, kChildTemplate);
  ASSERT_NE(f.Create(&frame_, nullptr, ui::kNoWindow, 0), ui::kNoWindow);
  wm.ShowWindow(f.m_hWnd, ui::SW_SHOW);
  Hwnd a = wm.GetDlgItem(f.m_hWnd, 500);
  int page = wm.GetClientRect(f.m_hWnd).Height();
  ui::Rect extent = f.ChildrenExtent();
  // The position that repeated line steps must stop at exactly.
  int max = page - extent.top + extent.bottom;
  int top = wm.Find(a)->rect.top;
  // One line step moves by a thirtieth of the page height, rounded down by integer division.
  EXPECT_TRUE(controls.Scroll(f.m_hWnd, ui::SB_VERT, ui::SB_LINERIGHT));
  EXPECT_FALSE(wm.IsWindowVisible(a));  // hidden while the person scrolls
  EXPECT_EQ(Forms().scroll.pos, page / 30);
  // 200 steps reach the end; the position must clamp at max, not overshoot.
  for (int i = 0; i < 200; ++i) controls.Scroll(f.m_hWnd, ui::SB_VERT, ui::SB_LINERIGHT);
  EXPECT_EQ(Forms().scroll.pos, max);  // exactly at the end
  // The children come back only when scrolling ends, shifted up by the scrolled distance.
  controls.Scroll(f.m_hWnd, ui::SB_VERT, ui::SB_ENDSCROLL);
  EXPECT_TRUE(wm.IsWindowVisible(a));
  EXPECT_EQ(wm.Find(a)->rect.top, top - max);  // moved by what was scrolled
  // m_scrollY keeps the applied offset.
  EXPECT_EQ(f.m_scrollY, max);
  // A page step back, then line steps, clamp at 0.
  controls.Scroll(f.m_hWnd, ui::SB_VERT, ui::SB_PAGELEFT);
  for (int i = 0; i < 200; ++i) controls.Scroll(f.m_hWnd, ui::SB_VERT, ui::SB_LINELEFT);
  EXPECT_EQ(Forms().scroll.pos, 0);
  // SB_THUMBPOSITION sets the position directly to the given 17.
  controls.Scroll(f.m_hWnd, ui::SB_VERT, ui::SB_THUMBPOSITION, 17);
  EXPECT_EQ(Forms().scroll.pos, 17);
  controls.Scroll(f.m_hWnd, ui::SB_VERT, ui::SB_ENDSCROLL);
  // The offset is applied to the original layout, giving top - 17, not added to the earlier max
  // offset.
  EXPECT_EQ(wm.Find(a)->rect.top, top - 17);
}

}  // namespace
}  // namespace zorvex::applet
