/*
 * Sets a page up at WM_INITDIALOG: framework init with its window, then its header.
 */
#include "applet/pages/page_base.h"

namespace zorvex::applet {

intptr_t CFrmPageBase::OnInitDialog(WParam, LParam) {
  Init(TheModule().instance, m_hWnd);
  CreateHeader(kHeaderImage, m_titleStaticId, 0);
  return 1;
}

}  // namespace zorvex::applet
