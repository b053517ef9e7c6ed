// Pieces shared by several built-in controls: the item list of list and combo boxes, and the
// typing rules of edits and of the edit field of a combo box.
#pragma once

#include <string>
#include <string_view>

#include "ui/window.h"

namespace zorvex::platform::ui {

// Item text order of sorted lists: letters compare without regard to case.
int CompareItemText(std::u16string_view a, std::u16string_view b);
// Adds an item; a sorted list puts it after the items that sort before or equal to it.
// Returns the index where it landed. The selection keeps pointing at its item.
int AddItem(ListState& list, std::u16string_view text, bool sorted);
// Inserts at index (-1: at the end) without sorting; -1 when index is out of range.
int InsertItem(ListState& list, int index, std::u16string_view text);
// Removes an item; the count left, or -1 when index is out of range.
int DeleteItem(ListState& list, int index);
// The first item after startAfter (-1: from the top, wrapping) whose text begins with text
// (exact: equals it), letters without regard to case; -1 when none.
int FindItem(const ListState& list, int startAfter, std::u16string_view text, bool exact);
// Copies the item's text with a terminator to buffer; its length, or -1.
LResult CopyItemText(const ListState& list, int index, LParam buffer);
// Selects index (-1 or out of range: no selection); returns the new selection or -1.
int SelectItem(ListState& list, int index);

// Types one character into text at the edit selection (backspace deletes); false when the
// field refuses it (read-only, limit reached, a letter in a number field).
bool TypeChar(std::u16string& text, EditState& edit, uint32_t style, char16_t ch);
// Sets the selection; end < 0 means the end of the text.
void SetEditSelection(EditState& edit, size_t textLength, int start, int end);

}  // namespace zorvex::platform::ui
