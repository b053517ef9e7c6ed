#include <memory>

#include "dialgate/dialog_procs.h"

namespace zorvex::dialgate {

namespace {

using namespace platform::ui;
namespace res = resources::dialgate;

// The step of the last spinner movement. Only ever non-zero in published-defaults mode,
// where the list being stepped holds just the published item: the full fill rebuilds it and
// the step is applied to the rebuilt list.
struct KeypadState {
  int spinStep = 0;
};

// After a full fill, the user's step from the store's selected item, wrapping as the
// spinner does.
void ApplySpinStep(CallControls& controls, ListRole list, int step) {
  int count = controls.Count(list);
  int sel = controls.Selection(list);
  if (count <= 0 || sel < 0) return;
  controls.Select(list, ((sel + step) % count + count) % count);
}

bool OnCommand(CallDialog& d, const KeypadState& state, int id, uint16_t code) {
  switch (id) {
    case res::kTalkCommand:
      d.Talk();
      return true;
    case res::kKeypadPlainCallCommand:
      if (code != 0) return false;
      d.PlaceUnchanged();
      return true;
    case IDCANCEL:
      if (code != 0) return false;
      d.Cancel();
      return true;
    case res::kProfileList:
    case res::kLocationList: {
      if (code != LBN_SELCHANGE) return false;
      ListRole role = id == res::kProfileList ? ListRole::Profile : ListRole::Location;
      if (d.FullFillIfPublished()) ApplySpinStep(d.controls(), role, state.spinStep);
      role == ListRole::Profile ? d.ChangeProfile() : d.ChangeLocation();
      return true;
    }
    case res::kCallTypeList:
      if (code != LBN_SELCHANGE) return false;
      d.FullFillIfPublished();
      d.RefreshAccessNumbers();
      return true;
    default:
      return false;
  }
}

bool OnNotify(CallDialog& d, KeypadState& state, const NotifyHeader& hdr) {
  if (hdr.code == UDN_EXPAND &&
      (hdr.idFrom == res::kProfileSpinner || hdr.idFrom == res::kLocationSpinner)) {
    d.FullFillIfPublished();
    return true;
  }
  if (hdr.code == UDN_DELTAPOS) {
    const auto& step = reinterpret_cast<const UpDownNotify&>(hdr);
    state.spinStep = d.PublishedMode() ? step.iDelta : 0;
    return true;  // the step goes ahead (message result 0)
  }
  return false;
}

}  // namespace

DlgProc KeypadDialogProc(CallDialog& dialog) {
  auto state = std::make_shared<KeypadState>();
  return [&dialog, state](Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) -> intptr_t {
    switch (message) {
      case WM_INITDIALOG:
        dialog.Initialise(hwnd);
        return 1;
      case WM_COMMAND:
        return OnCommand(dialog, *state, LoWord(wParam), HiWord(wParam)) ? 1 : 0;
      case WM_NOTIFY:
        return OnNotify(dialog, *state, *ParamPtr<const NotifyHeader>(lParam)) ? 1 : 0;
      case WM_DESTROY:
        dialog.DeleteLabelFont();
        return 1;
      case kKeypadQuitMessage:
        dialog.wm().PostQuitMessage(0);
        return 1;
      default:
        return 0;
    }
  };
}

}  // namespace zorvex::dialgate
