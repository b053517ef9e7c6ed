/*
 * Keeps the item lists, selections and edit text of the simple controls consistent across insert,
 * delete, search and typing, and sends WM_COMMAND notifications to a control's parent. Every item
 * comparison goes through CompareItemText, a case-folded ordering, so sorted insertion and
 * searching agree. Insertions and deletions shift the selection index so it keeps pointing at the
 * same item.
 */
#include "ui/control_parts.h"

#include <algorithm>

#include "platform/base/text.h"
#include "ui/messages.h"
#include "ui/window_manager.h"

namespace zorvex::platform::ui {

// Compares code unit by code unit after folding case; a string that is a prefix of the other sorts
// first, so "ab" comes before "abc".
int CompareItemText(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = FoldCase(a[i]), y = FoldCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// upper_bound places the new item after any equal ones, so adding "b" to [a, B, c] lands it at
// index 2.
int AddItem(ListState& list, std::u16string_view text, bool sorted) {
  auto pos = list.items.end();
  if (sorted) {
    pos = std::upper_bound(list.items.begin(), list.items.end(), text,
                           [](std::u16string_view t, const ListItem& item) {
                             return CompareItemText(t, item.text) < 0;
                           });
  }
  int index = static_cast<int>(pos - list.items.begin());
  list.items.insert(pos, ListItem{std::u16string(text), 0});
  // A selection at or after the new slot moves down by one so it stays on the same item.
  if (list.selection >= index) ++list.selection;
  return index;
}

int InsertItem(ListState& list, int index, std::u16string_view text) {
  int count = static_cast<int>(list.items.size());
  // A negative index appends; an index past the end fails with -1.
  if (index < 0) index = count;
  if (index > count) return -1;
  list.items.insert(list.items.begin() + index, ListItem{std::u16string(text), 0});
  if (list.selection >= index) ++list.selection;
  return index;
}

// Returns the count that remains; deleting the selected item clears the selection.
int DeleteItem(ListState& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.items.size())) return -1;
  list.items.erase(list.items.begin() + index);
  if (list.selection == index) {
    list.selection = -1;
  } else if (list.selection > index) {
    --list.selection;
  }
  return static_cast<int>(list.items.size());
}

int FindItem(const ListState& list, int startAfter, std::u16string_view text, bool exact) {
  int count = static_cast<int>(list.items.size());
  if (count == 0) return -1;
  // The search starts just after startAfter and wraps around: with 4 items and startAfter 2 it
  // checks 3, 0, 1, 2.
  int start = (startAfter < 0 || startAfter >= count) ? 0 : startAfter + 1;
  for (int k = 0; k < count; ++k) {
    int i = (start + k) % count;
    std::u16string_view item = list.items[i].text;
    // In prefix mode an empty text matches the first item checked.
    if (exact ? CompareItemText(item, text) == 0
              : item.size() >= text.size() &&
                    CompareItemText(item.substr(0, text.size()), text) == 0) {
      return i;
    }
  }
  return -1;
}

// Returns the length without the terminator; a null buffer asks only for the length, and a buffer
// must hold length plus one characters.
LResult CopyItemText(const ListState& list, int index, LParam buffer) {
  if (index < 0 || index >= static_cast<int>(list.items.size())) return -1;
  const std::u16string& text = list.items[index].text;
  if (buffer) {
    char16_t* out = ParamPtr<char16_t>(buffer);
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = u'\0';
  }
  return static_cast<LResult>(text.size());
}

int SelectItem(ListState& list, int index) {
  bool valid = index >= 0 && index < static_cast<int>(list.items.size());
  list.selection = valid ? index : -1;
  return list.selection;
}

// Backspace deletes the selection, or the character before the caret when nothing is selected.
// Control characters are refused, and afterwards the caret collapses after the change.
bool TypeChar(std::u16string& text, EditState& edit, uint32_t style, char16_t ch) {
  if (style & ES_READONLY) return false;
  size_t start = std::min<size_t>(edit.selStart, text.size());
  size_t end = std::min<size_t>(std::max(edit.selStart, edit.selEnd), text.size());
  if (ch == VK_BACK) {
    if (start == end) {
      if (start == 0) return false;
      --start;
    }
    text.erase(start, end - start);
  } else {
    if (ch < 0x20) return false;
    if ((style & ES_NUMBER) && (ch < u'0' || ch > u'9')) return false;
    // The limit counts the text after the selection is replaced: with limit 5, "abcde" and two
    // characters selected, 5 - 2 + 1 = 4 is accepted.
    if (text.size() - (end - start) + 1 > edit.limit) return false;
    text.replace(start, end - start, 1, ch);
    ++start;
  }
  edit.selStart = edit.selEnd = static_cast<int>(start);
  return true;
}

void SetEditSelection(EditState& edit, size_t textLength, int start, int end) {
  int length = static_cast<int>(textLength);
  if (end < 0 || end > length) end = length;
  start = std::clamp(start, 0, length);
  edit.selStart = start;
  edit.selEnd = end;
}

// Without a parent nothing is sent; the id and code are packed into 16-bit words.
void NotifyParent(WindowManager& wm, Hwnd control, uint16_t code) {
  Hwnd parent = wm.GetParent(control);
  if (!parent) return;
  auto id = static_cast<uint16_t>(wm.GetDlgCtrlID(control));
  wm.SendMessage(parent, WM_COMMAND, MakeWParam(id, code), static_cast<LParam>(control));
}

}  // namespace zorvex::platform::ui
