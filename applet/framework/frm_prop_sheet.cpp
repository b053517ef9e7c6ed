/*
 * Turns the page table into platform property-sheet pages and runs the sheet. Run builds one page
 * description per table entry and hands the created pages to PropertySheet. The sheet then calls
 * SheetCallback for its own messages and PageCallback for each page. Each page's lParam points at
 * its own table entry.
 */
#include "applet/framework/frm_prop_sheet.h"

#include <algorithm>

#include "applet/framework/property_string.h"
#include "ui/common_controls.h"

namespace zorvex::applet {

intptr_t CFrmPropSheet::Run(Hwnd parent, const char16_t* caption) {
  CPropertyString titles(TheModule().instance, m_titlesId);
  ui::Hpropsheetpage handles[kMaxSheetPages] = {};
  // At most kMaxSheetPages pages: a negative count gives none, and 25 gives 20.
  int count = std::clamp<int>(m_pageCount, 0, kMaxSheetPages);
  int made = 0;
  for (int i = 0; i < count; ++i) {
    ui::PropSheetPage page;
    page.size = ui::kPropSheetPageSize;
    page.flags = kPageFlags;
    page.instance = TheModule().instance;
    page.templateId = static_cast<int>(m_pages[i].page->m_templateId);
    page.icon = m_pages[i].icon;
    // A missing title is an empty one; reading it does not disturb the others.
    page.title = i < titles.Count() ? std::u16string(titles[i].View()) : std::u16string();
    page.proc = PageDialogProc;
    page.lParam = reinterpret_cast<LParam>(&m_pages[i]);
    page.callback = PageCallback;
    // A page that cannot be created is left out and the rest close up, so handles stays dense and
    // made, not count, becomes the sheet's page count.
    if (ui::Hpropsheetpage h = ui::CreatePropertySheetPage(page)) handles[made++] = h;
  }
  ui::PropSheetHeader header;
  header.size = ui::kPropSheetHeaderSize;
  header.flags = kSheetFlags;
  header.parent = parent;
  header.instance = TheModule().instance;
  header.caption = caption ? caption : u"";
  header.pageCount = made;
  header.startPage = 0;
  header.pages = handles;
  header.callback = SheetCallback;
  return ui::PropertySheet(Wm(), header);
}

int SheetCallback(Hwnd sheet, uint32_t message, LParam) {
  switch (message) {
    case ui::PSCB_INITIALIZED: {
      ui::MenuBarInfo bar;
      bar.size = ui::kMenuBarInfoSize;
      bar.owner = sheet;
      bar.flags = ui::SHCMBF_EMPTYBAR;
      bar.instance = TheModule().instance;
      ui::ShCreateMenuBar(Wm(), &bar);
      return 0;
    }
    case ui::PSCB_GETVERSION:
      return kCommonControlsVersion;
    default:
      return 0;
  }
}

// Every page message is answered with all bits set, whatever the message.
uint32_t PageCallback(Hwnd, uint32_t, ui::PropSheetPage*) { return static_cast<uint32_t>(-1); }

}  // namespace zorvex::applet
