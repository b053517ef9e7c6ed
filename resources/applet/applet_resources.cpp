#include "resources/applet/applet_resources.h"

#include "resources/applet/applet_images.h"
#include "resources/applet/page_resources.h"
#include "ui/messages.h"

namespace zorvex::resources::applet {

namespace ui = platform::ui;

namespace {

ui::ModuleResources Make() {
  ui::ModuleResources r;
  r.name = u"Zorvex.cpl";
  r.strings[kPageTitlesString] = u"General;Card settings;Phone settings;Update;About";
  r.strings[kProductTitleString] = u"Orvane Zorvex";
  r.strings[kAppletInfoString] = u"Settings of the Zorvex";
  r.icons[kAppletIcon] = kIconGif;
  r.images[kHeaderImage96] = kHeader96Gif;
  r.images[kHeaderImage192] = kHeader192Gif;
  // OK and Cancel on the soft keys, for the full-screen dialogs.
  r.menus[kOkCancelMenu] = {kOkCancelMenu, {{u"OK", 1, {}}, {u"Cancel", 2, {}}}};
  AddGeneralResources(r);
  AddCardSettingsResources(r);
  AddPhoneSettingsResources(r);
  AddUpdateResources(r);
  AddAboutResources(r);
  return r;
}

}  // namespace

ui::DialogTemplate PageTemplate(int id, int titleId, const char16_t* title) {
  ui::DialogTemplate t;
  t.id = id;
  t.style = ui::WS_CHILD | ui::DS_SETFONT;
  t.cx = 160;
  t.cy = 150;
  t.items = {
      {5040, u"Static", u"", ui::WS_VISIBLE | ui::SS_BITMAP, 0, 0, 160, 27},
      // The title ends before the rings and the card of the picture (a long one shrinks).
      {titleId, u"Static", title, ui::WS_VISIBLE | ui::SS_LEFT, 6, 6, 86, 16},
  };
  return t;
}

const ui::ModuleResources& Resources() {
  static const ui::ModuleResources resources = Make();
  return resources;
}

}  // namespace zorvex::resources::applet
