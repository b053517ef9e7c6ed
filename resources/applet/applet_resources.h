// The resources of the settings applet ("\Windows\Zorvex.cpl"): the string table, the icon,
// the header images for both resolutions and the dialog templates of the five pages.
#pragma once

#include "ui/module_resources.h"

namespace zorvex::resources::applet {

// Strings.
inline constexpr int kPageTitlesString = 101;  // "General;Card settings;Phone settings;..."
inline constexpr int kProductTitleString = 102;
inline constexpr int kAppletInfoString = 103;

inline constexpr int kAppletIcon = 120;
// The menu bar of the full-screen dialogs: "OK" (1) and "Cancel" (2).
inline constexpr int kOkCancelMenu = 132;
inline constexpr int kHeaderImage96 = 10000;
inline constexpr int kHeaderImage192 = 11000;

// Page templates and their title statics.
inline constexpr int kGeneralPage = 106;
inline constexpr int kCardSettingsPage = 102;
inline constexpr int kPhoneSettingsPage = 110;
inline constexpr int kUpdatePage = 111;
inline constexpr int kAboutPage = 134;
inline constexpr int kGeneralTitle = 5042;
inline constexpr int kCardSettingsTitle = 5043;
inline constexpr int kPhoneSettingsTitle = 5045;
inline constexpr int kUpdateTitle = 5046;
inline constexpr int kAboutTitle = 1053;

// Phone settings, Update and About: controls, dialogs and images.
inline constexpr int kAskBeforeDialingCheck = 1023;
inline constexpr int kAllCallsRadio = 1024;
inline constexpr int kHomeAndTravelRadio = 1051;
inline constexpr int kCustomizedDialerCheck = 1026;
inline constexpr int kCheckForUpdatesButton = 1017;
inline constexpr int kUpdateProgressDialog = 133;
inline constexpr int kLogFileDialog = 126;
inline constexpr int kLogFileEdit = 1047;
inline constexpr int kAboutPicture96 = 135;
inline constexpr int kAboutPicture192 = 1135;  // 135 plus the high-resolution offset
inline constexpr int kAboutPictureStatic = 1060;
inline constexpr int kProductNameStatic = 1056;
inline constexpr int kVersionLabel = 1057;
inline constexpr int kVersionText = 1054;
inline constexpr int kBuildLabel = 1058;
inline constexpr int kBuildText = 1055;
// Strings of the Update page's messages.
inline constexpr int kUpdateCannotStartString = 300;
inline constexpr int kUpdateStoppedString = 301;
inline constexpr int kUpdateFailedString = 302;
inline constexpr int kUpdateDoneString = 303;
inline constexpr int kUpdateNothingNewString = 304;
// The General page (106) and the calling card profile dialog (108).
inline constexpr int kEnableRadio = 1001;
inline constexpr int kDisableRadio = 1002;
inline constexpr int kProfileList = 1004;
inline constexpr int kNewProfileButton = 1007;
inline constexpr int kEditProfileButton = 1008;
inline constexpr int kDeleteProfileButton = 1009;
inline constexpr int kProfileDialog = 108;
inline constexpr int kProfileNameEdit = 1015;
inline constexpr int kAccountNumberEdit = 1034;
inline constexpr int kPinEdit = 1035;
inline constexpr int kCardProviderList = 1044;
inline constexpr int kHomeLocationList = 1045;
inline constexpr int kDetectButton = 1059;
inline constexpr int kAutodetectionFailedString = 200;
inline constexpr int kCouldNotSaveString = 201;
inline constexpr int kNothingLostString = 202;
inline constexpr int kDamagedFileString = 203;
inline constexpr int kPinNotProtectedString = 204;
inline constexpr int kRegistrySettingsString = 205;
inline constexpr int kNoCopyKeptString = 206;
inline constexpr int kPinNotProtectedNoteString = 207;
// What the sheet's OK saved and what it did not.
inline constexpr int kSavedString = 210;
inline constexpr int kNothingSavedString = 211;
inline constexpr int kRegistryUnchangedString = 212;
inline constexpr int kChangedElsewhereNoteString = 213;
inline constexpr int kChangedElsewhereString = 214;
inline constexpr int kStoreBusyNoteString = 215;
inline constexpr int kRegistryBusyNoteString = 216;
// The profile dialog: what an account number and a PIN may hold.
inline constexpr int kCardNumberCharsString = 217;
// Card settings page (102) and the dialing sequence editor (114, 115, 116).
inline constexpr int kCardProviderField = 1052;
inline constexpr int kLocationList = 1008;
inline constexpr int kDetectLocationButton = 1053;
inline constexpr int kInternationalCallsButton = 1018;
inline constexpr int kLocalCallsButton = 1019;
inline constexpr int kHomeCallsButton = 1020;
inline constexpr int kSequenceEditor = 114;
inline constexpr int kAccessNumberCombo = 1003;
inline constexpr int kStepList = 1028;
inline constexpr int kStepUpButton = 1037;
inline constexpr int kStepDownButton = 1018;
inline constexpr int kStepDeleteButton = 1020;
inline constexpr int kAddAccessNumberButton = 1029;
inline constexpr int kAddAccountNumberButton = 1033;
inline constexpr int kAddPinButton = 1031;
inline constexpr int kAddDestinationButton = 1032;
inline constexpr int kAddDigitsButton = 1030;
inline constexpr int kAddWaitButton = 1021;
inline constexpr int kWaitForDialog = 115;
inline constexpr int kWaitDialToneRadio = 1038;
inline constexpr int kWaitTimeRadio = 1039;
inline constexpr int kWaitSpinner = 1040;
inline constexpr int kWaitSecondsField = 1041;
inline constexpr int kDigitsDialog = 116;
inline constexpr int kDigitsField = 1027;
// Their strings (250-299).
inline constexpr int kStepAccessNumberString = 250;   // "Dial the access number"
inline constexpr int kStepAccountNumberString = 251;  // "Dial the account number"
inline constexpr int kStepPinString = 252;            // "Dial PIN"
inline constexpr int kStepDestinationString = 253;    // "Dial the destination number"
inline constexpr int kStepDialToneString = 254;       // "Wait for dial tone"
inline constexpr int kStepWaitForString = 255;        // "Wait for"
inline constexpr int kStepSecondsString = 256;        // "seconds"
inline constexpr int kStepWaitFormatString = 257;     // "%s %d %s"
inline constexpr int kStepDialString = 258;           // "Dial"
inline constexpr int kStepDigitsFormatString = 259;   // "%s %s"
inline constexpr int kNoProfileForCardString = 260;
inline constexpr int kNoProviderString = 261;

const platform::ui::ModuleResources& Resources();

}  // namespace zorvex::resources::applet
