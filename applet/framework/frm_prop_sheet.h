// CFrmPropSheet: the settings sheet. Run() describes one page per page-table entry (title from
// the titles string resource, split at ";"), makes the pages and runs the platform's sheet,
// maximised, with the sheet and page callbacks.
#pragma once

#include "applet/framework/wnd.h"
#include "ui/property_sheet.h"

namespace zorvex::applet {

inline constexpr int kMaxSheetPages = 20;
// Page description flags: use the title field, use the page callback.
inline constexpr uint32_t kPageFlags = ui::PSP_USETITLE | ui::PSP_USECALLBACK;
// Sheet flags: use the sheet callback, maximised.
inline constexpr uint32_t kSheetFlags = ui::PSH_USECALLBACK | ui::PSH_MAXIMIZE;
// The common-controls version the sheet was written for.
inline constexpr int kCommonControlsVersion = 526;

class CFrmPropSheet : public CDialog {
 public:
  CFrmPropSheet(PageTableEntry* pages, int pageCount, int titlesStringId)
      : CDialog(0),
        m_pageCount(static_cast<int16_t>(pageCount)),
        m_titlesId(static_cast<int16_t>(titlesStringId)),
        m_pages(pages) {}

  // The platform sheet's result; returns when the user closes the sheet.
  intptr_t Run(Hwnd parent, const char16_t* caption);

  int16_t m_pageCount;
  int16_t m_titlesId;
  PageTableEntry* m_pages;
};

int SheetCallback(Hwnd sheet, uint32_t message, LParam lParam);
uint32_t PageCallback(Hwnd hwnd, uint32_t message, ui::PropSheetPage* page);

}  // namespace zorvex::applet
