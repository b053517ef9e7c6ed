#include "applet/pages/frm_general.h"

#include "applet/framework/cstring.h"
#include "applet/pages/applet_messages.h"
#include "applet/pages/data_path.h"
#include "applet/pages/dlg_profile_name.h"
#include "applet/pages/settings_data.h"
#include "core/damaged_file.h"
#include "core/publish.h"
#include "core/registry_schema.h"
#include "platform/base/clock.h"
#include "resources/applet/applet_resources.h"

namespace zorvex::applet {

namespace res = resources::applet;

namespace {

ProfileStore& Profiles() { return TheSettingsData().profiles; }

// The file, and why it was not saved when the reason is one the person can act on.
std::u16string Unsaved(std::u16string_view file, SaveError error) {
  std::u16string text(file);
  int note = 0;
  switch (error) {
    case SaveError::CannotKeepCopy:
      note = res::kNoCopyKeptString;
      break;
    case SaveError::CannotProtect:
      note = res::kPinNotProtectedNoteString;
      break;
    case SaveError::Changed:
      note = res::kChangedElsewhereNoteString;
      break;
    case SaveError::Busy:
      note = res::kStoreBusyNoteString;
      break;
    default:
      break;
  }
  if (note != 0) text += u" " + ModuleString(note);
  return text;
}

// What the OK could not save, what it saved, whether the registry changed, and what the person
// can do: one message, so that it says exactly what was kept.
std::u16string OkReport(const PublishResult& result, const ProfileStore& profiles,
                        const CardSettingsStore& cards, bool cardsToSave) {
  std::vector<std::u16string> unsaved, saved;
  auto file = [&](bool ok, std::u16string_view name, SaveError error) {
    if (ok) {
      saved.emplace_back(name);
    } else {
      unsaved.push_back(Unsaved(name, error));
    }
  };
  file(result.profilesSaved, kProfilesFile, profiles.lastSaveError());
  if (cardsToSave) file(result.settingsSaved, kCardSettingsFile, cards.lastSaveError());
  if (!result.defaultsWritten && !result.defaultsSkipped) {
    unsaved.push_back(ModuleString(res::kRegistrySettingsString) + u" " +
                      ModuleString(res::kRegistryBusyNoteString));
  }
  std::u16string text = ModuleString(res::kCouldNotSaveString) + u"\n";
  for (const std::u16string& item : unsaved) text += item + u"\n";
  text += u"\n";
  if (saved.empty()) {
    text += ModuleString(res::kNothingSavedString);
  } else {
    text += ModuleString(res::kSavedString);
    for (size_t i = 0; i < saved.size(); ++i) text += (i ? u", " : u" ") + saved[i];
  }
  text += u"\n";
  if (!result.defaultsWritten) text += ModuleString(res::kRegistryUnchangedString) + u"\n";
  const bool changedElsewhere = profiles.lastSaveError() == SaveError::Changed ||
                                (cardsToSave && cards.lastSaveError() == SaveError::Changed);
  text += u"\n" +
          ModuleString(changedElsewhere ? res::kChangedElsewhereString : res::kNothingLostString);
  return text;
}

}  // namespace

CFrmGeneral::CFrmGeneral(CFrmProvider& provider)
    : CFrmPageBase(res::kGeneralPage, res::kGeneralTitle), m_provider(provider) {}

intptr_t CFrmGeneral::OnInitDialog(WParam wParam, LParam lParam) {
  CFrmPageBase::OnInitDialog(wParam, lParam);
  // Every run of the sheet starts from the file; an empty store first, so that no profile is
  // listed twice.
  ProfileStore& store = Profiles();
  store = ProfileStore();
  m_currentProfile = nullptr;
  // Card settings read by an earlier run are read again when the Card settings page next needs
  // them: another program may have changed the file since, and no save goes over such a change.
  CardSettingsStore& cards = TheSettingsData().cardSettings;
  if (!cards.path().empty()) cards = CardSettingsStore();
  const platform::Env& env = *TheModule().env;
  if (env.files) store.Load(*env.files, ResolveDataPath(u"profiles.dat")->View());
  FillProfileList();
  TransferEnable(false);
  return 1;
}

int CFrmGeneral::AddListItem(std::u16string_view name, size_t index) {
  std::u16string text(name);
  Hwnd list = Wm().GetDlgItem(m_hWnd, res::kProfileList);
  LResult at = Wm().SendMessage(list, ui::CB_ADDSTRING, 0, ui::PtrParam(text.c_str()));
  Wm().SendMessage(list, ui::CB_SETITEMDATA, static_cast<WParam>(at), static_cast<LParam>(index));
  return static_cast<int>(at);
}

void CFrmGeneral::FillProfileList() {
  ProfileStore& store = Profiles();
  size_t selected = store.header().selected;
  for (size_t i = 0; i < store.size(); ++i) {
    int at = AddListItem(store.Get(i)->name.view(), i);
    if (i == selected) Wm().SendDlgItemMessage(m_hWnd, res::kProfileList, ui::CB_SETCURSEL, at);
  }
  if (!store.empty()) m_currentProfile = store.Get(selected);
  EnableProfileButtons(!store.empty());
}

void CFrmGeneral::EnableProfileButtons(bool enable) {
  Wm().EnableWindow(Wm().GetDlgItem(m_hWnd, res::kEditProfileButton), enable);
  Wm().EnableWindow(Wm().GetDlgItem(m_hWnd, res::kDeleteProfileButton), enable);
}

void CFrmGeneral::TransferEnable(bool save) {
  if (save) {
    m_enable = Wm().IsDlgButtonChecked(m_hWnd, res::kEnableRadio) == ui::BST_CHECKED;
    return;
  }
  m_enable = schema::ReadOr(*TheModule().env->registry, schema::kEnable) != 0;
  Wm().CheckRadioButton(m_hWnd, res::kEnableRadio, res::kDisableRadio,
                        m_enable ? res::kEnableRadio : res::kDisableRadio);
  m_provider.RefreshProfile();
}

LResult CFrmGeneral::OnCommand(WParam wParam, LParam lParam) {
  uint16_t id = ui::LoWord(wParam);
  uint16_t code = ui::HiWord(wParam);
  if (wParam == ui::IDOK && lParam == 0) {
    OnOk();
  } else if (id == res::kProfileList && code == ui::CBN_SELCHANGE) {
    OnProfileChosen();
  } else if (code == ui::BN_CLICKED && id == res::kNewProfileButton) {
    OnNewProfile();
  } else if (code == ui::BN_CLICKED && id == res::kEditProfileButton) {
    OnEditProfile();
  } else if (code == ui::BN_CLICKED && id == res::kDeleteProfileButton) {
    OnDeleteProfile();
  }
  return CFormWnd::OnCommand(wParam, lParam);
}

void CFrmGeneral::OnProfileChosen() {
  LResult at = Wm().SendDlgItemMessage(m_hWnd, res::kProfileList, ui::CB_GETCURSEL);
  LResult index = Wm().SendDlgItemMessage(m_hWnd, res::kProfileList, ui::CB_GETITEMDATA,
                                          static_cast<WParam>(at));
  if (index >= 0) {
    if (ProfileRecord* profile = Profiles().Get(static_cast<size_t>(index))) {
      m_currentProfile = profile;
      Profiles().Select(static_cast<size_t>(index));
    }
  }
  m_provider.RefreshProfile();
}

void CFrmGeneral::OnNewProfile() {
  CDlgProfileName dialog(nullptr);
  CWnd parent;
  parent.m_hWnd = m_hWnd;
  intptr_t result = dialog.DoModal(&parent, nullptr, ui::kNoWindow, 0);
  parent.m_hWnd = ui::kNoWindow;  // the page's window is not the stack object's to destroy
  if (result != ui::IDOK || !dialog.NewIndex()) return;
  size_t index = *dialog.NewIndex();
  m_currentProfile = dialog.Profile();
  int at = AddListItem(m_currentProfile->name.view(), index);
  Wm().SendDlgItemMessage(m_hWnd, res::kProfileList, ui::CB_SETCURSEL, static_cast<WParam>(at));
  Profiles().Select(index);
  m_provider.RefreshProfile();
  EnableProfileButtons(true);
}

void CFrmGeneral::OnEditProfile() {
  Hwnd list = Wm().GetDlgItem(m_hWnd, res::kProfileList);
  LResult at = Wm().SendMessage(list, ui::CB_GETCURSEL);
  if (at == ui::CB_ERR || !m_currentProfile) return;
  CDlgProfileName dialog(m_currentProfile);
  CWnd parent;
  parent.m_hWnd = m_hWnd;
  intptr_t result = dialog.DoModal(&parent, nullptr, ui::kNoWindow, 0);
  parent.m_hWnd = ui::kNoWindow;
  if (result != ui::IDOK) return;
  // The edited profile moves to the end of the list until the list is next filled.
  Wm().SendMessage(list, ui::CB_DELETESTRING, static_cast<WParam>(at));
  int last = AddListItem(m_currentProfile->name.view(), Profiles().header().selected);
  Wm().SendMessage(list, ui::CB_SETCURSEL, static_cast<WParam>(last));
  m_provider.RefreshProfile();
}

void CFrmGeneral::OnDeleteProfile() {
  // No question: the profile goes at once (and only at OK from the file).
  ProfileStore& store = Profiles();
  store.Delete(store.header().selected);
  m_currentProfile = nullptr;
  Wm().SendDlgItemMessage(m_hWnd, res::kProfileList, ui::CB_RESETCONTENT);
  if (ProfileRecord* first = store.Get(0)) {
    m_currentProfile = first;
    store.Select(0);
  }
  FillProfileList();
  m_provider.RefreshProfile();
}

bool CFrmGeneral::AcceptSavingOverDamaged(DamagedFileGuard& guard, std::u16string_view file) {
  if (!guard.damaged()) return true;
  std::u16string text =
      u"\"" + std::u16string(file) + u"\" " + ModuleString(res::kDamagedFileString);
  if (AppletMessage(m_hWnd, text, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) return false;
  guard.Accept(DamagedStamp(TheModule().env->clock->Now()));
  return true;
}

void CFrmGeneral::OnOk() {
  SettingsData& data = TheSettingsData();
  const platform::Env& env = *TheModule().env;
  if (!env.files || !env.secrets || !env.clock) {
    // A process without files or a key store cannot keep anything: said, never pretended.
    ReportUnsaved(m_hWnd, {std::u16string(kProfilesFile)});
    RefuseApply();
    return;
  }
  // A file read only in part is never replaced unasked: the person keeps a copy or stays.
  if (!AcceptSavingOverDamaged(data.profiles.damage(), kProfilesFile) ||
      (!data.cardSettings.empty() &&
       !AcceptSavingOverDamaged(data.cardSettings.damage(), kCardSettingsFile))) {
    RefuseApply();
    return;
  }
  TransferEnable(true);
  const bool cardsToSave = !data.cardSettings.empty();
  PublishResult result = PublishSettings(env, data.profiles, data.cardSettings, data.tables,
                                         m_enable, m_provider.ChosenLocationForOk(), kOkWaitMs);
  if (result.Succeeded()) return;
  // What could not be written stays in memory and the sheet stays open: the person may try
  // again or leave; the old files are still whole, and so is the card published before.
  AppletMessage(m_hWnd, OkReport(result, data.profiles, data.cardSettings, cardsToSave),
                ui::MB_OK | ui::MB_ICONEXCLAMATION);
  RefuseApply();
}

}  // namespace zorvex::applet
