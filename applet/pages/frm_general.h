// The General page: the switch that takes calls over and the calling-card profiles; its OK saves
// and publishes.
#pragma once

#include <string>
#include <vector>

#include "applet/pages/frm_provider.h"
#include "applet/pages/page_base.h"
#include "core/stores.h"

namespace zorvex::applet {

class CFrmGeneral : public CFrmPageBase {
 public:
  explicit CFrmGeneral(CFrmProvider& provider);

  intptr_t OnInitDialog(WParam wParam, LParam lParam) override;
  LResult OnCommand(WParam wParam, LParam lParam) override;

  // One list item per profile of the store, in store order; the store's selection selected.
  void FillProfileList();
  // Load: "Enable" (missing counts as 0) to the radio buttons. Save: the buttons to m_enable,
  // which the sheet's OK publishes.
  void TransferEnable(bool save);

 protected:
  CFrmProvider& m_provider;
  // The store's selected record, or null; dropped whenever that record is deleted.
  ProfileRecord* m_currentProfile = nullptr;
  bool m_enable = false;

 private:
  void OnProfileChosen();
  void OnNewProfile();
  void OnEditProfile();
  void OnDeleteProfile();
  void OnOk();
  // Asks before a save over a file that was read only in part; false when the person said no.
  bool AcceptSavingOverDamaged(DamagedFileGuard& guard, std::u16string_view file);
  void EnableProfileButtons(bool enable);
  int AddListItem(std::u16string_view name, size_t index);
};

}  // namespace zorvex::applet
