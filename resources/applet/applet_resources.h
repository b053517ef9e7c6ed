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

const platform::ui::ModuleResources& Resources();

}  // namespace zorvex::resources::applet
