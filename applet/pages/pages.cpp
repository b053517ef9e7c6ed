/*
 * Binds each of the five settings pages to its dialog template and title static from the applet's
 * resources, and initialises every page's form and header at WM_INITDIALOG.
 */
#include "applet/pages/pages.h"

#include "resources/applet/applet_resources.h"

namespace zorvex::applet {

namespace res = resources::applet;

intptr_t CFrmPageBase::OnInitDialog(WParam, LParam) {
  Init(TheModule().instance, m_hWnd);
  CreateHeader(kHeaderImage, m_titleStaticId, 0);
  return 1;
}

// Each constructor passes its template first, then the static that CreateHeader titles.
CFrmGeneral::CFrmGeneral() : CFrmPageBase(res::kGeneralPage, res::kGeneralTitle) {}
CFrmProvider::CFrmProvider() : CFrmPageBase(res::kCardSettingsPage, res::kCardSettingsTitle) {}
CFrmPhone::CFrmPhone() : CFrmPageBase(res::kPhoneSettingsPage, res::kPhoneSettingsTitle) {}
CFrmUpdate::CFrmUpdate() : CFrmPageBase(res::kUpdatePage, res::kUpdateTitle) {}
CFrmAbout::CFrmAbout() : CFrmPageBase(res::kAboutPage, res::kAboutTitle) {}

}  // namespace zorvex::applet
