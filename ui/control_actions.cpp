/*
 * Turns a person's taps on tab controls, list views, column headers, command bars and scroll bars
 * into the private input messages those controls handle, after UserActions has judged the target
 * reachable and the index has been found to exist. Each ControlActions method returns an Outcome
 * that is false and carries a reason when the action is refused. PerformControlRequest parses the
 * text verbs of a ui request and repeats the checks so its errors can quote the request's own
 * words. It then calls the matching ControlActions method. FindControl and CommandBarFor find the
 * target from a dialog or from the bar's owner.
 */
#include "ui/control_actions.h"

#include "platform/base/text.h"
#include "ui/common_controls.h"
#include "ui/property_sheet.h"

namespace zorvex::platform::ui {

namespace {

// Builds a refused Outcome; the reason is the text that callers report as the error.
UserActions::Outcome Refused(std::string why) { return {false, std::move(why)}; }

// Depth-first search that enters only visible dialog children, so a control on a hidden page or
// inside a non-dialog child is never found.
Hwnd FindDescendant(WindowManager& wm, Hwnd parent, int id) {
  const Window* p = wm.Find(parent);
  if (!p) return kNoWindow;
  for (Hwnd c : p->children) {
    const Window* w = wm.Find(c);
    if (w && w->dialog && w->Visible()) {
      // The page's own controls first, then the dialogs inside it.
      if (Hwnd direct = wm.GetDlgItem(c, id)) return direct;
      // Deeper nested dialogs are searched before the next sibling page.
      if (Hwnd found = FindDescendant(wm, c, id)) return found;
    }
  }
  return kNoWindow;
}

// Accepts the bar itself or its owner, and checks only the owner's direct children; the first
// command bar found wins.
Hwnd CommandBarFor(WindowManager& wm, Hwnd hwnd) {
  if (CommandBarOf(wm, hwnd)) return hwnd;
  const Window* w = wm.Find(hwnd);
  if (!w) return kNoWindow;
  for (Hwnd c : w->children) {
    if (CommandBarOf(wm, c)) return c;
  }
  return kNoWindow;
}

}  // namespace

// The dialog's own items win over controls with the same id on its child pages.
Hwnd FindControl(WindowManager& wm, Hwnd dialog, int id) {
  if (Hwnd direct = wm.GetDlgItem(dialog, id)) return direct;
  return FindDescendant(wm, dialog, id);
}

// A property sheet is resolved to its tab row through kSheetTabId, and TabOf is checked again
// because that lookup may yield no window or a window that is not a tab control.
ControlActions::Outcome ControlActions::PickTab(Hwnd tabOrSheet, int index) {
  Hwnd tab = TabOf(wm_, tabOrSheet) ? tabOrSheet : wm_.GetDlgItem(tabOrSheet, kSheetTabId);
  if (!TabOf(wm_, tab)) return Refused("window has no tabs");
  // Reachability is checked before the range, so a hidden or blocked control reports that problem
  // rather than a bad index.
  if (auto r = user_.Reachable(tab, kTabClass); !r) return r;
  auto count = static_cast<int>(TabOf(wm_, tab)->items.size());
  // With 3 tabs, index 3 is refused as "no tab 3 (there are 3)".
  if (index < 0 || index >= count) {
    return Refused("no tab " + std::to_string(index) + " (there are " + std::to_string(count) +
                   ")");
  }
  wm_.SendMessage(tab, kInputPickTab, static_cast<WParam>(index));
  return {};
}

ControlActions::Outcome ControlActions::SelectRow(Hwnd listView, int row) {
  if (auto r = user_.Reachable(listView, kListViewClass); !r) return r;
  auto count = static_cast<int>(ListViewOf(wm_, listView)->rows.size());
  if (row < 0 || row >= count) {
    return Refused("no row " + std::to_string(row) + " (the list has " + std::to_string(count) +
                   ")");
  }
  // Focus moves to the list before the selection message, as it would for a real tap.
  wm_.SetFocus(listView);
  wm_.SendMessage(listView, kInputSelectRow, static_cast<WParam>(row));
  return {};
}

ControlActions::Outcome ControlActions::ActivateRow(Hwnd listView, int row) {
  // Activation first goes through SelectRow, with all its checks and the focus change; the second
  // message stands for the second tap.
  if (auto r = SelectRow(listView, row); !r) return r;
  // If the window is no longer a list view after the select message, activation is skipped but
  // still counts as success.
  if (!ListViewOf(wm_, listView)) return {};
  wm_.SendMessage(listView, kInputActivateRow, static_cast<WParam>(row));
  return {};
}

// There is no local range check here: a zero reply to kInputClickColumn means the list has no such
// column.
ControlActions::Outcome ControlActions::ClickColumn(Hwnd listView, int column) {
  if (auto r = user_.Reachable(listView, kListViewClass); !r) return r;
  if (!wm_.SendMessage(listView, kInputClickColumn, static_cast<WParam>(column))) {
    return Refused("the list has no column " + std::to_string(column) + " to tap");
  }
  return {};
}

ControlActions::Outcome ControlActions::ChooseBarCommand(Hwnd barOrOwner, int command) {
  Hwnd bar = CommandBarFor(wm_, barOrOwner);
  if (!bar) return Refused("window has no command bar");
  if (auto r = user_.Reachable(bar, kCommandBarClass); !r) return r;
  // A zero reply from the bar means the command is absent or disabled.
  if (!wm_.SendMessage(bar, kInputBarCommand, static_cast<WParam>(command))) {
    return Refused("the command bar has no enabled command " + std::to_string(command));
  }
  return {};
}

ControlActions::Outcome ControlActions::Scroll(Hwnd hwnd, int bar, int code, int position) {
  if (auto r = user_.Reachable(hwnd, {}); !r) return r;
  if (bar != SB_HORZ && bar != SB_VERT) return Refused("no such scroll bar");
  // For the thumb codes, the track position is stored first so the window's scroll handler can
  // read it through SIF_TRACKPOS; no redraw is asked for.
  if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
    ScrollInfo info;
    info.mask = SIF_TRACKPOS;
    info.trackPos = position;
    SetScrollInfo(wm_, hwnd, bar, info, false);
  }
  // The code and position are packed as 16-bit words, so a position of 70000 arrives as 4464.
  uint32_t message = bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
  wm_.SendMessage(hwnd, message,
                  MakeWParam(static_cast<uint16_t>(code), static_cast<uint16_t>(position)), 0);
  return {};
}

