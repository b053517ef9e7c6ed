// The controls of the call-time dialog as the shared logic sees them. The touch-screen build
// shows profile, location and access number in combo boxes and the kind of call in radio
// buttons; the keypad build uses one-line sorted lists and a call-type list. Everything else
// of the dialog is the same code for both.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/call_kind.h"
#include "resources/dialgate/dialgate_resources.h"
#include "ui/window_manager.h"

namespace zorvex::dialgate {

enum class Build { Touch, Keypad };

enum class ListRole { Profile, Location, Access };

class CallControls {
 public:
  virtual ~CallControls() = default;

  virtual void Reset(ListRole list) = 0;
  // Adds an item with its data; returns the index where it landed (a sorted list places it
  // by its text), -1 when it could not be added.
  virtual int Add(ListRole list, std::u16string_view text, intptr_t data) = 0;
  // Selects an item (-1: none); a program's change, so the dialog hears nothing of it.
  virtual void Select(ListRole list, int index) = 0;
  virtual int Selection(ListRole list) = 0;  // -1 when nothing is selected
  virtual int Count(ListRole list) = 0;
  // The item's data; -1 for an index that names no item.
  virtual intptr_t ItemData(ListRole list, int index) = 0;

  // A profile name known only from the published defaults: the combo's text, or the only
  // and selected item of the keypad's list.
  virtual void ShowProfileName(std::u16string_view name) = 0;
  // A single access number (published, or stored with the card settings): the combo's text,
  // or an item of the keypad's list that is then selected.
  virtual void ShowAccessNumber(std::u16string_view number) = 0;
  virtual void EnableAccess(bool enable) = 0;
  // The access number as the user left it, which a card without a dialing sequence dials.
  virtual std::u16string AccessText() = 0;

  // The kind-of-call controls: choice checked, and the domestic one named by domesticLabel (a
  // "Local call" at home, a "Home call" while travelling).
  virtual void SetCallType(const CallKindChoice& choice, CallLabel domesticLabel) = 0;
  // The kind the user chose; CallKind::None when none is chosen.
  virtual CallKind ChosenKind() = 0;
};

std::unique_ptr<CallControls> MakeTouchControls(platform::ui::WindowManager& wm,
                                                platform::ui::Hwnd dialog);
std::unique_ptr<CallControls> MakeKeypadControls(platform::ui::WindowManager& wm,
                                                 platform::ui::Hwnd dialog);

const resources::dialgate::DialogResources& ResourcesOf(Build build);

}  // namespace zorvex::dialgate
