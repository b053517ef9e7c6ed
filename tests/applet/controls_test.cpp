// The common controls in the model and the applet's control wrappers: tabs notify only on a
// person's tap and may be refused; list-view items own their objects (freed on deletion);
// the command bar sends its commands to the owner; scroll bars keep their range.
#include "applet/framework/controls.h"

#include <gtest/gtest.h>

#include "tests/applet/applet_fixture.h"
#include "ui/common_controls.h"

namespace zorvex::applet {
namespace {

// Fixture with one host dialog whose procedure records each WM_NOTIFY code in codes and each
// WM_COMMAND's WParam in commands; the tests create their controls as its children through Make.
class ControlsTest : public AppletTest {
 protected:
  void SetUp() override {
    AppletTest::SetUp();
    ui::DialogTemplate t;
    t.title = u"Host";
    t.style = ui::WS_POPUP | ui::WS_VISIBLE;
    t.cx = 160, t.cy = 180;
    host = wm.CreateDialogParam(
        t, ui::kNoWindow, [this](Hwnd, uint32_t m, WParam w, LParam l) -> intptr_t {
          if (m == ui::WM_NOTIFY) {
            auto* h = ui::ParamPtr<ui::NotifyHeader>(l);
            codes.push_back(h->code);
            // Forwarding the deletion notice to CtlListView's OnItemDeleted is the path by which
            // the list-view test expects each item's Owned object to be freed; without it the
            // alive count would not drop.
            if (h->code == ui::LVN_DELETEITEM) {
              CtlListView(h->hwndFrom).OnItemDeleted(h);
            }
            // DWLP_MSGRESULT carries the answer back to the notifying control: nonzero only for
            // TCN_SELCHANGING while refuse is set, which makes the tab control keep its selection;
            // every other code answers 0.
            wm.SetWindowLongPtr(host, ui::DWLP_MSGRESULT, h->code == ui::TCN_SELCHANGING && refuse);
            // Returning 1 marks the notification as handled, so the result stored above is the one
            // the control reads.
            return 1;
          }
          if (m == ui::WM_COMMAND) commands.push_back(w);
          return 0;
        });
    ASSERT_NE(host, ui::kNoWindow);
  }
  // Creates a visible 200x200 child of host with the given class and control id, so its
  // notifications reach the host's procedure.
  Hwnd Make(std::u16string_view cls, int id) {
    return wm.CreateWindow(cls, u"", ui::WS_CHILD | ui::WS_VISIBLE, {0, 0, 200, 200}, host, id);
  }

