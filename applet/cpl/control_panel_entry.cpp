/*
 * Answers the control-panel host's messages for one applet and runs the settings sheet over a
 * table of five page objects that live as long as the module. AttachModule must run first. It
 * records the instance, window manager and environment in the module, and it sets the attached
 * flag only when the application's InitInstance succeeds. DetachModule undoes this in reverse
 * order and releases the page graphics before the window manager is forgotten. Double-clicking and
 * the icon in CPL_NEWINQUIRE both depend on that flag.
 */
#include "applet/cpl/control_panel_entry.h"

#include <algorithm>
#include <cstring>

#include "applet/framework/app.h"
#include "applet/framework/frm_prop_sheet.h"
#include "applet/framework/garbage_collector.h"
#include "applet/framework/reg_key.h"
#include "applet/pages/pages.h"
#include "applet/pages/settings_data.h"
#include "core/registry_schema.h"
#include "resources/applet/applet_resources.h"
#include "ui/gdi.h"

namespace zorvex::applet {

namespace res = resources::applet;

namespace {

// The pages are static: they live as long as the module, and what they keep in their fields
// survives from one run of the sheet to the next.
CFrmProvider providerPage;
// General and Update hold the provider page by reference, so the provider page must be defined
// above them and is constructed first in this file.
CFrmGeneral generalPage{providerPage};
CFrmPhone phonePage;
CFrmUpdate updatePage{providerPage};
CFrmAbout aboutPage;

PageTableEntry pageTable[kPageCount] = {
    {0, &generalPage}, {0, &providerPage}, {0, &phonePage}, {0, &updatePage}, {0, &aboutPage}};

// This is set only by a successful AttachModule, and CplEntry checks it before anything touches
// the window manager.
bool attached = false;

// Copies string resource id into out, cut to room - 1 characters and zero-terminated. A missing
// resource leaves out untouched, and CPL_NEWINQUIRE has already zeroed it. Example: a 70-character
// text with room 64 gives 63 characters and a terminator.
void CopyString(int id, char16_t* out, size_t room) {
  const std::u16string* text = ui::FindStringResource(TheModule().instance, id);
  if (!text) return;
  size_t n = std::min(text->size(), room - 1);
  std::copy_n(text->data(), n, out);
  out[n] = 0;
}

}  // namespace

PageTableEntry* PageTable() { return pageTable; }

int AttachModule(ui::Hinstance instance, ui::WindowManager* wm, const platform::Env* env) {
  Module& m = TheModule();
  m.instance = instance;
  m.wm = wm;
  m.env = env;
  // wm is tested first, so InitInstance never runs without a window manager.
  attached = wm && CurrentApp().InitInstance();
  return attached ? 1 : 0;
}

void DetachModule() {
  if (!attached) return;
  CurrentApp().ExitInstance(0);
  // The pages give back their header graphics while the window manager is still there.
  for (PageTableEntry& e : pageTable) {
    if (auto* page = dynamic_cast<CFrmUtils*>(e.page)) page->Release();
  }
  // What the pages held (profiles with their PINs) goes with the module.
  ResetSettingsData();
  TheModule().wm = nullptr;
  TheModule().env = nullptr;
  attached = false;
}

bool ModuleAttached() { return attached; }

int ShowSettingsSheet(Hwnd parent) {
  const char16_t* title = TheModule().appTitle ? TheModule().appTitle : u"";
  // The open sheet is found by dialog class and by caption, which is the application title, so any
  // sheet window with that title counts as already open.
  if (Hwnd open = Wm().FindWindow(ui::kDialogClass, title)) {
    Wm().SetForegroundWindow(open);
    return 1;
  }
  CFrmPropSheet sheet(pageTable, kPageCount, res::kPageTitlesString);
  sheet.Run(parent, title);
  return 0;
}

int32_t CplEntry(Hwnd parent, uint32_t message, intptr_t, intptr_t lParam2) {
  switch (message) {
    case ui::CPL_INIT:
      return 1;
    case ui::CPL_GETCOUNT:
      return 1;
    case ui::CPL_DBLCLK:
      if (attached) ShowSettingsSheet(parent);
      return 0;
    case ui::CPL_NEWINQUIRE: {
      auto* info = reinterpret_cast<ui::NewCplInfo*>(lParam2);
      if (!info) return 0;
      // The structure is zeroed first, so fields not set below, and the strings whose resource is
      // missing, read as zero.
      std::memset(info, 0, sizeof(*info));
      info->size = sizeof(ui::NewCplInfo);
      info->appData = kAppletData;
      if (attached) {
        info->icon = static_cast<uint32_t>(
            ui::LoadIconResource(Wm(), TheModule().instance, res::kAppletIcon));
      }
      CopyString(res::kProductTitleString, info->name, std::size(info->name));
      CopyString(res::kAppletInfoString, info->info, std::size(info->info));
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace zorvex::applet