// Must list exactly the verbs PerformControlRequest handles; a verb listed here but not handled
// there falls through to "unknown request".
bool IsControlRequest(const std::string& verb) {
  return verb == "tab" || verb == "row" || verb == "open" || verb == "column" || verb == "bar" ||
         verb == "scroll";
}

// request must hold at least the verb; hwnd has already been taken from request[1], so the
// arguments start at index 2.
bool PerformControlRequest(WindowManager& wm, Hwnd hwnd, const std::vector<std::string>& request,
                           std::string* payload, std::string* error) {
  (void)payload;
  auto fail = [error](std::string why) {
    *error = std::move(why);
    return false;
  };
  // Accepts only a whole token. Base 0 reads decimal, 0x hex or leading-0 octal, so "0x10" gives
  // 16 while "12abc" and out-of-range values fail.
  auto number = [&](size_t i, long long* out) {
    if (i >= request.size()) return false;
    try {
      size_t used = 0;
      *out = std::stoll(request[i], &used, 0);
      return used == request[i].size();
    } catch (const std::exception&) {
      return false;
    }
  };
  const std::string& verb = request[0];
  auto done = [&](const ControlActions::Outcome& o) { return o ? true : fail(o.error); };
  ControlActions act(wm);
  UserActions user(wm);
  long long a = 0, b = 0;
  if (verb == "tab") {
    if (!number(2, &a)) return fail("tab: expected a tab index");
    // Repeats PickTab's checks so the error quotes request[2] as the person typed it, for example
    // "no tab 0x5".
    Hwnd tab = TabOf(wm, hwnd) ? hwnd : wm.GetDlgItem(hwnd, kSheetTabId);
    TabState* t = TabOf(wm, tab);
    if (!t) return fail("the window has no tabs");
    if (auto o = user.Reachable(tab, kTabClass); !o) return fail(o.error);
    if (a < 0 || a >= static_cast<long long>(t->items.size())) {
      return fail("no tab " + request[2] + " (there are " + std::to_string(t->items.size()) + ")");
    }
    return done(act.PickTab(tab, static_cast<int>(a)));
  }
  // request[2] is the list view's control id and request[3] is the row or column index.
  if (verb == "row" || verb == "open" || verb == "column") {
    if (!number(2, &a)) return fail(verb + ": expected a control id");
    if (!number(3, &b)) return fail(verb + ": expected an index");
    Hwnd list = FindControl(wm, hwnd, static_cast<int>(a));
    ListViewState* l = ListViewOf(wm, list);
    if (!l) return fail("the dialog has no list view " + request[2]);
    if (auto o = user.Reachable(list, kListViewClass); !o) return fail(o.error);
    int index = static_cast<int>(b);
    if (verb == "column") {
      // The column range comes from the list's header state, so a list without a header refuses
      // every column here.
      HeaderState* h = HeaderOf(wm, l->header);
      if (!h || index < 0 || index >= static_cast<int>(h->columns.size())) {
        return fail("the list has no column " + request[3]);
      }
      return done(act.ClickColumn(list, index));
    }
    if (index < 0 || index >= static_cast<int>(l->rows.size())) {
      return fail("no row " + request[3] + " (the list has " + std::to_string(l->rows.size()) +
                  ")");
    }
    return done(verb == "open" ? act.ActivateRow(list, index) : act.SelectRow(list, index));
  }
  if (verb == "bar") {
    if (!number(2, &a)) return fail("bar: expected a command");
    if (!CommandBarFor(wm, hwnd)) return fail("the window has no command bar");
    return done(act.ChooseBarCommand(hwnd, static_cast<int>(a)));
  }
  if (verb == "scroll") {
    // The position at request[4] is optional and defaults to 0.
    if (request.size() < 4 || (request[2] != "h" && request[2] != "v")) {
      return fail("scroll: expected h or v and a code");
    }
    if (!number(3, &a)) return fail("scroll: expected a code");
    long long position = 0;
    if (request.size() > 4 && !number(4, &position)) return fail("scroll: bad position");
    int bar = request[2] == "h" ? SB_HORZ : SB_VERT;
    return done(act.Scroll(hwnd, bar, static_cast<int>(a), static_cast<int>(position)));
  }
  return fail("unknown request '" + verb + "'");
}

}  // namespace zorvex::platform::ui
