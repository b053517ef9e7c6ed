// The tab control, the list view with its header, the command bar and scroll bars. Like the
// built-in controls, a program's change never notifies; a person's action (kInput*) does.
#include "ui/common_controls.h"

#include <algorithm>

#include "platform/base/text.h"

namespace zorvex::platform::ui {

namespace {

std::string Quoted(std::u16string_view text) { return "\"" + Utf16ToUtf8(text) + "\""; }

template <typename T>
T* StateOf(WindowManager& wm, Hwnd hwnd, std::u16string_view cls) {
  Window* w = wm.Find(hwnd);
  if (!w || !EqualsNoCase(w->cls, cls)) return nullptr;
  return dynamic_cast<T*>(w->extra.get());
}

LResult Notify(WindowManager& wm, Hwnd from, NotifyHeader* hdr) {
  const Window* w = wm.Find(from);
  if (!w) return 0;
  hdr->hwndFrom = from;
  hdr->idFrom = static_cast<uintptr_t>(w->id);
  return wm.SendMessage(w->parent, WM_NOTIFY, static_cast<WParam>(w->id), PtrParam(hdr));
}

void CopyText(std::u16string_view text, const char16_t* buffer, int max) {
  if (!buffer || max <= 0) return;
  auto* out = const_cast<char16_t*>(buffer);
  size_t n = std::min(text.size(), static_cast<size_t>(max - 1));
  std::copy_n(text.data(), n, out);
  out[n] = 0;
}

LResult TabProc(WindowManager& wm, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  Window* w = wm.Find(hwnd);
  if (!w) return 0;
  if (message == WM_CREATE) w->extra = std::make_unique<TabState>();
  auto* tab = dynamic_cast<TabState*>(w->extra.get());
  if (!tab) return wm.DefWindowProc(hwnd, message, wParam, lParam);
  auto count = static_cast<int>(tab->items.size());
  switch (message) {
    case TCM_GETITEMCOUNT:
      return count;
    case TCM_INSERTITEM: {
      const auto* item = ParamPtr<const TabItem>(lParam);
      int at = std::clamp(static_cast<int>(wParam), 0, count);
      std::u16string text = item && item->text ? item->text : u"";
      tab->items.insert(tab->items.begin() + at, text);
      if (tab->selection < 0) {
        tab->selection = 0;
      } else if (at <= tab->selection) {
        ++tab->selection;
      }
      wm.Changed(hwnd, Change::kItems);
      return at;
    }
    case TCM_GETITEM: {
      auto i = static_cast<int>(wParam);
      if (i < 0 || i >= count || !lParam) return 0;
      auto* item = ParamPtr<TabItem>(lParam);
      CopyText(tab->items[static_cast<size_t>(i)], item->text, item->textMax);
      return 1;
    }
    case TCM_GETCURSEL:
      return tab->selection;
    case TCM_SETCURSEL: {
      auto i = static_cast<int>(wParam);
      if (i < 0 || i >= count) return -1;
      int old = tab->selection;
      tab->selection = i;
      wm.Changed(hwnd, Change::kState);
      return old;
    }
    case TCM_ADJUSTRECT: {
      // wParam 0: from the control's rectangle to its display area (above the tab row).
      auto* r = ParamPtr<Rect>(lParam);
      if (!r) return 0;
      int row = wm.screen().Scale(kTabRowHeight);
      if (wParam) {
        r->bottom += row;
      } else {
        r->bottom = std::max(r->top, r->bottom - row);
      }
      return 0;
    }
    case kInputPickTab: {
      auto i = static_cast<int>(wParam);
      if (i < 0 || i >= count) return 0;
      if (i == tab->selection) return 1;
      NotifyHeader changing{kNoWindow, 0, TCN_SELCHANGING};
      if (Notify(wm, hwnd, &changing)) return 0;  // the owner keeps the current tab
      if (!wm.Find(hwnd)) return 0;
      tab->selection = i;
      wm.Changed(hwnd, Change::kState);
      NotifyHeader changed{kNoWindow, 0, TCN_SELCHANGE};
      Notify(wm, hwnd, &changed);
      return 1;
    }
    default:
      return wm.DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LResult HeaderProc(WindowManager& wm, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  Window* w = wm.Find(hwnd);
  if (!w) return 0;
  if (message == WM_CREATE) w->extra = std::make_unique<HeaderState>();
  auto* header = dynamic_cast<HeaderState*>(w->extra.get());
  if (!header) return wm.DefWindowProc(hwnd, message, wParam, lParam);
  auto count = static_cast<int>(header->columns.size());
  auto i = static_cast<int>(wParam);
  switch (message) {
    case HDM_GETITEMCOUNT:
      return count;
    case HDM_GETITEM: {
      if (i < 0 || i >= count || !lParam) return 0;
      auto* item = ParamPtr<HeaderItem>(lParam);
      const HeaderColumn& c = header->columns[static_cast<size_t>(i)];
      if (item->mask & HDI_WIDTH) item->width = c.width;
      if (item->mask & HDI_FORMAT) item->format = c.format;
      if (item->mask & HDI_IMAGE) item->image = c.image;
      if (item->mask & HDI_TEXT) CopyText(c.text, item->text, item->textMax);
      return 1;
    }
    case HDM_SETITEM: {
      if (i < 0 || i >= count || !lParam) return 0;
      const auto* item = ParamPtr<const HeaderItem>(lParam);
      HeaderColumn& c = header->columns[static_cast<size_t>(i)];
      if (item->mask & HDI_WIDTH) c.width = item->width;
      if (item->mask & HDI_FORMAT) c.format = item->format;
      if (item->mask & HDI_IMAGE) c.image = item->image;
      if (item->mask & HDI_TEXT) c.text = item->text ? item->text : u"";
      wm.Changed(hwnd, Change::kState);
      return 1;
    }
    default:
      return wm.DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void SelectRow(WindowManager& wm, Hwnd hwnd, ListViewState& list, int row, bool notify) {
  int old = list.selection;
  if (old == row) return;
  list.selection = row;
  wm.Changed(hwnd, Change::kState);
  if (!notify) return;
  auto send = [&](int item, uint32_t newState, uint32_t oldState) {
    if (item < 0 || item >= static_cast<int>(list.rows.size())) return;
    ListViewNotify n;
    n.hdr.code = LVN_ITEMCHANGED;
    n.item = item;
    n.newState = newState;
    n.oldState = oldState;
    n.changed = LVIF_STATE;
    n.lParam = list.rows[static_cast<size_t>(item)].data;
    Notify(wm, hwnd, &n.hdr);
  };
  send(old, 0, LVIS_SELECTED | LVIS_FOCUSED);
  send(row, LVIS_SELECTED | LVIS_FOCUSED, 0);
}

LResult ListViewProc(WindowManager& wm, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  Window* w = wm.Find(hwnd);
  if (!w) return 0;
  if (message == WM_CREATE) {
    auto state = std::make_unique<ListViewState>();
    int height = wm.screen().Scale(18);
    state->header = wm.CreateWindow(kHeaderClass, u"", WS_CHILD | WS_VISIBLE,
                                    {0, 0, w->rect.Width(), height}, hwnd, 0);
    w = wm.Find(hwnd);
    w->extra = std::move(state);
    return 0;
  }
  auto* list = dynamic_cast<ListViewState*>(w->extra.get());
  if (!list) return wm.DefWindowProc(hwnd, message, wParam, lParam);
  auto count = static_cast<int>(list->rows.size());
  auto i = static_cast<int>(wParam);
  HeaderState* header = HeaderOf(wm, list->header);
  auto columns = header ? header->columns.size() : size_t{1};
  switch (message) {
    case LVM_GETHEADER:
      return static_cast<LResult>(list->header);
    case LVM_INSERTCOLUMN: {
      if (!header || !lParam) return -1;
      const auto* c = ParamPtr<const ListViewColumn>(lParam);
      int at = std::clamp(i, 0, static_cast<int>(header->columns.size()));
      HeaderColumn column;
      if (c->mask & LVCF_TEXT) column.text = c->text ? c->text : u"";
      if (c->mask & LVCF_WIDTH) column.width = c->width;
      header->columns.insert(header->columns.begin() + at, column);
      for (auto& row : list->rows) {
        row.texts.insert(row.texts.begin() + std::min<size_t>(at, row.texts.size()), u"");
      }
      wm.Changed(list->header, Change::kItems);
      return at;
    }
    case LVM_GETITEMCOUNT:
      return count;
    case LVM_INSERTITEM: {
      if (!lParam) return -1;
      const auto* item = ParamPtr<const ListViewItem>(lParam);
      int at = std::clamp(item->item, 0, count);
      ListViewRow row;
      row.texts.assign(std::max<size_t>(columns, 1), u"");
      if ((item->mask & LVIF_TEXT) && item->text) row.texts[0] = item->text;
      if (item->mask & LVIF_PARAM) row.data = item->lParam;
      list->rows.insert(list->rows.begin() + at, row);
      if (list->selection >= at) ++list->selection;
      wm.Changed(hwnd, Change::kItems);
      return at;
    }
    case LVM_SETITEMTEXT:
    case LVM_SETITEM: {
      const auto* item = ParamPtr<const ListViewItem>(lParam);
      int row = message == LVM_SETITEMTEXT ? i : (item ? item->item : -1);
      if (!item || row < 0 || row >= count || item->subItem < 0) return 0;
      ListViewRow& r = list->rows[static_cast<size_t>(row)];
      auto sub = static_cast<size_t>(item->subItem);
      if (message == LVM_SETITEMTEXT || (item->mask & LVIF_TEXT)) {
        if (sub >= r.texts.size()) r.texts.resize(sub + 1);
        r.texts[sub] = item->text ? item->text : u"";
      }
      if (message == LVM_SETITEM && (item->mask & LVIF_PARAM)) r.data = item->lParam;
      wm.Changed(hwnd, Change::kItems);
      return 1;
    }
    case LVM_GETITEM: {
      auto* item = ParamPtr<ListViewItem>(lParam);
      if (!item || item->item < 0 || item->item >= count) return 0;
      const ListViewRow& r = list->rows[static_cast<size_t>(item->item)];
      if (item->mask & LVIF_PARAM) item->lParam = r.data;
      if (item->mask & LVIF_STATE) {
        item->state = item->item == list->selection ? (LVIS_SELECTED | LVIS_FOCUSED) : 0;
      }
      if (item->mask & LVIF_TEXT) {
        auto sub = static_cast<size_t>(std::max(item->subItem, 0));
        CopyText(sub < r.texts.size() ? r.texts[sub] : u"", item->text, item->textMax);
      }
      return 1;
    }
    case LVM_GETITEMTEXT: {
      auto* item = ParamPtr<ListViewItem>(lParam);
      if (!item || i < 0 || i >= count) return 0;
      const ListViewRow& r = list->rows[static_cast<size_t>(i)];
      auto sub = static_cast<size_t>(std::max(item->subItem, 0));
      std::u16string_view text =
          sub < r.texts.size() ? std::u16string_view(r.texts[sub]) : std::u16string_view();
      CopyText(text, item->text, item->textMax);
      return static_cast<LResult>(std::min<size_t>(text.size(), std::max(item->textMax - 1, 0)));
    }
    case LVM_DELETEITEM:
    case LVM_DELETEALLITEMS: {
      int first = message == LVM_DELETEITEM ? i : 0;
      int last = message == LVM_DELETEITEM ? i : count - 1;
      if (message == LVM_DELETEITEM && (i < 0 || i >= count)) return 0;
      // The owner frees what the item data points to while the item still exists.
      for (int k = last; k >= first; --k) {
        ListViewNotify n;
        n.hdr.code = LVN_DELETEITEM;
        n.item = k;
        n.lParam = list->rows[static_cast<size_t>(k)].data;
        Notify(wm, hwnd, &n.hdr);
        list = ListViewOf(wm, hwnd);
        if (!list) return 0;
        list->rows.erase(list->rows.begin() + k);
        if (list->selection == k) {
          list->selection = -1;
        } else if (list->selection > k) {
          --list->selection;
        }
      }
      wm.Changed(hwnd, Change::kItems);
      return 1;
    }
    case LVM_GETNEXTITEM: {
      if (!(static_cast<uint32_t>(lParam) & LVNI_SELECTED)) return count > i + 1 ? i + 1 : -1;
      return list->selection > i ? list->selection : -1;
    }
    case LVM_SETITEMSTATE: {
      const auto* item = ParamPtr<const ListViewItem>(lParam);
      if (!item || !(item->stateMask & LVIS_SELECTED)) return 0;
      if (item->state & LVIS_SELECTED) {
        if (i < 0 || i >= count) return 0;
        SelectRow(wm, hwnd, *list, i, false);
      } else if (i < 0 || i == list->selection) {
        SelectRow(wm, hwnd, *list, -1, false);
      }
      return 1;
    }
    case LVM_SORTITEMS: {
      const auto* sort = ParamPtr<const ListViewSort>(lParam);
      if (!sort || !sort->compare) return 0;
      LParam selected =
          list->selection >= 0 ? list->rows[static_cast<size_t>(list->selection)].data : 0;
      bool hadSelection = list->selection >= 0;
      std::stable_sort(list->rows.begin(), list->rows.end(),
                       [sort](const ListViewRow& a, const ListViewRow& b) {
                         return sort->compare(a.data, b.data, sort->sortParam) < 0;
                       });
      if (hadSelection) {
        for (int k = 0; k < count; ++k) {
          if (list->rows[static_cast<size_t>(k)].data == selected) list->selection = k;
        }
      }
      wm.Changed(hwnd, Change::kItems);
      return 1;
    }
    case kInputSelectRow:
    case kInputActivateRow: {
      if (i < 0 || i >= count) return 0;
      SelectRow(wm, hwnd, *list, i, true);
      ListViewNotify n;
      n.hdr.code = message == kInputSelectRow ? NM_CLICK : NM_DBLCLK;
      n.item = i;
      Notify(wm, hwnd, &n.hdr);
      return 1;
    }
    case kInputClickColumn: {
      if (!header || i < 0 || i >= static_cast<int>(header->columns.size())) return 0;
      if (w->style & LVS_NOSORTHEADER) return 0;
      // The header's click reaches the list's owner first, then the list's own notification.
      HeaderNotify h;
      h.hdr.code = HDN_ITEMCLICK;
      h.item = i;
      h.hdr.hwndFrom = list->header;
      h.hdr.idFrom = 0;
      wm.SendMessage(w->parent, WM_NOTIFY, static_cast<WParam>(w->id), PtrParam(&h.hdr));
      ListViewNotify n;
      n.hdr.code = LVN_COLUMNCLICK;
      n.subItem = i;
      Notify(wm, hwnd, &n.hdr);
      return 1;
    }
    default:
      return wm.DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LResult CommandBarProc(WindowManager& wm, Hwnd hwnd, uint32_t message, WParam wParam,
                       LParam lParam) {
  Window* w = wm.Find(hwnd);
  if (!w) return 0;
  if (message == WM_CREATE) w->extra = std::make_unique<CommandBarState>();
  auto* bar = dynamic_cast<CommandBarState*>(w->extra.get());
  if (!bar) return wm.DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case kCommandBarInsertMenu: {
      const auto* menu = ParamPtr<const MenuTemplate>(lParam);
      if (!menu) return 0;
      auto at = std::min<size_t>(wParam, bar->menu.items.size());
      bar->menu.id = menu->id;
      bar->menu.items.insert(bar->menu.items.begin() + static_cast<long>(at), menu->items.begin(),
                             menu->items.end());
      wm.Changed(hwnd, Change::kItems);
      return 1;
    }
    case kInputBarCommand: {
      auto command = static_cast<int>(wParam);
      std::function<bool(const std::vector<MenuItem>&)> has = [&](const auto& items) {
        for (const MenuItem& i : items) {
          if ((i.children.empty() && i.command == command && i.enabled) || has(i.children)) {
            return true;
          }
        }
        return false;
      };
      if (!has(bar->menu.items)) return 0;
      wm.SendMessage(bar->owner, WM_COMMAND, MakeWParam(static_cast<uint16_t>(command), 0), 0);
      return 1;
    }
    default:
      return wm.DefWindowProc(hwnd, message, wParam, lParam);
  }
}

std::string MenuLine(const std::vector<MenuItem>& items) {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) {
    s += (i ? ", " : "") + Quoted(items[i].text);
    if (items[i].children.empty()) {
      s += " (" + std::to_string(items[i].command) + ")";
    } else {
      s += " {" + MenuLine(items[i].children) + "}";
    }
  }
  return s;
}

}  // namespace

void RegisterCommonControls(WindowManager& wm) {
  auto bind = [&wm](LResult (*proc)(WindowManager&, Hwnd, uint32_t, WParam, LParam)) {
    return [&wm, proc](Hwnd h, uint32_t m, WParam w, LParam l) { return proc(wm, h, m, w, l); };
  };
  wm.RegisterClass({std::u16string(kTabClass), bind(TabProc)});
  wm.RegisterClass({std::u16string(kHeaderClass), bind(HeaderProc)});
  wm.RegisterClass({std::u16string(kListViewClass), bind(ListViewProc)});
  wm.RegisterClass({std::u16string(kCommandBarClass), bind(CommandBarProc)});
}

TabState* TabOf(WindowManager& wm, Hwnd hwnd) { return StateOf<TabState>(wm, hwnd, kTabClass); }
ListViewState* ListViewOf(WindowManager& wm, Hwnd hwnd) {
  return StateOf<ListViewState>(wm, hwnd, kListViewClass);
}
HeaderState* HeaderOf(WindowManager& wm, Hwnd hwnd) {
  return StateOf<HeaderState>(wm, hwnd, kHeaderClass);
}
CommandBarState* CommandBarOf(WindowManager& wm, Hwnd hwnd) {
  return StateOf<CommandBarState>(wm, hwnd, kCommandBarClass);
}

std::string TabState::Describe() const { return "tab " + std::to_string(selection); }

std::vector<std::string> TabState::Lines() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < items.size(); ++i) {
    out.push_back("tab[" + std::to_string(i) + "]" +
                  (static_cast<int>(i) == selection ? "* " : " ") + Quoted(items[i]));
  }
  return out;
}

std::string ListViewState::Describe() const { return "selected " + std::to_string(selection); }

std::vector<std::string> ListViewState::Lines() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string line =
        "row[" + std::to_string(i) + "]" + (static_cast<int>(i) == selection ? "*" : "");
    for (const auto& t : rows[i].texts) line += " " + Quoted(t);
    out.push_back(line + " data=" + std::to_string(rows[i].data));
  }
  return out;
}

std::string HeaderState::Describe() const {
  std::string s = "columns";
  for (const auto& c : columns) {
    s += " " + Quoted(c.text);
    if (c.format & HDF_BITMAP_ON_RIGHT) s += c.image ? " v" : " ^";  // sort indicator
  }
  return s;
}

std::string CommandBarState::Describe() const { return "menu " + MenuLine(menu.items); }

int CommandBarHeight(const WindowManager& wm) { return wm.screen().Scale(24); }

Hwnd CommandBarCreate(WindowManager& wm, Hinstance module, Hwnd owner, int id) {
  (void)module;
  const Window* o = wm.Find(owner);
  if (!o) return kNoWindow;
  Rect r{0, 0, o->rect.Width(), CommandBarHeight(wm)};
  Hwnd bar = wm.CreateWindow(kCommandBarClass, u"", WS_CHILD | WS_VISIBLE, r, owner, id);
  if (CommandBarState* s = CommandBarOf(wm, bar)) s->owner = owner;
  return bar;
}

bool CommandBarInsertMenubar(WindowManager& wm, Hwnd bar, Hinstance module, int menuId,
                             int position) {
  const MenuTemplate* menu = FindMenuResource(module, menuId);
  if (!menu || !CommandBarOf(wm, bar)) return false;
  return wm.SendMessage(bar, kCommandBarInsertMenu, static_cast<WParam>(std::max(position, 0)),
                        PtrParam(menu)) != 0;
}

bool CommandBarShow(WindowManager& wm, Hwnd bar, bool show) {
  if (!CommandBarOf(wm, bar)) return false;
  wm.ShowWindow(bar, show ? SW_SHOW : SW_HIDE);
  return true;
}

int SetScrollInfo(WindowManager& wm, Hwnd hwnd, int bar, const ScrollInfo& info, bool redraw) {
  Window* w = wm.Find(hwnd);
  if (!w || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  if (!w->scroll) w->scroll = std::make_unique<ScrollBars>();
  ScrollBarState& s = w->scroll->bar[bar];
  if (info.mask & SIF_RANGE) s.min = info.min, s.max = info.max;
  if (info.mask & SIF_PAGE) s.page = static_cast<int>(info.page);
  if (info.mask & SIF_POS) s.pos = info.pos;
  if (info.mask & SIF_TRACKPOS) s.trackPos = info.trackPos;
  s.disableNoScroll = (info.mask & SIF_DISABLENOSCROLL) != 0;
  // The position stays within the range less the page, as the bar shows it.
  int top = std::max(s.min, s.max - std::max(s.page - 1, 0));
  s.pos = std::clamp(s.pos, s.min, top);
  if (redraw) {
    ++w->scroll->redraws;
    wm.Changed(hwnd, Change::kState);
  }
  return s.pos;
}

bool GetScrollInfo(WindowManager& wm, Hwnd hwnd, int bar, ScrollInfo* info) {
  Window* w = wm.Find(hwnd);
  if (!w || !info || (bar != SB_HORZ && bar != SB_VERT)) return false;
  ScrollBarState s = w->scroll ? w->scroll->bar[bar] : ScrollBarState{};
  if (info->mask & SIF_RANGE) info->min = s.min, info->max = s.max;
  if (info->mask & SIF_PAGE) info->page = static_cast<uint32_t>(s.page);
  if (info->mask & SIF_POS) info->pos = s.pos;
  if (info->mask & SIF_TRACKPOS) info->trackPos = s.trackPos;
  return true;
}

}  // namespace zorvex::platform::ui

namespace zorvex::platform::ui {

bool InitCommonControlsEx(const InitCommonControlsInfo* info) {
  return info && info->size == sizeof(InitCommonControlsInfo);
}

bool ShCreateMenuBar(WindowManager& wm, MenuBarInfo* info) {
  if (!info || info->size != kMenuBarInfoSize) return false;
  MenuTemplate menu;
  if (!(info->flags & SHCMBF_EMPTYBAR)) {
    const MenuTemplate* found = FindMenuResource(info->instance, info->menuId);
    if (!found) return false;
    menu = *found;
  }
  info->bar = wm.CreateMenuBar(info->owner, menu);
  return info->bar != kNoWindow;
}

}  // namespace zorvex::platform::ui
