// The Update page: "Check for updates" starts the update tool, shows its progress, tells what
// came of it, offers its log after a failure and reloads the reference tables after new data.
#pragma once

#include <string>
#include <string_view>

#include "applet/pages/frm_provider.h"
#include "applet/pages/page_base.h"

namespace zorvex::applet {

// Exit codes of the update tool.
inline constexpr intptr_t kUpdateInstalled = 0;
inline constexpr intptr_t kUpdateNothingNewer = 1;
inline constexpr intptr_t kUpdateFailed = 2;

inline constexpr const char16_t* kUpdateTool = u"Update.exe";
inline constexpr const char16_t* kUpdateIndexName = u"update.xml";
inline constexpr const char16_t* kUpdateTempDir = u"\\Temp\\Zorvex";
inline constexpr const char16_t* kUpdateLogName = u"update.log";

// The tool's one command line for the server's base address and the installation directory
// (given with or without its trailing backslash; it gets exactly one):
//   BASE "DIR\" update.xml "DIR\" "\Temp\Zorvex" "DIR\update.log"
std::u16string UpdateCommandLine(std::u16string_view server, std::u16string_view installDir);

class CFrmUpdate : public CFrmPageBase {
 public:
  explicit CFrmUpdate(CFrmProvider& provider);

  // "Check for updates" (1017) runs the update; every command then goes on to CFormWnd.
  LResult OnCommand(WParam wParam, LParam lParam) override;

  // Starts the tool, runs the progress dialog and acts on its result.
  void CheckForUpdates();

 protected:
  // New data is installed: the tables are read again when next needed, the Card settings page
  // refills its locations and its profile.
  void ReloadTables();
  int Tell(int stringId, uint32_t type);

  CFrmProvider& m_provider;
};

}  // namespace zorvex::applet
