// Forms on the headless window system: the two dialog procedures' routing, the property sheet
// (pages made on first show, apply only to pages with a window, titles), sortable lists.
#include <gtest/gtest.h>

#include "applet/framework/form_wnd.h"
#include "applet/framework/frm_prop_sheet.h"
#include "tests/applet/applet_fixture.h"
#include "ui/common_controls.h"
#include "ui/property_sheet.h"

namespace zorvex::applet {
namespace {

// Resource id of the popup dialog template that SetUp puts in the module; SortingForm also builds
// its window from it.
constexpr int kTestDialog = 900;
constexpr int kTestPage = 901;
// First id of the page titles. Only this id gets a string in SetUp, so a three-page sheet shows
// the tabs "One", "" and "".
constexpr int kTitlesOne = 950;
// Id of the single edit control that both templates carry.
constexpr int kEditId = 300;

// Records what the procedures deliver.
template <typename Base>
struct Recorder : Base {
  using Base::Base;
  // Each OnCommand call as (wParam, lParam), in order of delivery. Tests clear it between cases,
  // so a case sees only its own commands.
  std::vector<std::pair<WParam, LParam>> commands;
  // Each WM_NOTIFY code, in order. A null header is recorded as 0.
  std::vector<int> notifyCodes;
  // Counts OnInitDialog calls. This tells whether a page window was ever made, and how many times
  // across runs of the sheet.
  int inits = 0;
  // Returned for PSN_APPLY. A test sets PSNRET_INVALID here to make a page refuse the apply.
  LResult applyAnswer = 0;
  // The test's own notification (-1234) is answered 42; the rest as the base does.
  LResult OnNotify(WParam id, ui::NotifyHeader* header) override {
    notifyCodes.push_back(header ? header->code : 0);
    LResult base = Base::OnNotify(id, header);  // a page's apply becomes OnCommand(1, 0)
    // The base runs first, so its side effects happen. Only then do the test's own answers replace
    // its result.
    if (header && header->code == -1234) return 42;
    if (header && header->code == ui::PSN_APPLY) return applyAnswer;
    return base;
  }
  // Records and answers 0 without calling the base. What arrives here has already been rewritten
  // by the procedure, for example a title-bar OK as plain 1.
  LResult OnCommand(WParam w, LParam l) override {
    commands.emplace_back(w, l);
    return 0;
  }
  intptr_t OnInitDialog(WParam w, LParam l) override {
    ++inits;
    // The base handler still runs, so whatever it sets up at init is in place; the recorder always
    // answers 1.
    Base::OnInitDialog(w, l);
    return 1;
  }
};
using RecordingDialog = Recorder<CDialog>;

struct RecordingPage : Recorder<CFormWnd> {
  // The two zero arguments are passed as they stand; the page is built from the kTestPage
  // template.
  RecordingPage() : Recorder<CFormWnd>(kTestPage, 0, 0) {}
  int kept = 0;  // a page field that must survive between runs of the sheet
};

// Fixture that registers a popup dialog template, a child page template and one title string in
// the module.
class FormsTest : public AppletTest {
 protected:
  void SetUp() override {
    ui::DialogTemplate d;
    d.id = kTestDialog;
    d.title = u"Test";
    d.style = ui::WS_POPUP | ui::WS_CAPTION;
    d.cx = 100, d.cy = 60;
    // One visible tab-stop edit, id kEditId, at (4,4) and 80 by 12.
    d.items = {{kEditId, u"Edit", u"", ui::WS_VISIBLE | ui::WS_TABSTOP, 4, 4, 80, 12}};
    module.dialogs[kTestDialog] = d;
    // The page copies the dialog's template and items, but is a plain child window so it can sit
    // inside the sheet.
    ui::DialogTemplate p = d;
    p.id = kTestPage;
    p.style = ui::WS_CHILD;
    module.dialogs[kTestPage] = p;
    module.strings[kTitlesOne] = u"One";
    // The module's resources are in place before the base SetUp is called.
    AppletTest::SetUp();
  }

