// A person's actions on the common controls, the property sheet and scroll bars, next to the
// ones of user_actions.h and checked the same way (shown, enabled, not behind a modal dialog).
#pragma once

#include <string>
#include <vector>

#include "ui/user_actions.h"

namespace zorvex::platform::ui {

class ControlActions {
 public:
  using Outcome = UserActions::Outcome;
  explicit ControlActions(WindowManager& wm) : wm_(wm), user_(wm) {}

  // Taps tab index of a tab control, or of a property sheet's tab row.
  Outcome PickTab(Hwnd tabOrSheet, int index);
  // Taps a row of a list view (select), or taps it twice (activate).
  Outcome SelectRow(Hwnd listView, int row);
  Outcome ActivateRow(Hwnd listView, int row);
  // Taps a column header of a list view.
  Outcome ClickColumn(Hwnd listView, int column);
  // Chooses a command of a command bar (or of the command bar of its owner).
  Outcome ChooseBarCommand(Hwnd barOrOwner, int command);
  // Moves a window's scroll bar: code SB_*; for SB_THUMBTRACK/SB_THUMBPOSITION the thumb goes
  // to position first.
  Outcome Scroll(Hwnd hwnd, int bar, int code, int position = 0);

 private:
  WindowManager& wm_;
  UserActions user_;
};

// Control id of dialog, looked for among its children first, then inside its visible child
// dialogs (the pages of a property sheet); kNoWindow when none.
Hwnd FindControl(WindowManager& wm, Hwnd dialog, int id);

// The ui-request verbs of these actions (see ui_server.h):
//   tab HWND INDEX            pick a tab of the sheet (or tab control) HWND
//   row HWND ID INDEX         select row INDEX of list view ID
//   open HWND ID INDEX        activate (double-tap) row INDEX of list view ID
//   column HWND ID INDEX      tap column INDEX of list view ID
//   bar HWND COMMAND          choose a command of HWND's command bar
//   scroll HWND h|v CODE [POSITION]
bool IsControlRequest(const std::string& verb);
bool PerformControlRequest(WindowManager& wm, Hwnd hwnd, const std::vector<std::string>& request,
                           std::string* payload, std::string* error);

}  // namespace zorvex::platform::ui
