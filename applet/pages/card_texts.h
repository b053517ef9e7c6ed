// Texts and message boxes of the Card settings page and the dialing sequence editor: strings
// of the module's table, and the exclamation box with the product title as caption.
#pragma once

#include <string>
#include <string_view>

#include "applet/framework/module.h"
#include "core/table_file.h"

namespace zorvex::applet {

// A string of the module's table; empty when the module has none with that id.
std::u16string ModuleText(int id);
// text with the product title as caption and the exclamation icon.
void ShowExclamation(Hwnd owner, std::u16string_view text);
// A table that could not be read: the message for its code, two line breaks, the path.
void ShowTableError(Hwnd owner, const CTableException& error);

}  // namespace zorvex::applet
