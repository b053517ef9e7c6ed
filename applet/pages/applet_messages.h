// The applet's message boxes: the product title as caption, texts from the module's strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "applet/framework/module.h"
#include "core/table_file.h"

namespace zorvex::applet {

// A string resource of the module; empty when it has none.
std::u16string ModuleString(int id);
// A message box captioned with the product title; the answer (IDOK, IDYES, ...).
int AppletMessage(Hwnd owner, std::u16string_view text, uint32_t type);
// text with the product title as caption and the exclamation icon.
void ShowExclamation(Hwnd owner, std::u16string_view text);
// What the sheet's OK could not save, named one per line, and that nothing typed is lost (the
// sheet stays open), with the exclamation icon.
void ReportUnsaved(Hwnd owner, const std::vector<std::u16string>& what);
// A table that could not be loaded: the code's text, a blank line and the file's path, with
// the exclamation icon.
void ShowTableError(Hwnd owner, const CTableException& error);

}  // namespace zorvex::applet
