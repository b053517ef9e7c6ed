/*
 * Builds the applet's message boxes from module string resources, each captioned with the
 * product-title string and shown through the window manager.
 */
#include "applet/pages/applet_messages.h"

#include "resources/applet/applet_resources.h"
#include "ui/messages.h"

namespace zorvex::applet {

std::u16string ModuleString(int id) {
  const std::u16string* text = ui::FindStringResource(TheModule().instance, id);
  return text ? *text : std::u16string();
}

int AppletMessage(Hwnd owner, std::u16string_view text, uint32_t type) {
  // The caption is looked up again for each box.
  return Wm().MessageBox(owner, text, ModuleString(resources::applet::kProductTitleString), type);
}

void ShowExclamation(Hwnd owner, std::u16string_view text) {
  AppletMessage(owner, text, ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

void ReportUnsaved(Hwnd owner, const std::vector<std::u16string>& what) {
  namespace res = resources::applet;
  // With items A and B, the text is the could-not-save line, A, B, a blank line, and then the
  // nothing-lost line.
  std::u16string text = ModuleString(res::kCouldNotSaveString) + u"\n";
  for (const std::u16string& item : what) text += item + u"\n";
  text += u"\n" + ModuleString(res::kNothingLostString);
  AppletMessage(owner, text, ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

void ShowTableError(Hwnd owner, const CTableException& error) {
  std::u16string text(TableErrorMessage(error.code));
  text += u"\n\n";
  text += error.path;
  ShowExclamation(owner, text);
}

}  // namespace zorvex::applet
