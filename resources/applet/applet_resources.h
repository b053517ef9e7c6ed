// The resources of the settings applet ("\Windows\Zorvex.cpl"): the string table, the icon,
// the header images for both resolutions and the dialog templates of the five pages.
#pragma once

#include "platform/ui/module_resources.h"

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

const platform::ui::ModuleResources& Resources();

}  // namespace zorvex::resources::applet
