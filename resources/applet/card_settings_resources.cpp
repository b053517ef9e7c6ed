// The Card settings page and the three dialogs of the dialing sequence editor, with their
// strings.
#include "platform/ui/messages.h"
#include "resources/applet/applet_resources.h"
#include "resources/applet/page_resources.h"

namespace zorvex::resources::applet {

namespace {

using namespace platform::ui;

constexpr int kStatic = 0xFFFF;
constexpr uint32_t kLabel = WS_VISIBLE | SS_LEFT;
constexpr uint32_t kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

const std::u16string kLabelClass(kStaticClass);
const std::u16string kButtonCls(kButtonClass);

DialogTemplate CardSettingsPage() {
  DialogTemplate t = PageTemplate(kCardSettingsPage, kCardSettingsTitle, u"Card settings");
  std::u16string edit(kEditClass), combo(kComboBoxClass);
  std::vector<DialogItem> items = {
      {kStatic, kLabelClass, u"Card provider:", kLabel, 4, 32, 152, 9},
      {kCardProviderField, edit, u"",
       WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY, 4, 42, 152, 12},
      {kStatic, kLabelClass, u"Current location:", kLabel, 4, 59, 152, 9},
      {kLocationList, combo, u"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 4, 69,
       104, 12},
      {kDetectButton, kButtonCls, u"Detect", kButton, 112, 69, 44, 12},
      {kInternationalCallsButton, kButtonCls, u"International calls", kButton, 4, 90, 152, 14},
      {kLocalCallsButton, kButtonCls, u"Local calls", kButton, 4, 108, 152, 14},
      // In the place of "Local calls", shown instead of it while the user is travelling.
      {kHomeCallsButton, kButtonCls, u"Home calls", WS_TABSTOP | BS_PUSHBUTTON, 4, 108, 152, 14},
  };
  t.items.insert(t.items.end(), items.begin(), items.end());
  return t;
}

// Full screen between the top bar and the menu bar (OK and Cancel on the soft keys).
DialogTemplate SequenceEditor() {
  DialogTemplate t;
  t.id = kSequenceEditor;
  t.title = u"Dialing sequence";
  t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  t.cx = 160;
  t.cy = 140;
  std::u16string combo(kComboBoxClass), list(kListBoxClass);
  t.items = {
      {kStatic, kLabelClass, u"Access number:", kLabel, 4, 3, 152, 9},
      {kAccessNumberCombo, combo, u"",
       WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 4, 13, 152, 12},
      {kStepList, list, u"", WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 4, 29,
       110, 58},
      {kStepUpButton, kButtonCls, u"Up", kButton, 118, 29, 38, 14},
      {kStepDownButton, kButtonCls, u"Down", kButton, 118, 45, 38, 14},
      {kStepDeleteButton, kButtonCls, u"Delete", kButton, 118, 61, 38, 14},
      {kAddAccessNumberButton, kButtonCls, u"Access number", kButton, 4, 91, 74, 14},
      {kAddAccountNumberButton, kButtonCls, u"Account number", kButton, 82, 91, 74, 14},
      {kAddPinButton, kButtonCls, u"PIN", kButton, 4, 107, 74, 14},
      {kAddDestinationButton, kButtonCls, u"Destination number", kButton, 82, 107, 74, 14},
      {kAddDigitsButton, kButtonCls, u"Specify digits...", kButton, 4, 123, 74, 14},
      {kAddWaitButton, kButtonCls, u"Wait for Prompt...", kButton, 82, 123, 74, 14},
  };
  return t;
}

DialogTemplate WaitForDialog() {
  DialogTemplate t;
  t.id = kWaitForDialog;
  t.title = u"Wait for";
  t.style = WS_POPUP | WS_CAPTION | DS_SETFONT | DS_MODALFRAME;
  t.x = 4;
  t.y = 24;
  t.cx = 152;
  t.cy = 98;
  std::u16string edit(kEditClass), spin(kUpDownClass);
  t.items = {
      {kStatic, kLabelClass,
       u"Select the type of prompt to wait before continuing with the dialing sequence", kLabel, 4,
       4, 144, 26},
      {kWaitDialToneRadio, kButtonCls, u"Wait for a dial tone",
       WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 4, 32, 144, 11},
      {kWaitTimeRadio, kButtonCls, u"Wait for a specific length of time",
       WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, 4, 45, 144, 11},
      {kWaitSecondsField, edit, u"", WS_VISIBLE | WS_BORDER | ES_READONLY | WS_GROUP, 16, 60, 30,
       12},
      // The spinner's buddy is the seconds field just before it; the dialog writes the field.
      {kWaitSpinner, spin, u"", WS_VISIBLE | UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 46, 60,
       10, 12},
      {kStatic, kLabelClass, u"seconds", kLabel, 60, 62, 60, 9},
      {IDOK, kButtonCls, u"OK", kButton | WS_GROUP, 28, 80, 44, 14},
      {IDCANCEL, kButtonCls, u"Cancel", kButton, 80, 80, 44, 14},
  };
  return t;
}

DialogTemplate DigitsDialog() {
  DialogTemplate t;
  t.id = kDigitsDialog;
  t.title = u"Specify digits";
  t.style = WS_POPUP | WS_CAPTION | DS_SETFONT | DS_MODALFRAME;
  t.x = 4;
  t.y = 24;
  t.cx = 152;
  t.cy = 56;
  std::u16string edit(kEditClass);
  t.items = {
      {kStatic, kLabelClass, u"Digits", kLabel, 4, 6, 144, 9},
      {kDigitsField, edit, u"", WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 4, 16, 144,
       12},
      {IDOK, kButtonCls, u"OK", kButton | WS_GROUP, 28, 36, 44, 14},
      {IDCANCEL, kButtonCls, u"Cancel", kButton, 80, 36, 44, 14},
  };
  return t;
}

}  // namespace

void AddCardSettingsResources(ModuleResources& r) {
  r.dialogs[kCardSettingsPage] = CardSettingsPage();
  r.dialogs[kSequenceEditor] = SequenceEditor();
  r.dialogs[kWaitForDialog] = WaitForDialog();
  r.dialogs[kDigitsDialog] = DigitsDialog();
  r.strings[kStepAccessNumberString] = u"Dial the access number";
  r.strings[kStepAccountNumberString] = u"Dial the account number";
  r.strings[kStepPinString] = u"Dial PIN";
  r.strings[kStepDestinationString] = u"Dial the destination number";
  r.strings[kStepDialToneString] = u"Wait for dial tone";
  r.strings[kStepWaitForString] = u"Wait for";
  r.strings[kStepSecondsString] = u"seconds";
  r.strings[kStepWaitFormatString] = u"%s %d %s";
  r.strings[kStepDialString] = u"Dial";
  r.strings[kStepDigitsFormatString] = u"%s %s";
  r.strings[kNoProfileForCardString] =
      u"You should add a calling card before editing provider\nTap button New...";
  r.strings[kNoProviderString] = u"You should specify card provider in profile settings. ";
  r.strings[kAutodetectionFailedString] = u"Autodetection failed !";
}

}  // namespace zorvex::resources::applet