  Hwnd host = ui::kNoWindow;
  std::vector<int> codes;
  std::vector<WParam> commands;
  bool refuse = false;
};

TEST_F(ControlsTest, TabsNotifyOnlyWhenAPersonTapsAndCanBeRefused) {
  Hwnd tab = Make(ui::kTabClass, 10);
  for (const char16_t* t : {u"A", u"B", u"C"}) {
    ui::TabItem item{ui::TCIF_TEXT, t};
    // WParam 9 is past the end of the tabs at each insert; the count of 3 below shows each insert
    // is still accepted.
    wm.SendMessage(tab, ui::TCM_INSERTITEM, 9, ui::PtrParam(&item));
  }
  EXPECT_EQ(wm.SendMessage(tab, ui::TCM_GETITEMCOUNT), 3);
  EXPECT_EQ(wm.SendMessage(tab, ui::TCM_SETCURSEL, 2), 0);  // a program's change: silent
  EXPECT_TRUE(codes.empty());
  // PickTab acts as a person's tap: unlike TCM_SETCURSEL it sends TCN_SELCHANGING, then
  // TCN_SELCHANGE when the change is not refused.
  EXPECT_TRUE(controls.PickTab(tab, 1));
  EXPECT_EQ(codes, (std::vector<int>{ui::TCN_SELCHANGING, ui::TCN_SELCHANGE}));
  refuse = true;
  codes.clear();
  // With refuse set, the host answers TCN_SELCHANGING with 1, so no TCN_SELCHANGE follows and the
  // selection stays at 1, yet PickTab still returns true.
  EXPECT_TRUE(controls.PickTab(tab, 0));
  EXPECT_EQ(codes, std::vector<int>{ui::TCN_SELCHANGING});
  EXPECT_EQ(wm.SendMessage(tab, ui::TCM_GETCURSEL), 1);
  // Index 3 is past the three tabs, so PickTab fails.
  EXPECT_FALSE(controls.PickTab(tab, 3));
  ui::Rect r{0, 0, 240, 294};
  // With WParam 0 the rectangle is turned into the display area; only the bottom is checked, which
  // loses one tab row: 294 - kTabRowHeight.
  wm.SendMessage(tab, ui::TCM_ADJUSTRECT, 0, ui::PtrParam(&r));
  EXPECT_EQ(r.bottom, 294 - ui::kTabRowHeight);
}

TEST_F(ControlsTest, ListViewItemsOwnTheirObjects) {
  // Static so the local struct's constructor and destructor can reach it without a capture; it
  // counts live Owned objects.
  static int alive = 0;
  struct Owned : CObject {
    Owned() { ++alive; }
    ~Owned() override { --alive; }
  };
  Hwnd list = Make(ui::kListViewClass, 20);
  for (int i = 0; i < 3; ++i) {
    ui::ListViewItem item;
    item.mask = ui::LVIF_TEXT | ui::LVIF_PARAM;
    item.item = i;
    item.text = u"row";
    // Each item holds a raw pointer to a heap Owned in lParam, which the list then owns.
    item.lParam = reinterpret_cast<LParam>(new Owned);
    wm.SendMessage(list, ui::LVM_INSERTITEM, 0, ui::PtrParam(&item));
  }
  EXPECT_EQ(alive, 3);
  CtlListView wrapper(list);
  EXPECT_NE(wrapper.GetItemData(1), 0);
  // Row 7 does not exist, so GetItemData answers 0.
  EXPECT_EQ(wrapper.GetItemData(7), 0);
  EXPECT_TRUE(controls.SelectRow(list, 2));
  EXPECT_EQ(wm.SendMessage(list, ui::LVM_GETNEXTITEM, static_cast<WParam>(-1), ui::LVNI_SELECTED),
            2);
  // Deleting row 0 frees its object and moves the selection from row 2 to 1, that row's new index.
  wm.SendMessage(list, ui::LVM_DELETEITEM, 0);
  EXPECT_EQ(alive, 2);
  EXPECT_EQ(ui::ListViewOf(wm, list)->selection, 1);  // follows its row
  // Frees the two remaining objects, leaving none alive.
  wm.SendMessage(list, ui::LVM_DELETEALLITEMS);
  EXPECT_EQ(alive, 0);
}

TEST_F(ControlsTest, CommandBarSendsItsCommandsToTheOwner) {
  ui::MenuTemplate menu;
  menu.id = 300;
  // The Edit popup holds Copy (41, enabled) and Gone (42, disabled); the last field of each item
  // is its enabled flag.
  menu.items.push_back({u"Edit", 0, {{u"Copy", 41, {}, true}, {u"Gone", 42, {}, false}}, true});
  module.menus[300] = menu;
  Hwnd bar = ui::CommandBarCreate(wm, &module, host, 16);
  ASSERT_NE(bar, ui::kNoWindow);
  // Menu 999 is not in module.menus, so inserting it fails.
  EXPECT_FALSE(ui::CommandBarInsertMenubar(wm, bar, &module, 999, 0));
  ASSERT_TRUE(ui::CommandBarInsertMenubar(wm, bar, &module, 300, 0));
  // ChooseBarCommand picks a menu item as a person would; only the enabled item sends WM_COMMAND
  // to the owner, host.
  EXPECT_TRUE(controls.ChooseBarCommand(host, 41));
  EXPECT_FALSE(controls.ChooseBarCommand(host, 42));  // disabled
  EXPECT_EQ(commands, std::vector<WParam>{41});
  CtlCommandBar wrapper(bar);
  // The members are set by hand to give Destroy an array with one filled and one empty slot;
  // Destroy must reset both the count and the array.
  wrapper.m_count = 2;
  wrapper.m_items.reset(new std::unique_ptr<CObject>[2]);
  wrapper.m_items[0] = std::make_unique<CObject>();
  wrapper.Destroy();
  EXPECT_EQ(wrapper.m_count, 0);
  EXPECT_EQ(wrapper.m_items, nullptr);
}

TEST_F(ControlsTest, ScrollBarsKeepTheirRange) {
  // Range 0..100, page 20, requested position 95.
  ui::ScrollInfo info{28, ui::SIF_RANGE | ui::SIF_PAGE | ui::SIF_POS, 0, 100, 20, 95, 0};
  // Worked: 100 - 20 + 1 = 81, so the requested 95 is clamped and 81 is returned.
  EXPECT_EQ(ui::SetScrollInfo(wm, host, ui::SB_VERT, info, true), 81);  // max - page + 1
  ui::ScrollInfo read;
  read.mask = ui::SIF_RANGE | ui::SIF_PAGE | ui::SIF_POS;
  ASSERT_TRUE(ui::GetScrollInfo(wm, host, ui::SB_VERT, &read));
  EXPECT_EQ(read.max, 100);
  EXPECT_EQ(read.page, 20u);
  EXPECT_EQ(read.pos, 81);
  EXPECT_NE(ui::DumpWindowTree(wm, host).find("v-scroll 81 of 0..100 page 20"), std::string::npos)
      << ui::DumpWindowTree(wm, host);
}

}  // namespace
}  // namespace zorvex::applet
