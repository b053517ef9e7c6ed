/*
 * Looks up module strings and shows exclamation boxes captioned with the product title; a table
 * error is shown as its code's message, a blank line and the file path.
 */
#include "applet/pages/card_texts.h"

#include "resources/applet/applet_resources.h"

namespace zorvex::applet {

std::u16string ModuleText(int id) {
  const std::u16string* text = ui::FindStringResource(TheModule().instance, id);
  return text ? *text : std::u16string();
}

void ShowExclamation(Hwnd owner, std::u16string_view text) {
  Wm().MessageBox(owner, text, ModuleText(resources::applet::kProductTitleString),
                  ui::MB_ICONEXCLAMATION);
}

void ShowTableError(Hwnd owner, const CTableException& error) {
  std::u16string text(TableErrorMessage(error.code));
  text += u"\n\n";
  text += error.path;
  ShowExclamation(owner, text);
}

}  // namespace zorvex::applet
