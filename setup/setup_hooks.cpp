#include "setup/setup_hooks.h"

#include "platform/services/services.h"
#include "platform/shell/device_shell.h"
#include "setup/setup_strings.h"

namespace zorvex {

namespace {

using ActivateServiceFn = uint32_t (*)(const char16_t* name, uint32_t context);
using GetServiceHandleFn = uint32_t (*)(const char16_t* instance, char16_t* dllName,
                                        uint32_t* dllNameChars);
using DeregisterServiceFn = int32_t (*)(uint32_t handle);

std::unique_ptr<platform::Library> LoadCore(platform::Processes& processes) {
  std::string error;
  return processes.LoadLibrary(u"coredll.dll", u"", &error);
}

// Writing the attributes back unchanged marks the applet as changed, so that the control
// panel lists it afresh.
void TouchControlPanelApplet(SetupShell& shell) {
  auto folder = shell.WindowsFolder();
  if (!folder) return;
  std::u16string path = *folder;
  if (path.empty() || path.back() != u'\\') path += u'\\';
  path += kControlPanelFile;
  uint32_t attributes = shell.GetAttributes(path);
  if (attributes != SetupShell::kNoFile) shell.SetAttributes(path, attributes);
}

bool ActivateTheService(platform::Processes& processes) {
  auto core = LoadCore(processes);
  if (!core) return false;
  auto activate = reinterpret_cast<ActivateServiceFn>(core->FindExport("ActivateService"));
  const std::u16string name(kServiceName);
  return activate && activate(name.c_str(), 0) != 0;
}

}  // namespace

int32_t RunInstallExit(platform::Processes& processes, SetupShell& shell, SetupBuild build,
                       uintptr_t parent) {
  if (build == SetupBuild::Touch) TouchControlPanelApplet(shell);
  if (ActivateTheService(processes)) return 0;
  std::u16string text = LoadSetupString(kRestartQuestionString);
  std::u16string caption = LoadSetupString(kProductTitleString);
  int answer =
      shell.MessageBox(parent, text, caption, platform::kMbYesNo | platform::kMbIconQuestion);
  if (answer == platform::kIdYes) shell.Restart();
  return 0;
}

int32_t RunUninstallInit(platform::Processes& processes) {
  auto core = LoadCore(processes);
  if (!core) return 0;
  auto deregister = reinterpret_cast<DeregisterServiceFn>(core->FindExport("DeregisterService"));
  auto getHandle = reinterpret_cast<GetServiceHandleFn>(core->FindExport("GetServiceHandle"));
  if (!deregister || !getHandle) return 0;
  const std::u16string instance(kServiceInstance);
  uint32_t handle = getHandle(instance.c_str(), nullptr, nullptr);
  if (handle != 0) deregister(handle);
  return 0;
}

}  // namespace zorvex