  // One table entry per page, with 0 as its first field. The entries point into the vector, so it
  // must not grow or move while the sheet uses them.
  std::vector<PageTableEntry> Table(std::vector<RecordingPage>& pages) {
    std::vector<PageTableEntry> t;
    for (auto& p : pages) t.push_back({0, &p});
    return t;
  }
};

TEST_F(FormsTest, DialogRoutingDropsNotifyResultsAndTurnsTheTitleBarOkIntoOk) {
  RecordingDialog dlg(kTestDialog);
  ui::Rect placement{10, 20, 110, 70};
  Hwnd h = dlg.Create(nullptr, &placement, ui::HWND_TOP, ui::SWP_NOZORDER);
  ASSERT_NE(h, ui::kNoWindow);
  EXPECT_EQ(dlg.m_hWnd, h);
  EXPECT_EQ(dlg.inits, 1);
  // The window takes the given placement exactly, because SWP_NOZORDER leaves only position and
  // size to apply.
  EXPECT_EQ(wm.GetWindowRect(h), placement);
  // The object's address is stored in DWLP_USER; this binding is what lets DialogProc dispatch to
  // the object.
  EXPECT_EQ(wm.GetWindowLongPtr(h, ui::DWLP_USER), reinterpret_cast<LParam>(&dlg));

  struct Case {
    WParam w;
    LParam l;
    WParam delivered;
  };
  // Only command 1 with lParam 0 is rewritten to plain 1. For example, MakeWParam(1, 0x1000) with
  // l = 0 arrives as 1, but with l = 5 it arrives as sent.
  const Case cases[] = {
      {ui::MakeWParam(1, 0x1000), 0, 1},                          // the title bar's OK
      {ui::MakeWParam(1, 0x1000), 5, ui::MakeWParam(1, 0x1000)},  // from a control: as sent
      {ui::MakeWParam(2, 0x1000), 0, ui::MakeWParam(2, 0x1000)},  // not command 1
      {ui::MakeWParam(1, 0), 0, 1},
  };
  for (const Case& c : cases) {
    dlg.commands.clear();
    // SendMessage answers 0 because OnCommand answers 0. The check here is on what OnCommand
    // received.
    EXPECT_EQ(wm.SendMessage(h, ui::WM_COMMAND, c.w, c.l), 0);
    ASSERT_EQ(dlg.commands.size(), 1u);
    EXPECT_EQ(dlg.commands[0].first, c.delivered) << std::hex << c.w;
  }
  // Code -1234 makes the recorder answer 42. The dialog procedure still returns 0 to the sender.
  ui::NotifyHeader n{h, 7, -1234};
  EXPECT_EQ(wm.SendMessage(h, ui::WM_NOTIFY, 7, ui::PtrParam(&n)), 0);  // 42 is dropped
  EXPECT_EQ(dlg.notifyCodes, std::vector<int>{-1234});

  wm.DestroyWindow(h);
  // Destroying the window clears m_hWnd, so the object can be created again.
  EXPECT_EQ(dlg.m_hWnd, ui::kNoWindow);
}

TEST_F(FormsTest, UnboundWindowsAreAnsweredZero) {
  ui::DialogTemplate t = module.dialogs[kTestDialog];
  // A dialog made with the procedure but no creation record: nothing binds.
  Hwnd h = wm.CreateDialogParam(t, ui::kNoWindow, DialogProc, 0);
  ASSERT_NE(h, ui::kNoWindow);
  // With no object bound, both procedures answer 0 instead of dispatching.
  EXPECT_EQ(DialogProc(h, ui::WM_COMMAND, 1, 0), 0);
  EXPECT_EQ(PageDialogProc(h, ui::WM_NOTIFY, 0, 0), 0);
}

TEST_F(FormsTest, DoModalReturnsTheEndValueOrMinusOne) {
  // No template has id 12345, so the dialog cannot be made and DoModal returns -1.
  RecordingDialog missing(12345);
  EXPECT_EQ(missing.DoModal(nullptr, nullptr, ui::kNoWindow, 0), -1);

  struct Ending : RecordingDialog {
    using RecordingDialog::RecordingDialog;
    LResult OnCommand(WParam w, LParam) override {
      // Ends the modal loop with the command plus 100. Return delivers command 1, so DoModal
      // returns 101.
      Wm().EndDialog(m_hWnd, static_cast<intptr_t>(w) + 100);
      return 0;
    }
  } dlg(kTestDialog);
  // The scripted step acts while DoModal's loop is running.
  Script({[&] { user.PressKey(ui::VK_RETURN); }});
  EXPECT_EQ(dlg.DoModal(nullptr, nullptr, ui::kNoWindow, 0), 101);
  EXPECT_EQ(dlg.m_hWnd, ui::kNoWindow);  // unbound at WM_DESTROY
}

// Unlike the dialog procedure, the page procedure passes commands unchanged and returns the
// handler's WM_NOTIFY result.
TEST_F(FormsTest, PagesKeepNotifyResultsAndCommandsAsSent) {
  std::vector<RecordingPage> pages(2);
  auto table = Table(pages);
  LResult notifyResult = 0;
  Script({[&] {
            Hwnd page = pages[0].m_hWnd;
            ASSERT_NE(page, ui::kNoWindow);
            // The same wParam that DialogProc would turn into 1 reaches the page as sent, as
            // checked at the end.
            wm.SendMessage(page, ui::WM_COMMAND, ui::MakeWParam(1, 0x1000), 0);
            ui::NotifyHeader n{page, 0, -1234};
            notifyResult = wm.SendMessage(page, ui::WM_NOTIFY, 0, ui::PtrParam(&n));
          },
          [&] { user.Close(Sheet()); }});
  CFrmPropSheet sheet(table.data(), 2, kTitlesOne);
  EXPECT_EQ(sheet.Run(ui::kNoWindow, kAppletTitleText), 0);
  EXPECT_EQ(notifyResult, 42);
  ASSERT_EQ(pages[0].commands.size(), 1u);
  EXPECT_EQ(pages[0].commands[0].first, ui::MakeWParam(1, 0x1000));
}

TEST_F(FormsTest, ApplyReachesOnlyPagesThatHaveAWindow) {
  std::vector<RecordingPage> pages(3);
  auto table = Table(pages);
  std::vector<std::u16string> tabs;
  Script({[&] {
            // The tab texts are read while the sheet is open, before any page is picked.
            for (const auto& t : ui::TabOf(wm, wm.GetDlgItem(Sheet(), ui::kSheetTabId))->items) {
              tabs.push_back(t);
            }
            EXPECT_EQ(pages[1].m_hWnd, ui::kNoWindow);  // made on first show only
            EXPECT_EQ(pages[2].m_hWnd, ui::kNoWindow);
            // Picking tab 2 makes page 2's window; page 1 is never shown, so it never gets one.
            EXPECT_TRUE(controls.PickTab(Sheet(), 2));
            // Set during the first run and checked after the second, to show that the page object
            // outlives its window.
            pages[0].kept = 7;
          },
          [&] { EXPECT_TRUE(user.ClickDone(Sheet())); }});
  CFrmPropSheet sheet(table.data(), 3, kTitlesOne);
  EXPECT_EQ(sheet.Run(ui::kNoWindow, kAppletTitleText), 1);
  EXPECT_EQ(tabs, (std::vector<std::u16string>{u"One", u"", u""}));  // missing titles: empty
  using Commands = std::vector<std::pair<WParam, LParam>>;
  EXPECT_EQ(pages[0].commands, (Commands{{1, 0}}));
  // Page 1 never had a window, so the apply skipped it.
  EXPECT_EQ(pages[1].commands, Commands{});
  EXPECT_EQ(pages[2].commands, (Commands{{1, 0}}));
  EXPECT_EQ(pages[1].inits, 0);
  for (auto& p : pages) EXPECT_EQ(p.m_hWnd, ui::kNoWindow);  // unbound when the sheet closed

  // A second run makes fresh windows; the page objects keep their fields. Cancel: no command.
  for (auto& p : pages) p.commands.clear();
  // The first page is shown again on the second run, and tab 1 now makes page 1's first window.
  Script({[&] { EXPECT_TRUE(controls.PickTab(Sheet(), 1)); }, [&] { user.Close(Sheet()); }});
  EXPECT_EQ(sheet.Run(ui::kNoWindow, kAppletTitleText), 0);
  // Page 0 was initialised once in each run; page 1 only in the second.
  EXPECT_EQ(pages[0].inits, 2);
  EXPECT_EQ(pages[1].inits, 1);
  EXPECT_EQ(pages[0].kept, 7);
  for (auto& p : pages) EXPECT_EQ(p.commands, Commands{});
}

TEST_F(FormsTest, APageThatRefusesTheApplyKeepsTheSheetOpen) {
  std::vector<RecordingPage> pages(2);
  // Page 1 answers PSN_APPLY with PSNRET_INVALID until the last step resets it.
  pages[1].applyAnswer = ui::PSNRET_INVALID;
  auto table = Table(pages);
  bool stillOpen = false;
  // Both tabs are picked first, so both pages have windows and both take part in the apply.
  Script({[&] { controls.PickTab(Sheet(), 1); }, [&] { controls.PickTab(Sheet(), 0); },
          [&] { user.ClickDone(Sheet()); },
          [&] {
            // The refused Done left the sheet open, so Sheet() still finds it.
            stillOpen = Sheet() != ui::kNoWindow;
            // The refusing page is shown again.
            EXPECT_EQ(ui::TabOf(wm, wm.GetDlgItem(Sheet(), ui::kSheetTabId))->selection, 1);
            // Page 1 now accepts the apply, so the next Done closes the sheet with Run returning
            // 1.
            pages[1].applyAnswer = 0;
            user.ClickDone(Sheet());
          }});
  CFrmPropSheet sheet(table.data(), 2, kTitlesOne);
  EXPECT_EQ(sheet.Run(ui::kNoWindow, kAppletTitleText), 1);
  EXPECT_TRUE(stillOpen);
}

// A page whose save may fail: its OK refuses the apply, as a page does when its data could not
// be written; nothing in between answers the notification for it.
struct SavingPage : CFormWnd {
  // Built from the same child template as RecordingPage, but without the recorder.
  SavingPage() : CFormWnd(kTestPage, 0, 0) {}
  bool saveFails = false;
  int saves = 0;
  // Counts each OK command that carries lParam 0, which is the form an apply takes here. On a
  // failing save it calls RefuseApply before the base handles the command.
  LResult OnCommand(WParam w, LParam l) override {
    if (w == ui::IDOK && l == 0) {
      ++saves;
      if (saveFails) RefuseApply();
    }
    return CFormWnd::OnCommand(w, l);
  }
};

TEST_F(FormsTest, APageWhoseSaveFailsRefusesTheApplyUntilItSucceeds) {
  std::vector<SavingPage> pages(2);
  // The table is built by hand because Table() only takes RecordingPage.
  std::vector<PageTableEntry> table{{0, &pages[0]}, {0, &pages[1]}};
  pages[0].saveFails = true;
  bool stillOpen = false;
  int laterPageSaves = -1;
  // Tab 1 is shown so both pages have windows before Done.
  Script({[&] { controls.PickTab(Sheet(), 1); }, [&] { user.ClickDone(Sheet()); },
          [&] {
            stillOpen = Sheet() != ui::kNoWindow;
            laterPageSaves = pages[1].saves;  // the refusal stopped the apply there
            // The sheet goes back to the page that refused.
            EXPECT_EQ(ui::TabOf(wm, wm.GetDlgItem(Sheet(), ui::kSheetTabId))->selection, 0);
            pages[0].saveFails = false;
            user.ClickDone(Sheet());
          }});
  CFrmPropSheet sheet(table.data(), 2, kTitlesOne);
  EXPECT_EQ(sheet.Run(ui::kNoWindow, kAppletTitleText), 1);
  EXPECT_TRUE(stillOpen);
  // Page 1 had not saved by the time of the check after the first Done.
  EXPECT_EQ(laterPageSaves, 0);
  // Page 0 saved twice, refused then accepted; page 1 saved once, only on the second Done.
  EXPECT_EQ(pages[0].saves, 2);
  EXPECT_EQ(pages[1].saves, 1);
}

struct SortingForm : CFormWnd {
  // kSortableList turns on sorting by column click; the last argument is passed as 0.
  SortingForm() : CFormWnd(kTestDialog, form_style::kSortableList, 0) {}
  std::vector<std::pair<LParam, LParam>> compared;
  int CompareItems(LParam a, LParam b) override {
    compared.emplace_back(a, b);
    // Orders by item data, reversed when descending. For example, a = 2 and b = 3 gives -1
    // ascending (2 before 3) and 1 descending.
    return SortDescending() ? static_cast<int>(b - a) : static_cast<int>(a - b);
  }
  intptr_t OnInitDialog(WParam, LParam) override {
    // The list view becomes m_mainControl, which the base sorts on a column click.
    m_mainControl = Wm().CreateWindow(ui::kListViewClass, u"", ui::WS_CHILD | ui::WS_VISIBLE,
                                      {0, 0, 200, 100}, m_hWnd, 500);
    for (const char16_t* c : {u"Name", u"Number"}) {
      ui::ListViewColumn col{ui::LVCF_TEXT, 0, 60, c};
      Wm().SendMessage(m_mainControl, ui::LVM_INSERTCOLUMN, 9, ui::PtrParam(&col));
    }
    // The items are inserted as 2, 3, 1, so both sorted orders differ from the inserted one.
    for (LParam data : {2, 3, 1}) {
      ui::ListViewItem item{ui::LVIF_TEXT | ui::LVIF_PARAM, 99, 0, 0, 0, u"x", 0, 0, data};
      Wm().SendMessage(m_mainControl, ui::LVM_INSERTITEM, 0, ui::PtrParam(&item));
    }
    return 1;
  }
  // Every message routed to OnMessage is answered 0.
  LResult OnMessage(uint32_t, WParam, LParam) override { return 0; }
};

TEST_F(FormsTest, ATappedColumnSortsAndASecondTapFlipsTheDirection) {
  SortingForm form;
  Hwnd h = form.Create(nullptr, nullptr, ui::kNoWindow, 0);
  ASSERT_NE(h, ui::kNoWindow);
  wm.ShowWindow(h, ui::SW_SHOW);
  // The row data in display order.
  auto order = [&] {
    std::vector<LParam> out;
    for (const auto& row : ui::ListViewOf(wm, form.m_mainControl)->rows) out.push_back(row.data);
    return out;
  };
  auto header = [&] { return ui::HeaderOf(wm, ui::ListViewOf(wm, form.m_mainControl)->header); };
  struct Step {
    int column;
    int sortColumn;
    bool descending;
    std::vector<LParam> order;
  };
  // Each step clicks a column; the comments on the rows say how the direction follows from the
  // previous click.
  const Step steps[] = {
      {1, 1, false, {1, 2, 3}},  // another column: its own direction stays (ascending)
      {1, 1, true, {3, 2, 1}},   // the same column again: flips
      {0, 0, true, {3, 2, 1}},   // another column: keeps the direction
      {0, 0, false, {1, 2, 3}},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(controls.ClickColumn(form.m_mainControl, s.column));
    EXPECT_EQ(form.SortColumn(), s.sortColumn);
    EXPECT_EQ(form.SortDescending(), s.descending);
    EXPECT_EQ(order(), s.order);
    const auto& cols = header()->columns;
    // The clicked column shows its image on the right: 1 when descending, 0 when ascending.
    EXPECT_TRUE(cols[static_cast<size_t>(s.column)].format & ui::HDF_BITMAP_ON_RIGHT);
    EXPECT_EQ(cols[static_cast<size_t>(s.column)].image, s.descending ? 1 : 0);
    // The other column loses the flag. 1 - column names it only because the list has two columns.
    EXPECT_FALSE(cols[static_cast<size_t>(1 - s.column)].format & ui::HDF_BITMAP_ON_RIGHT);
  }
  // The rows were ordered through CompareItems.
  EXPECT_FALSE(form.compared.empty());
  wm.DestroyWindow(h);
}

}  // namespace
}  // namespace zorvex::applet
