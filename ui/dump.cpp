/*
 * Renders windows as indented text. DumpWindow writes one line per window: its class, its id for
 * children, its quoted visible text, then a comma list of attributes (bracketed for top-level
 * windows). It then writes list items or extra lines through ListLines and recurses into children
 * one depth deeper. DumpOptions decide whether hidden descendants appear and how long a list may
 * be before it is shortened. A menu bar gets a single line with its two soft-key menus.
 */
#include "ui/dump.h"

#include <sstream>

#include "platform/base/text.h"

namespace zorvex::platform::ui {

namespace {

constexpr char16_t kBullet = u'\u2022';

// Escapes are applied to the UTF-8 bytes, which is sound because the bytes of quote, backslash and
// newline never occur inside a multibyte sequence. For example, a"b becomes "a\"b" and a line
// break becomes \n.
std::string Quote(std::u16string_view text) {
  std::string out = "\"";
  for (char c : Utf16ToUtf8(text)) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// An empty result adds no attribute. Button types not listed are reported as push buttons.
std::string Kind(const Window& w) {
  if (w.cls == kButtonClass) {
    switch (w.style & BS_TYPEMASK) {
      case BS_DEFPUSHBUTTON:
        return "default push button";
      case BS_CHECKBOX:
        return "check box";
      case BS_AUTOCHECKBOX:
        return "auto check box";
      case BS_RADIOBUTTON:
        return "radio";
      case BS_AUTORADIOBUTTON:
        return "auto radio";
      default:
        return "push button";
    }
  }
  if (w.cls == kComboBoxClass) {
    // Any combo kind other than CBS_DROPDOWN is reported as a drop-down list.
    std::string k =
        (w.style & CBS_KINDMASK) == CBS_DROPDOWN ? "drop-down with edit" : "drop-down list";
    return (w.style & CBS_SORT) ? k + ", sorted" : k;
  }
  if (w.cls == kListBoxClass) return (w.style & LBS_SORT) ? "sorted" : "";
  if (w.cls == kStaticClass && (w.style & SS_TYPEMASK) == SS_BITMAP) return "image";
  return "";
}

// A command shows its number and a popup lists its children recursively, for example "File"
// {"Open" (1), "Exit" (2)}. The enabled flag is not shown.
std::string MenuText(const MenuItem& item) {
  std::string s = Quote(item.text);
  if (item.children.empty()) return s + " (" + std::to_string(item.command) + ")";
  s += " {";
  for (size_t i = 0; i < item.children.size(); ++i) {
    s += (i ? ", " : "") + MenuText(item.children[i]);
  }
  return s + "}";
}

std::string IconName(uint32_t type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return "stop icon";
    case MB_ICONQUESTION:
      return "question icon";
    case MB_ICONEXCLAMATION:
      return "exclamation icon";
    case MB_ICONASTERISK:
      return "information icon";
    default:
      return "no icon";
  }
}

// A long list shows this many items from its top, and this many on either side of the
// selection.
constexpr size_t kListHead = 5;
constexpr size_t kAroundSelection = 2;

// The lines of a list, each after indent; one longer than limit keeps its head and the lines
// around the selected one, and says how many it leaves out where it does.
void ListLines(const std::vector<std::string>& lines, int selected, size_t limit,
               const std::string& indent, std::ostringstream& out) {
  size_t skipped = 0;
  auto flush = [&] {
    if (skipped) out << indent << "... " << skipped << " more\n";
    skipped = 0;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    // Written as i + 2 >= selected rather than i >= selected - 2, so a small selection cannot wrap
    // the unsigned value. A selection of -1 makes no line near.
    bool near = selected >= 0 && i + kAroundSelection >= static_cast<size_t>(selected) &&
                i <= static_cast<size_t>(selected) + kAroundSelection;
    if (lines.size() > limit && i >= kListHead && !near) {
      ++skipped;
      continue;
    }
    flush();
    out << indent << lines[i] << "\n";
  }
  flush();
}

void DumpWindow(const WindowManager& wm, Hwnd hwnd, Hwnd foreground, const DumpOptions& options,
                int depth, std::ostringstream& out) {
  const Window* w = wm.Find(hwnd);
  if (!w) return;
  // The root at depth 0 is always written. A hidden descendant is left out with its whole subtree
  // unless options.hidden is set.
  if (!options.hidden && depth > 0 && !w->Visible()) return;
  std::string indent(static_cast<size_t>(depth) * 2, ' ');
  out << indent << Utf16ToUtf8(w->cls);
  // A menu bar ends its own line and returns, so its children are not dumped.
  if (w->menuBar) {
    const auto& items = w->menuBar->menu.items;
    if (items.size() > 0) out << " left " << MenuText(items[0]);
    if (items.size() > 1) out << ", right " << MenuText(items[1]);
    if (w->menuBar->openPopup >= 0) out << " [popup " << w->menuBar->openPopup << " open]";
    out << "\n";
    return;
  }
  if (w->IsChild()) out << " #" << w->id;
  out << " " << Quote(VisibleText(*w));

  std::vector<std::string> parts;
  if (std::string k = Kind(*w); !k.empty()) parts.push_back(k);
  if (w->dialog && w->dialog->isMessageBox) {
    parts.push_back("message box, " + IconName(w->dialog->messageBoxType));
  }
  if (w->cls == kEditClass && w->edit.passwordChar) parts.push_back("masked");
  if (w->cls == kEditClass && (w->style & ES_READONLY)) parts.push_back("read-only");
  if (w->cls == kButtonClass && w->check == BST_CHECKED) parts.push_back("checked");
  if (w->cls == kUpDownClass) {
    std::string s = "pos " + std::to_string(w->updown.pos);
    if (const Window* b = wm.Find(w->updown.buddy)) s += ", buddy #" + std::to_string(b->id);
    if (w->style & UDS_WRAP) s += ", wraps";
    if (w->updown.expanded) s += ", expanded";
    parts.push_back(s);
  }
  if (w->cls == kStaticClass && w->image) {
    if (const Bitmap* b = wm.BitmapOf(w->image)) {
      parts.push_back(std::to_string(b->width) + "x" + std::to_string(b->height));
    }
  }
  bool isList = w->cls == kListBoxClass || w->cls == kComboBoxClass;
  if (isList) parts.push_back("selected " + std::to_string(w->list.selection));
  if (w->dropped) parts.push_back("dropped");
  if (w->extra) {
    if (std::string d = w->extra->Describe(); !d.empty()) parts.push_back(d);
  }
  if (w->scroll) {
    for (int bar : {0, 1}) {
      const ScrollBarState& b = w->scroll->bar[bar];
      // A scroll bar with an empty range and no page is taken as unused and not shown.
      if (b.max == b.min && b.page == 0) continue;
      parts.push_back(std::string(bar ? "v" : "h") + "-scroll " + std::to_string(b.pos) + " of " +
                      std::to_string(b.min) + ".." + std::to_string(b.max) + " page " +
                      std::to_string(b.page));
    }
  }
  if (!w->Visible()) parts.push_back("hidden");
  if (!w->Enabled()) parts.push_back("disabled");
  if (wm.GetFocus() == hwnd) parts.push_back("focused");
  // Foreground, topmost and shell flags apply only to top-level windows.
  if (!w->IsChild()) {
    if (foreground == hwnd) parts.push_back("foreground");
    if (w->topmost) parts.push_back("topmost");
    if (w->dialog && (w->dialog->shellFlags & SHIDIF_DONEBUTTON)) parts.push_back("done button");
    if (w->dialog && (w->dialog->shellFlags & SHIDIF_SIZEDLGFULLSCREEN)) {
      parts.push_back("full screen");
    }
  }
  // A child's font is shown only when it differs from its parent dialog's font, as height/weight,
  // for example "font -13/700".
  if (w->font && w->IsChild()) {
    const Window* parent = wm.Find(w->parent);
    bool dialogFont = parent && parent->dialog && parent->dialog->font == w->font;
    const LogFont* f = wm.FontOf(w->font);
    if (!dialogFont && f) {
      parts.push_back("font " + std::to_string(f->height) + "/" + std::to_string(f->weight));
    }
  }
  if (!parts.empty()) {
    // Attributes follow a child after a space; a top-level window has them in brackets.
    out << (w->IsChild() ? " " : " [");
    for (size_t i = 0; i < parts.size(); ++i) out << (i ? ", " : "") << parts[i];
    if (!w->IsChild()) out << "]";
  }
  out << "\n";
  if (isList) {
    std::vector<std::string> items;
    for (size_t i = 0; i < w->list.items.size(); ++i) {
      const ListItem& item = w->list.items[i];
      // For example, [3]* "Germany" data=276, where the star marks the selected item.
      items.push_back("[" + std::to_string(i) + "]" +
                      (static_cast<int>(i) == w->list.selection ? "*" : "") + " " +
                      Quote(item.text) + " data=" + std::to_string(item.data));
    }
    // Items are indented four spaces past their list's own line.
    ListLines(items, w->list.selection, options.longList, indent + "    ", out);
  }
  if (w->extra) {
    ListLines(w->extra->Lines(), w->extra->SelectedLine(), options.longList, indent + "    ", out);
  }
  for (Hwnd c : w->children) DumpWindow(wm, c, foreground, options, depth + 1, out);
}

}  // namespace

std::u16string VisibleText(const Window& w) {
  // One bullet per UTF-16 unit of the real text, whatever mask character is set.
  if (w.cls == kEditClass && w.edit.passwordChar) return std::u16string(w.text.size(), kBullet);
  return w.text;
}

// Hidden windows are left out and lists of more than 10 items are shortened.
DumpOptions ReadableDump() { return {.hidden = false, .longList = 10}; }

std::string DumpWindowTree(const WindowManager& wm, Hwnd hwnd) {
  return DumpWindowTree(wm, hwnd, wm.GetForegroundWindow(), DumpOptions{});
}

std::string DumpWindowTree(const WindowManager& wm, Hwnd hwnd, Hwnd foreground,
                           const DumpOptions& options) {
  std::ostringstream out;
  DumpWindow(wm, hwnd, foreground, options, 0, out);
  return out.str();
}

std::string DumpTopLevels(const WindowManager& wm) {
  return DumpTopLevels(wm, wm.GetForegroundWindow());
}

std::string DumpTopLevels(const WindowManager& wm, Hwnd foreground) {
  std::ostringstream out;
  // Each top-level window is dumped with default options, so hidden windows and full lists are
  // included.
  for (Hwnd h : wm.TopLevelWindows()) DumpWindow(wm, h, foreground, DumpOptions{}, 0, out);
  return out.str();
}

}  // namespace zorvex::platform::ui
