// Thin wrappers of controls: a list view whose items own the objects their data points to,
// and the command bar of a form.
#pragma once

#include <memory>

#include "applet/framework/module.h"
#include "applet/framework/object.h"
#include "ui/messages.h"

namespace zorvex::applet {

class CtlControl : public CObject {
 public:
  CtlControl() = default;
  explicit CtlControl(Hwnd hwnd) : m_hWnd(hwnd) {}
  // A list view's LVN_DELETEITEM for this control; nothing in the base.
  virtual void OnItemDeleted(ui::NotifyHeader* notification);

  Hwnd m_hWnd = ui::kNoWindow;
};

class CtlListView : public CtlControl {
 public:
  using CtlControl::CtlControl;
  // Deletes the object that the deleted item's data points to (through its destructor).
  void OnItemDeleted(ui::NotifyHeader* notification) override;
  LParam GetItemData(int index) const;
  // The sorted column gets the sort image on the right (image 0 ascending, 1 descending);
  // every other column plain text, unless onlySortedColumn.
  void SetSortIndicator(int column, bool descending, bool onlySortedColumn) const;
};

class CtlCommandBar : public CtlControl {
 public:
  using CtlControl::CtlControl;
  // Deletes the items (each through its destructor), frees the buffer, count 0.
  void Destroy();
  void OnItemDeleted(ui::NotifyHeader*) override {}

  std::unique_ptr<uint8_t[]> m_buffer;
  std::unique_ptr<std::unique_ptr<CObject>[]> m_items;
  int m_count = 0;
};

}  // namespace zorvex::applet
