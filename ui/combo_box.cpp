// Combo boxes: a drop-down list, or a drop-down with an edit field. The edit field's text is
// the window text; choosing an item puts the item's text there.
#include "ui/control_parts.h"
#include "ui/window_manager.h"

namespace zorvex::platform::ui {

namespace {

bool HasEdit(const Window& w) { return (w.style & CBS_KINDMASK) == CBS_DROPDOWN; }

void ShowSelection(WindowManager& wm, Window& w) {
  const ListState& list = w.list;
  w.text = list.selection >= 0 ? list.items[list.selection].text : u"";
  SetEditSelection(w.edit, w.text.size(), 0, -1);
  wm.Changed(w.hwnd, Change::kText);
}

}  // namespace

LResult ComboBoxProc(WindowManager& wm, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  Window* w = wm.Find(hwnd);
  if (!w) return 0;
  ListState& list = w->list;
  auto index = static_cast<int>(static_cast<intptr_t>(wParam));
  auto text = [lParam] {
    const char16_t* t = ParamPtr<const char16_t>(lParam);
    return std::u16string_view(t ? t : u"");
  };
  auto items = [&](LResult r) {
    wm.Changed(hwnd, Change::kItems);
    return r;
  };
  switch (message) {
    case CB_ADDSTRING:
      return items(AddItem(list, text(), (w->style & CBS_SORT) != 0));
    case CB_INSERTSTRING: {
      int at = InsertItem(list, index, text());
      return at < 0 ? CB_ERR : items(at);
    }
    case CB_DELETESTRING: {
      int left = DeleteItem(list, index);
      return left < 0 ? CB_ERR : items(left);
    }
    case CB_RESETCONTENT:
      list = {};
      w->text.clear();
      wm.Changed(hwnd, Change::kText);
      return items(0);
    case CB_GETCOUNT:
      return static_cast<LResult>(list.items.size());
    case CB_SETCURSEL: {
      int sel = SelectItem(list, index);
      ShowSelection(wm, *w);
      return sel < 0 ? CB_ERR : sel;
    }
    case CB_GETCURSEL:
      return list.selection;
    case CB_GETLBTEXT:
      return CopyItemText(list, index, lParam);
    case CB_GETLBTEXTLEN:
      return CopyItemText(list, index, 0);
    case CB_GETITEMDATA:
      if (index < 0 || index >= static_cast<int>(list.items.size())) return CB_ERR;
      return list.items[index].data;
    case CB_SETITEMDATA:
      if (index < 0 || index >= static_cast<int>(list.items.size())) return CB_ERR;
      list.items[index].data = lParam;
      return 0;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return FindItem(list, index, text(), message == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      int found = FindItem(list, index, text(), false);
      if (found < 0) return CB_ERR;
      SelectItem(list, found);
      ShowSelection(wm, *w);
      return found;
    }
    case CB_SHOWDROPDOWN:
      w->dropped = wParam != 0;
      wm.Changed(hwnd, Change::kState);
      return 1;
    case CB_GETDROPPEDSTATE:
      return w->dropped ? 1 : 0;
    case CB_LIMITTEXT:
      w->edit.limit = wParam == 0 ? 30000 : wParam;
      return 1;
    case WM_SETTEXT: {
      LResult r = wm.DefWindowProc(hwnd, message, wParam, lParam);
      SetEditSelection(w->edit, w->text.size(), static_cast<int>(w->text.size()), -1);
      return r;
    }
    case WM_CHAR:
      if (!HasEdit(*w) || (w->style & WS_DISABLED)) return 0;
      if (!TypeChar(w->text, w->edit, 0, static_cast<char16_t>(wParam))) return 0;
      wm.Changed(hwnd, Change::kText);
      NotifyParent(wm, hwnd, CBN_EDITUPDATE);
      NotifyParent(wm, hwnd, CBN_EDITCHANGE);
      return 0;
    case kInputSelectAll:
      SetEditSelection(w->edit, w->text.size(), 0, -1);
      return 0;
    case kInputDropDown:
      if (wParam && !w->dropped) {
        // The parent hears first, so it can fill the list before it opens.
        NotifyParent(wm, hwnd, CBN_DROPDOWN);
        if ((w = wm.Find(hwnd)) == nullptr) return 0;
        w->dropped = true;
        wm.Changed(hwnd, Change::kState);
      } else if (!wParam && w->dropped) {
        w->dropped = false;
        wm.Changed(hwnd, Change::kState);
        NotifyParent(wm, hwnd, CBN_CLOSEUP);
      }
      return 1;
    case kInputChooseItem: {
      if (SelectItem(list, index) < 0) return 0;
      ShowSelection(wm, *w);
      bool wasDropped = w->dropped;
      w->dropped = false;
      NotifyParent(wm, hwnd, CBN_SELCHANGE);
      if (wasDropped) NotifyParent(wm, hwnd, CBN_CLOSEUP);
      return 1;
    }
    default:
      return wm.DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace zorvex::platform::ui
