#include "dialgate/dialog_procs.h"

namespace zorvex::dialgate {

namespace {

using namespace platform::ui;
namespace res = resources::dialgate;

bool OnCommand(CallDialog& d, int id, uint16_t code) {
  switch (id) {
    case IDOK:  // Talk on the menu bar, and the Done button
      d.Talk();
      return true;
    case IDCANCEL:
      if (code != 0) return false;
      d.Cancel();
      return true;
    case res::kContinueWithoutCard:
      if (code != BN_CLICKED) return false;
      d.PlaceUnchanged();
      return true;
    case res::kProfileCombo:
    case res::kLocationCombo:
      if (code == CBN_SELCHANGE) {
        id == res::kProfileCombo ? d.ChangeProfile() : d.ChangeLocation();
        return true;
      }
      if (code == CBN_DROPDOWN) {
        // Opening a list is when the published values no longer suffice.
        d.FullFillIfPublished();
        return true;
      }
      return false;
    case res::kInternationalRadio:
    case res::kLocalRadio:
    case res::kHomeRadio:
      if (code != BN_CLICKED) return false;
      d.FullFillIfPublished();
      d.RefreshAccessNumbers();
      return true;
    default:
      return false;
  }
}

}  // namespace

DlgProc TouchDialogProc(CallDialog& dialog) {
  return [&dialog](Hwnd hwnd, uint32_t message, WParam wParam, LParam) -> intptr_t {
    switch (message) {
      case WM_INITDIALOG:
        dialog.Initialise(hwnd);
        return 1;
      case WM_COMMAND:
        return OnCommand(dialog, LoWord(wParam), HiWord(wParam)) ? 1 : 0;
      default:
        return 0;
    }
  };
}

}  // namespace zorvex::dialgate
