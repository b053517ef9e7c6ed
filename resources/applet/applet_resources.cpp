#include "resources/applet/applet_resources.h"

#include "platform/ui/messages.h"
#include "resources/applet/applet_images.h"

namespace zorvex::resources::applet {

namespace {

namespace ui = platform::ui;

// A page: the header image at its top-left corner and the large title over it. The pages'
// own controls come with the pages themselves.
ui::DialogTemplate Page(int id, int titleId, const char16_t* title) {
  ui::DialogTemplate t;
  t.id = id;
  t.style = ui::WS_CHILD | ui::DS_SETFONT;
  t.cx = 160;
  t.cy = 150;
  t.items = {
      {5040, u"Static", u"", ui::WS_VISIBLE | ui::SS_BITMAP, 0, 0, 160, 27},
      {titleId, u"Static", title, ui::WS_VISIBLE | ui::SS_LEFT, 6, 6, 100, 16},
  };
  return t;
}

ui::ModuleResources Make() {
  ui::ModuleResources r;
  r.name = u"Zorvex.cpl";
  r.strings[kPageTitlesString] = u"General;Card settings;Phone settings;Update;About";
  r.strings[kProductTitleString] = u"Orvane Zorvex";
  r.strings[kAppletInfoString] = u"Settings of the Zorvex";
  r.icons[kAppletIcon] = kIconGif;
  r.images[kHeaderImage96] = kHeader96Gif;
  r.images[kHeaderImage192] = kHeader192Gif;
  for (const auto& t :
       {Page(kGeneralPage, kGeneralTitle, u"General"),
        Page(kCardSettingsPage, kCardSettingsTitle, u"Card settings"),
        Page(kPhoneSettingsPage, kPhoneSettingsTitle, u"Phone settings"),
        Page(kUpdatePage, kUpdateTitle, u"Update"), Page(kAboutPage, kAboutTitle, u"About")}) {
    r.dialogs[t.id] = t;
  }
  return r;
}

}  // namespace

const platform::ui::ModuleResources& Resources() {
  static const platform::ui::ModuleResources resources = Make();
  return resources;
}

}  // namespace zorvex::resources::applet
