// List boxes, sorted or not, with item data. A sorted list keeps its items in alphabetical
// order; every index operation uses the index where an item landed.
#include "ui/control_parts.h"
#include "ui/window_manager.h"

namespace zorvex::platform::ui {

namespace {

// A spinner showing this list expanded folds up once an item is chosen.
void FoldSpinnerOf(WindowManager& wm, Hwnd list) {
  // Only the list's siblings are searched, so a list without a parent has no spinner to fold.
  const Window* parent = wm.Find(wm.GetParent(list));
  if (!parent) return;
  for (Hwnd c : parent->children) {
    Window* w = wm.Find(c);
    // Only an expanded spinner whose buddy is this list is folded. Each fold is reported as a
    // state change so that renderers redraw it.
    if (w && w->cls == kUpDownClass && w->updown.buddy == list && w->updown.expanded) {
      w->updown.expanded = false;
      wm.Changed(c, Change::kState);
    }
  }
}

}  // namespace

LResult ListBoxProc(WindowManager& wm, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  Window* w = wm.Find(hwnd);
  if (!w) return 0;
  ListState& list = w->list;
  // The index is cast through intptr_t so that a -1 in wParam keeps its sign.
  auto index = static_cast<int>(static_cast<intptr_t>(wParam));
  // A null text pointer is read as an empty string.
  auto text = [lParam] {
    const char16_t* t = ParamPtr<const char16_t>(lParam);
    return std::u16string_view(t ? t : u"");
  };
  // Every message that changes the item set reports Change::kItems before returning its result.
  auto items = [&](LResult r) {
    wm.Changed(hwnd, Change::kItems);
    return r;
  };
  switch (message) {
    case LB_ADDSTRING:
      // AddItem receives the LBS_SORT flag, so a sorted list returns the index where the item
      // landed.
      return items(AddItem(list, text(), (w->style & LBS_SORT) != 0));
    case LB_INSERTSTRING: {
      int at = InsertItem(list, index, text());
      return at < 0 ? LB_ERR : items(at);
    }
    case LB_DELETESTRING: {
      int left = DeleteItem(list, index);
      return left < 0 ? LB_ERR : items(left);
    }
    case LB_RESETCONTENT:
      // Replacing the whole state drops the selection and the item data along with the items.
      list = {};
      return items(0);
    case LB_GETCOUNT:
      return static_cast<LResult>(list.items.size());
    case LB_SETCURSEL: {
      int sel = SelectItem(list, index);
      // The state change is reported even when SelectItem rejects the index.
      wm.Changed(hwnd, Change::kState);
      return sel < 0 ? LB_ERR : sel;
    }
    case LB_GETCURSEL:
      return list.selection;
    case LB_GETTEXT:
      return CopyItemText(list, index, lParam);
    case LB_GETTEXTLEN:
      return CopyItemText(list, index, 0);
    case LB_GETITEMDATA:
      if (index < 0 || index >= static_cast<int>(list.items.size())) return LB_ERR;
      return list.items[index].data;
    case LB_SETITEMDATA:
      if (index < 0 || index >= static_cast<int>(list.items.size())) return LB_ERR;
      // Item data is not shown, so no change is reported.
      list.items[index].data = lParam;
      return 0;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return FindItem(list, index, text(), message == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      int found = FindItem(list, index, text(), false);
      if (found < 0) return LB_ERR;
      SelectItem(list, found);
      wm.Changed(hwnd, Change::kState);
      return found;
    }
    // A user's choice. Unlike LB_SETCURSEL it also folds an open spinner and, with LBS_NOTIFY,
    // sends LBN_SELCHANGE to the parent. A rejected index returns 0 and reports nothing.
    case kInputChooseItem:
      if (SelectItem(list, index) < 0) return 0;
      wm.Changed(hwnd, Change::kState);
      FoldSpinnerOf(wm, hwnd);
      if (w->style & LBS_NOTIFY) NotifyParent(wm, hwnd, LBN_SELCHANGE);
      return 1;
    default:
      return wm.DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace zorvex::platform::ui
