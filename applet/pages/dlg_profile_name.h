// The calling card profile dialog: name, account number, PIN (masked), card provider and home
// location of one profile; a new one enters the profile store only when confirmed with a name.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "applet/framework/wnd.h"
#include "core/stores.h"

namespace zorvex::applet {

class CDlgProfileName : public CDialog {
 public:
  // profile: the record to edit (it stays the store's), or null for a new profile.
  explicit CDlgProfileName(ProfileRecord* profile);
  ~CDlgProfileName() override;

  intptr_t OnInitDialog(WParam wParam, LParam lParam) override;
  LResult OnCommand(WParam wParam, LParam lParam) override;

  // After OK: the record written (the edited one, or the one appended).
  ProfileRecord* Profile() const { return m_profile; }
  // After OK on a new profile: its index in the store.
  std::optional<size_t> NewIndex() const { return m_newIndex; }

 private:
  void FillProviders();
  void FillLocations();
  void OnOk();
  void OnDetect();
  std::u16string FieldText(int id, size_t limit) const;

  ProfileRecord* m_profile;
  std::optional<size_t> m_newIndex;
  // The PIN as put into the masked field; a field left as it was keeps the stored PIN
  // untouched (also one that could not be opened). Wiped when the dialog goes.
  std::u16string m_pinShown;
};

}  // namespace zorvex::applet
