// A small dialog with one of every control the call-time dialogs use, and a recorder of the
// notifications its procedure receives.
#pragma once

#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "ui/window_manager.h"

namespace zorvex::platform::ui::demo {

enum : int {
  kContinue = 3,
  kProfile = 202,   // drop-down with edit
  kLocation = 203,  // drop-down list, sorted
  kAccess = 214,    // drop-down with edit
  kInternational = 210,
  kLocal = 212,
  kHome = 213,  // hidden in the template, same place as 212
  kRemember = 220,
  kTone = 230,  // a second radio group
  kPulse = 231,
  kPin = 300,  // masked
  kAccount = 302,
  kList = 1000,  // one-line sorted list with a wrapping spinner
  kListSpin = 1002,
  kCallList = 1001,  // unsorted
  kCallSpin = 1003,
  kLabel = 2001,
  kImage = 5040,
};
constexpr int kTalk = 1;
constexpr int kCancel = 2;
constexpr int kMore = 40;  // in the right soft key's popup

DialogTemplate Template();
// "Talk" on the left soft key, a popup with "Cancel" and "More" on the right.
MenuTemplate Menu();

// One WM_COMMAND or WM_NOTIFY as the dialog saw it.
struct Note {
  uint32_t message = 0;
  int id = 0;
  int code = 0;
  int pos = 0;    // UDN_DELTAPOS only
  int delta = 0;  // UDN_DELTAPOS only
  friend bool operator==(const Note&, const Note&) = default;
};
std::ostream& operator<<(std::ostream& out, const Note& n);
Note Command(int id, int code);
Note Notify(int id, int code, int pos = 0, int delta = 0);

struct Recorder {
  std::vector<Note> notes;
  bool endOnCommand = true;  // commands 1 and 2 end the dialog with their id
  // Runs after a message was recorded; a nonzero result marks it handled.
  std::function<intptr_t(Hwnd, uint32_t, WParam, LParam)> also;

  // The dialog procedure: sets up the menu bar and the full-screen dialog, fills the lists.
  DlgProc Proc(WindowManager& wm);
  std::vector<Note> Take() { return std::exchange(notes, {}); }
};

}  // namespace zorvex::platform::ui::demo
