/*
 * Runs the external update tool: it builds the tool's command line from the server address and
 * data directory, runs the tool under a modal progress dialog, and reports each known result code
 * with a message box. After an install, the cached reference tables are cleared and the Card
 * settings page, shared through m_provider, refills its locations and provider.
 */
#include "applet/pages/frm_update.h"

#include "applet/framework/cstring.h"
#include "applet/pages/data_path.h"
#include "applet/pages/dlg_do_update.h"
#include "applet/pages/dlg_text_file.h"
#include "applet/pages/settings_data.h"
#include "platform/process/process.h"
#include "resources/applet/applet_resources.h"
#include "update/settings.h"

namespace zorvex::applet {

namespace res = resources::applet;

std::u16string UpdateCommandLine(std::u16string_view server, std::u16string_view installDir) {
  std::u16string dir(installDir);
  while (!dir.empty() && dir.back() == u'\\') dir.pop_back();
  dir += u'\\';
  auto quoted = [](std::u16string_view text) { return u"\"" + std::u16string(text) + u"\""; };
  // Arguments, in order: the server, the directory, the index name, the directory again, the
  // temporary directory and the log path. Every path is quoted; the server and index name are not.
  std::u16string line(server);
  line += u" " + quoted(dir);
  line += u" " + std::u16string(kUpdateIndexName);
  line += u" " + quoted(dir);
  line += u" " + quoted(kUpdateTempDir);
  line += u" " + quoted(dir + kUpdateLogName);
  return line;
}

CFrmUpdate::CFrmUpdate(CFrmProvider& provider)
    : CFrmPageBase(res::kUpdatePage, res::kUpdateTitle), m_provider(provider) {}

LResult CFrmUpdate::OnCommand(WParam wParam, LParam lParam) {
  if (ui::LoWord(wParam) == res::kCheckForUpdatesButton) CheckForUpdates();
  return CFormWnd::OnCommand(wParam, lParam);
}

int CFrmUpdate::Tell(int stringId, uint32_t type) {
  CString* text = GcLoadString(stringId);
  CString* caption = GcLoadString(res::kProductTitleString);
  // A string that fails to load is shown as empty text.
  return Wm().MessageBox(m_hWnd, text ? text->View() : u"", caption ? caption->View() : u"", type);
}

void CFrmUpdate::CheckForUpdates() {
  const platform::Env* env = TheModule().env;
  CString* dir = ResolveDataPath(u"");
  CString* program = ResolveDataPath(kUpdateTool);
  std::u16string server = env && env->registry ? update::UpdateServerAddress(*env->registry)
                                               : std::u16string(update::kDefaultServer);
  std::u16string line = UpdateCommandLine(server, dir ? dir->View() : u"");
  std::unique_ptr<platform::Process> tool;
  if (env && env->processes && program) {
    std::string why;
    // The reason for a failure is not used; only a null process is acted on.
    tool = env->processes->Create(program->View(), line, &why);
  }
  if (!tool) {
    Tell(res::kUpdateCannotStartString, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return;
  }
  CDlgDoUpdate progress(*tool);
  intptr_t result = progress.DoModal(this, nullptr, ui::kNoWindow, 0);
  switch (result) {
    case kUpdateStoppedByUser:
      Tell(res::kUpdateStoppedString, ui::MB_OK | ui::MB_ICONEXCLAMATION);
      break;
    case kUpdateInstalled:
      Tell(res::kUpdateDoneString, ui::MB_OK | ui::MB_ICONINFORMATION);
      ReloadTables();
      break;
    case kUpdateNothingNewer:
      Tell(res::kUpdateNothingNewString, ui::MB_OK | ui::MB_ICONINFORMATION);
      break;
    case kUpdateFailed:
      // Only a Yes answer opens the update log in the viewer.
      if (Tell(res::kUpdateFailedString, ui::MB_YESNO | ui::MB_ICONHAND) == ui::IDYES) {
        CString* log = ResolveDataPath(kUpdateLogName);
        CDlgTextFile viewer(log ? log->View() : u"");
        viewer.DoModal(this, nullptr, ui::kNoWindow, 0);
      }
      break;
    default:  // another exit code, or none: no message, nothing reloaded
      break;
  }
}

void CFrmUpdate::ReloadTables() {
  // FillLocations reloads the countries through EnsureCountries, and RefreshProfile reloads the
  // card providers, each only when the page can use them.
  TheSettingsData().tables.Clear();
  m_provider.FillLocations();
  m_provider.RefreshProfile();
}

}  // namespace zorvex::applet
