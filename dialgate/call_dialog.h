// The call-time dialog's logic, shared by the touch-screen and the keypad build: start-up
// values, the two data modes, the full fill, the access-number list, profile and location
// changes, Talk and the plain call. Every rule comes from core/; this class only wires the
// controls to them. Table errors are caught here and shown only when the number's country
// cannot be found out (the kind of call is then the user's to check).
//
// Data mode: the dialog starts on the values the settings applet published in the registry
// and switches, once and for good, to the data files the first time the full fill runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/records.h"
#include "core/stores.h"
#include "dialgate/call_controls.h"
#include "platform/base/env.h"
#include "ui/window_manager.h"

namespace zorvex::dialgate {

class CallDialog {
 public:
  // env needs registry, clock, files, secrets and phone; telephony may be null (the location
  // is then never detected). number is the cleaned command line.
  CallDialog(const platform::Env& env, platform::ui::WindowManager& wm, Build build,
             std::u16string number);
  ~CallDialog();

  // WM_INITDIALOG. May end the dialog at once (the direct domestic call at home, or the
  // ask-off path), in which case it is never shown.
  void Initialise(platform::ui::Hwnd dialog);

  bool PublishedMode() const { return !dataFilesMode_; }
  // The full fill when still in published-defaults mode; true when it ran.
  bool FullFillIfPublished();
  void FullFill();
  void RefreshAccessNumbers();
  // The selected profile item becomes the current profile (in memory only).
  void ChangeProfile();
  // The selected location item gives the location's code, the kind of call is chosen anew.
  void ChangeLocation();
  // Composes, filters and places the calling-card call, then ends the dialog; on a failure
  // it says why and the dialog stays. A call whose handshake cannot be written is not placed
  // (the user is told) and the dialog ends.
  void Talk();
  // Places the number unchanged, then ends the dialog.
  void PlaceUnchanged();
  // Frees the number and ends the dialog with result 2, and with it a message box the dialog
  // still shows.
  void Cancel();
  // Ends the dialog the way every path does: WM_COMMAND 2.
  void SendCancel();
  // The keypad's label font lives from the moment the dialog is shown to WM_DESTROY.
  void DeleteLabelFont();

  CallControls& controls() { return *controls_; }
  platform::ui::WindowManager& wm() { return wm_; }
  platform::ui::Hwnd hwnd() const { return dialog_; }
  std::u16string_view String(int id) const { return ResourcesOf(build_).String(id); }

 private:
  void ReadPublishedStart();
  void ReadPublishedAccessNumber(bool domestic);
  void FillProfiles();
  void FillLocations();
  void FillAccessNumberList(uint32_t locationCode);
  // Dialing code of the selected location through the country table; 0 when none.
  uint32_t SelectedLocationCode();
  void PlaceAndEnd(std::u16string_view dialString);
  void ShowCannotCompose();
  // The country table cannot be read: which file, and that the kind of call is the user's.
  void ShowUnknownDestination(const CTableException& error);
  int TitleId() const;  // the product title's string
  void EnsureCountries();
  void MakeLabelFont();

  const platform::Env& env_;
  platform::ui::WindowManager& wm_;
  Build build_;
  platform::ui::Hwnd dialog_ = platform::ui::kNoWindow;
  std::unique_ptr<CallControls> controls_;

  std::u16string number_;
  uint32_t destinationCode_ = 0;
  bool destinationKnown_ = true;  // false: the country table could not be read whole
  bool ask_ = true;
  bool restricted_ = false;
  uint32_t currentLocation_ = 0;  // country record id, "CurrentLocation"
  uint32_t locationCode_ = 0;     // dialing code of the current location
  uint32_t homeCode_ = 0;         // published "HomeCountryCode"
  bool dataFilesMode_ = false;

  ProfileStore profiles_;
  CardSettingsStore cardSettings_;
  ReferenceTables tables_;
  const ProfileRecord* currentProfile_ = nullptr;
  platform::ui::Hfont labelFont_ = 0;
};

}  // namespace zorvex::dialgate
