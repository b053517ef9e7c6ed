#include "resources/applet/applet_resources.h"
#include "resources/applet/page_resources.h"
#include "ui/messages.h"

namespace zorvex::resources::applet {

namespace ui = platform::ui;

namespace {

constexpr int kPlainText = -1;  // statics nobody looks up

ui::DialogTemplate UpdatePage() {
  ui::DialogTemplate t = PageTemplate(kUpdatePage, kUpdateTitle, u"Update");
  t.items.push_back({kPlainText, u"Static",
                     u"To check for a newer version of calling card database, tap on the button "
                     u"below",
                     ui::WS_VISIBLE | ui::SS_LEFT, 6, 34, 148, 30});
  t.items.push_back({kCheckForUpdatesButton, u"Button", u"Check for updates",
                     ui::WS_VISIBLE | ui::WS_TABSTOP | ui::BS_PUSHBUTTON, 40, 70, 80, 14});
  return t;
}

// Shown while the tool runs; its one button stops the tool.
ui::DialogTemplate ProgressDialog() {
  ui::DialogTemplate t;
  t.id = kUpdateProgressDialog;
  t.title = u"Update";
  t.style = ui::WS_POPUP | ui::WS_CAPTION | ui::DS_SETFONT;
  t.cx = 160;
  t.cy = 150;
  t.items = {
      {kPlainText, u"Static", u"Updating...", ui::WS_VISIBLE | ui::SS_CENTER, 6, 30, 148, 10},
      {kPlainText, u"Static", u"This action can take a few minutes", ui::WS_VISIBLE | ui::SS_CENTER,
       6, 44, 148, 10},
      {ui::IDCANCEL, u"Button", u"Cancel update",
       ui::WS_VISIBLE | ui::WS_TABSTOP | ui::BS_PUSHBUTTON, 40, 70, 80, 14},
  };
  return t;
}

// The log viewer: one read-only edit that the dialog stretches over its whole area.
ui::DialogTemplate LogFileDialog() {
  ui::DialogTemplate t;
  t.id = kLogFileDialog;
  t.title = u"Log file";
  t.style = ui::WS_POPUP | ui::WS_CAPTION | ui::DS_SETFONT;
  t.cx = 160;
  t.cy = 150;
  t.items = {{kLogFileEdit, u"Edit", u"",
              ui::WS_VISIBLE | ui::WS_TABSTOP | ui::WS_VSCROLL | ui::ES_MULTILINE | ui::ES_READONLY,
              0, 0, 160, 150}};
  return t;
}

}  // namespace

void AddUpdateResources(platform::ui::ModuleResources& r) {
  r.dialogs[kUpdatePage] = UpdatePage();
  r.dialogs[kUpdateProgressDialog] = ProgressDialog();
  r.dialogs[kLogFileDialog] = LogFileDialog();
  r.strings[kUpdateCannotStartString] = u"Unable to start update service";
  r.strings[kUpdateStoppedString] = u"Update tool terminated by user !";
  r.strings[kUpdateFailedString] = u"An error occured\n\nWould you like to see log file ?";
  r.strings[kUpdateDoneString] = u"Data were updated successfully";
  r.strings[kUpdateNothingNewString] = u"No new data available";
}

}  // namespace zorvex::resources::applet
