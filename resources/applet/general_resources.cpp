// The General page (106): the take-over switch and the calling-card profiles; and the
// calling card profile dialog (108), full screen with OK and Cancel on the menu bar.
#include "resources/applet/applet_resources.h"
#include "resources/applet/page_resources.h"
#include "ui/messages.h"

namespace zorvex::resources::applet {

namespace {

using namespace platform::ui;

constexpr uint32_t kLabel = WS_VISIBLE | SS_LEFT;
constexpr uint32_t kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr uint32_t kList = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr uint32_t kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr int kStatic = 0xFFFF;

DialogTemplate GeneralPage() {
  DialogTemplate t = PageTemplate(kGeneralPage, kGeneralTitle, u"General");
  std::u16string label(kStaticClass), combo(kComboBoxClass), button(kButtonClass);
  uint32_t radio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
  t.items.insert(t.items.end(),
                 {
                     {kStatic, label, u"Calling:", kLabel, 6, 36, 54, 10},
                     {kEnableRadio, button, u"Enable", radio | WS_GROUP, 62, 34, 44, 12},
                     {kDisableRadio, button, u"Disable", radio, 108, 34, 48, 12},
                     {kStatic, label, u"Calling card:", kLabel | WS_GROUP, 6, 54, 150, 10},
                     {kProfileList, combo, u"", kList | WS_GROUP, 6, 65, 148, 12},
                     {kNewProfileButton, button, u"New...", kButton, 6, 84, 46, 14},
                     {kEditProfileButton, button, u"Edit...", kButton, 57, 84, 46, 14},
                     {kDeleteProfileButton, button, u"Delete", kButton, 108, 84, 46, 14},
                 });
  return t;
}

DialogTemplate ProfileDialog() {
  DialogTemplate t;
  t.id = kProfileDialog;
  t.title = u"Calling card profile";
  t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  t.cx = 160;
  t.cy = 150;
  std::u16string label(kStaticClass), edit(kEditClass), combo(kComboBoxClass), button(kButtonClass);
  t.items = {
      {kStatic, label, u"Profile name:", kLabel, 4, 4, 152, 9},
      {kProfileNameEdit, edit, u"", kEdit | WS_GROUP, 4, 14, 152, 12},
      {kStatic, label, u"Account number:", kLabel, 4, 30, 152, 9},
      {kAccountNumberEdit, edit, u"", kEdit, 4, 40, 152, 12},
      {kStatic, label, u"PIN:", kLabel, 4, 56, 152, 9},
      {kPinEdit, edit, u"", kEdit | ES_PASSWORD, 4, 66, 152, 12},
      {kStatic, label, u"Card provider:", kLabel, 4, 82, 152, 9},
      {kCardProviderList, combo, u"", kList, 4, 92, 152, 12},
      {kStatic, label, u"Home location:", kLabel, 4, 108, 152, 9},
      {kHomeLocationList, combo, u"", kList, 4, 118, 100, 12},
      {kDetectButton, button, u"Detect", kButton, 108, 117, 48, 14},
  };
  return t;
}

}  // namespace

void AddGeneralResources(ModuleResources& r) {
  r.dialogs[kGeneralPage] = GeneralPage();
  r.dialogs[kProfileDialog] = ProfileDialog();
  r.strings[kAutodetectionFailedString] = u"Autodetection failed !";
  r.strings[kCouldNotSaveString] = u"Could not save:";
  r.strings[kNothingLostString] =
      u"Nothing you entered is lost: the settings stay open. Tap OK to try again, or Cancel "
      u"to leave without saving.";
  r.strings[kDamagedFileString] =
      u"could not be read whole, and saving replaces it.\n\nKeep a copy of the damaged file and "
      u"save?";
  r.strings[kPinNotProtectedString] =
      u"The PIN cannot be stored safely on this device, so it was not changed.";
  r.strings[kRegistrySettingsString] = u"the settings in the registry";
  r.strings[kNoCopyKeptString] = u"(no copy of the damaged file could be kept)";
  r.strings[kPinNotProtectedNoteString] = u"(a PIN could not be protected)";
  r.strings[kSavedString] = u"Saved:";
  r.strings[kNothingSavedString] = u"Nothing was saved.";
  r.strings[kRegistryUnchangedString] =
      u"Nothing changed in the registry: calls go on with the switch and the card as they were "
      u"published before.";
  r.strings[kChangedElsewhereNoteString] =
      u"(changed by another program while the settings were open)";
  r.strings[kChangedElsewhereString] =
      u"Nothing was saved over the other program's changes. To see them, tap Cancel and open "
      u"the settings again.";
  r.strings[kStoreBusyNoteString] = u"(another program is saving it; try again)";
  r.strings[kRegistryBusyNoteString] = u"(in use by another program, or it cannot be written)";
  r.strings[kCardNumberCharsString] =
      u"The account number and the PIN can hold only what a phone dials: the digits 0 to 9, * "
      u"and #.";
}

}  // namespace zorvex::resources::applet
