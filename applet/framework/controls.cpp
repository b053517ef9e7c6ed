/*
 * Implements the list view and command bar wrappers over the module's window manager. A list view
 * item's data is read through LVM_GETITEM and treated as a pointer to an owned object. Header
 * formats are set one column at a time. The command bar frees its items and its buffer on Destroy.
 */
#include "applet/framework/controls.h"

#include "ui/common_controls.h"

namespace zorvex::applet {

void CtlControl::OnItemDeleted(ui::NotifyHeader*) {}

void CtlListView::OnItemDeleted(ui::NotifyHeader* notification) {
  if (!notification) return;
  auto* n = reinterpret_cast<ui::ListViewNotify*>(notification);
  // Item data 0 means there is no object. Any other value is deleted as a CObject, so every item's
  // data must be a heap-allocated CObject or 0.
  if (auto* object = reinterpret_cast<CObject*>(GetItemData(n->item))) delete object;
}

LParam CtlListView::GetItemData(int index) const {
  ui::ListViewItem item;
  item.mask = ui::LVIF_PARAM;
  item.item = index;
  // Returns 0 when LVM_GETITEM fails.
  return Wm().SendMessage(m_hWnd, ui::LVM_GETITEM, 0, ui::PtrParam(&item)) ? item.lParam : 0;
}

void CtlListView::SetSortIndicator(int column, bool descending, bool onlySortedColumn) const {
  auto header = static_cast<Hwnd>(Wm().SendMessage(m_hWnd, ui::LVM_GETHEADER));
  auto count = static_cast<int>(Wm().SendMessage(header, ui::HDM_GETITEMCOUNT));
  for (int i = 0; i < count; ++i) {
    ui::HeaderItem item;
    if (i == column) {
      item.mask = ui::HDI_FORMAT | ui::HDI_IMAGE;
      item.format = ui::HDF_STRING | ui::HDF_IMAGE | ui::HDF_BITMAP_ON_RIGHT;
      item.image = descending ? 1 : 0;
    } else if (!onlySortedColumn) {
      item.mask = ui::HDI_FORMAT;
      item.format = ui::HDF_STRING;
    } else {
      continue;
    }
    Wm().SendMessage(header, ui::HDM_SETITEM, static_cast<WParam>(i), ui::PtrParam(&item));
  }
}

void CtlCommandBar::Destroy() {
  m_items.reset();
  m_buffer.reset();
  m_count = 0;
}

}  // namespace zorvex::applet
