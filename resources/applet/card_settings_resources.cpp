// The Card settings page and the three dialogs of the dialing sequence editor, with their
// strings.
#include "resources/applet/applet_resources.h"
#include "resources/applet/page_resources.h"
#include "ui/messages.h"

namespace zorvex::resources::applet {

namespace {

using namespace platform::ui;

// Class names are made inside each function: the resources may be built while the module's
// statics are still being made, so no string object of this file may be used from here.
constexpr int kStatic = 0xFFFF;
// Style of the plain left-aligned labels, shared by all four templates.
constexpr uint32_t kLabel = WS_VISIBLE | SS_LEFT;
// Style of every push button; OK in the two small dialogs adds WS_GROUP to it.
constexpr uint32_t kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// Its controls start at y 32, below the header picture that PageTemplate places 27 units high.
DialogTemplate CardSettingsPage() {
  std::u16string label(kStaticClass), button(kButtonClass);
  DialogTemplate t = PageTemplate(kCardSettingsPage, kCardSettingsTitle, u"Card settings");
  std::u16string edit(kEditClass), combo(kComboBoxClass);
  // The location combo spans 4 to 108 and Detect 112 to 156, keeping a 4-unit margin on both sides
  // of the 160 width; Home calls lacks WS_VISIBLE and shares Local calls' rectangle, so it starts
  // hidden.
  std::vector<DialogItem> items = {
      {kStatic, label, u"Card provider:", kLabel, 4, 32, 152, 9},
      {kCardProviderField, edit, u"",
       WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY, 4, 42, 152, 12},
      {kStatic, label, u"Current location:", kLabel, 4, 59, 152, 9},
      {kLocationList, combo, u"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 4, 69,
       104, 12},
      {kDetectLocationButton, button, u"Detect", kButton, 112, 69, 44, 12},
      {kInternationalCallsButton, button, u"International calls", kButton, 4, 90, 152, 14},
      {kLocalCallsButton, button, u"Local calls", kButton, 4, 108, 152, 14},
      // In the place of "Local calls", shown instead of it while the user is travelling.
      {kHomeCallsButton, button, u"Home calls", WS_TABSTOP | BS_PUSHBUTTON, 4, 108, 152, 14},
  };
  // Appended after the header picture and title, which keep the first two places.
  t.items.insert(t.items.end(), items.begin(), items.end());
  return t;
}

// Full screen between the top bar and the menu bar (OK and Cancel on the soft keys).
DialogTemplate SequenceEditor() {
  std::u16string label(kStaticClass), button(kButtonClass);
  DialogTemplate t;
  // Down and Delete share the numbers 1018 and 1020 with buttons of the Card settings page, which
  // is a different template.
  t.id = kSequenceEditor;
  t.title = u"Dialing sequence";
  // Unlike the Wait for and Specify digits dialogs it sets no position and no DS_MODALFRAME, and
  // it has no OK or Cancel items.
  t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  t.cx = 160;
  // The last button row, at y 123 and 14 high, ends at 137 inside this height of 140.
  t.cy = 140;
  std::u16string combo(kComboBoxClass), list(kListBoxClass);
  // The add buttons form two columns, 4 to 78 and 82 to 156; Up, Down and Delete sit at 29, 45 and
  // 61 beside the step list, which runs from 29 to 87.
  t.items = {
      {kStatic, label, u"Access number:", kLabel, 4, 3, 152, 9},
      {kAccessNumberCombo, combo, u"",
       WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 4, 13, 152, 12},
      {kStepList, list, u"", WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 4, 29,
       110, 58},
      {kStepUpButton, button, u"Up", kButton, 118, 29, 38, 14},
      {kStepDownButton, button, u"Down", kButton, 118, 45, 38, 14},
      {kStepDeleteButton, button, u"Delete", kButton, 118, 61, 38, 14},
      {kAddAccessNumberButton, button, u"Access number", kButton, 4, 91, 74, 14},
      {kAddAccountNumberButton, button, u"Account number", kButton, 82, 91, 74, 14},
      {kAddPinButton, button, u"PIN", kButton, 4, 107, 74, 14},
      {kAddDestinationButton, button, u"Destination number", kButton, 82, 107, 74, 14},
      {kAddDigitsButton, button, u"Specify digits...", kButton, 4, 123, 74, 14},
      {kAddWaitButton, button, u"Wait for Prompt...", kButton, 82, 123, 74, 14},
  };
  return t;
}

DialogTemplate WaitForDialog() {
  std::u16string label(kStaticClass), button(kButtonClass);
  DialogTemplate t;
  t.id = kWaitForDialog;
  t.title = u"Wait for";
  // DS_MODALFRAME and a fixed position at 4, 24 set it apart from the full-screen editor.
  t.style = WS_POPUP | WS_CAPTION | DS_SETFONT | DS_MODALFRAME;
  t.x = 4;
  t.y = 24;
  // OK at 28 to 72 and Cancel at 80 to 124 leave 28 units on each side of this width of 152.
  t.cx = 152;
  t.cy = 98;
  std::u16string edit(kEditClass), spin(kUpDownClass);
  // WS_GROUP on the first radio opens their group and WS_GROUP on the seconds field closes it; the
  // spinner must stay right after the field, which ends at x 46 where the spinner begins.
  t.items = {
      {kStatic, label,
       u"Select the type of prompt to wait before continuing with the dialing sequence", kLabel, 4,
       4, 144, 26},
      {kWaitDialToneRadio, button, u"Wait for a dial tone",
       WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 4, 32, 144, 11},
      {kWaitTimeRadio, button, u"Wait for a specific length of time",
       WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, 4, 45, 144, 11},
      {kWaitSecondsField, edit, u"", WS_VISIBLE | WS_BORDER | ES_READONLY | WS_GROUP, 16, 60, 30,
       12},
      // The spinner's buddy is the seconds field just before it; the dialog writes the field.
      {kWaitSpinner, spin, u"", WS_VISIBLE | UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 46, 60,
       10, 12},
      {kStatic, label, u"seconds", kLabel, 60, 62, 60, 9},
      {IDOK, button, u"OK", kButton | WS_GROUP, 28, 80, 44, 14},
      {IDCANCEL, button, u"Cancel", kButton, 80, 80, 44, 14},
  };
  return t;
}

// Same width, position and button row as Wait for, with the buttons at y 36 ending at 50 inside
// its height of 56.
DialogTemplate DigitsDialog() {
  std::u16string label(kStaticClass), button(kButtonClass);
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
      {kStatic, label, u"Digits", kLabel, 4, 6, 144, 9},
      {kDigitsField, edit, u"", WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 4, 16, 144,
       12},
      {IDOK, button, u"OK", kButton | WS_GROUP, 28, 36, 44, 14},
      {IDCANCEL, button, u"Cancel", kButton, 80, 36, 44, 14},
  };
  return t;
}

}  // namespace

// Registers the four templates under their own IDs, then the strings of the steps and of the two
// messages.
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
  // Takes a string, a number and a string: "Wait for", 5 and "seconds" give "Wait for 5 seconds".
  r.strings[kStepWaitFormatString] = u"%s %d %s";
  r.strings[kStepDialString] = u"Dial";
  // Takes two strings: "Dial" and "123" give "Dial 123".
  r.strings[kStepDigitsFormatString] = u"%s %s";
  // The \n splits the message over two lines.
  r.strings[kNoProfileForCardString] =
      u"You should add a calling card before editing provider\nTap button New...";
  r.strings[kNoProviderString] = u"You should specify card provider in profile settings. ";
}

}  // namespace zorvex::resources::applet
