/*
 * Adds the About page to the applet's resources: a page template with the shared header and title,
 * a picture static, the product name, version and build rows whose values are left empty, and the
 * About picture in both resolutions. The picture static at x 53 and 54 wide leaves 53 units on
 * each side of the 160-wide page.
 */
#include "resources/applet/applet_images.h"
#include "resources/applet/applet_resources.h"
#include "resources/applet/page_resources.h"
#include "ui/messages.h"

namespace zorvex::resources::applet {

namespace ui = platform::ui;

void AddAboutResources(platform::ui::ModuleResources& r) {
  ui::DialogTemplate t = PageTemplate(kAboutPage, kAboutTitle, u"About");
  constexpr uint32_t kText = ui::WS_VISIBLE | ui::SS_LEFT;
  // The picture is placed and sized to its image by the page.
  t.items.push_back(
      {kAboutPictureStatic, u"Static", u"", ui::WS_VISIBLE | ui::SS_BITMAP, 53, 30, 54, 54});
  t.items.push_back({kProductNameStatic, u"Static", u"Orvane Zorvex for Pocket PC",
                     ui::WS_VISIBLE | ui::SS_CENTER, 6, 90, 148, 10});
  // Labels span 34 to 70 and values 72 to 152, the build row sitting 12 units under the version
  // row.
  t.items.push_back({kVersionLabel, u"Static", u"Version:", kText, 34, 106, 36, 10});
  t.items.push_back({kVersionText, u"Static", u"", kText, 72, 106, 80, 10});
  t.items.push_back({kBuildLabel, u"Static", u"Build:", kText, 34, 118, 36, 10});
  t.items.push_back({kBuildText, u"Static", u"", kText, 72, 118, 80, 10});
  r.dialogs[kAboutPage] = std::move(t);
  r.images[kAboutPicture96] = kAbout96Gif;
  r.images[kAboutPicture192] = kAbout192Gif;
}

}  // namespace zorvex::resources::applet
