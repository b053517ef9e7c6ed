#include "platform/shell/device_shell.h"

#include <sys/stat.h>

#include <mutex>

#include "platform/base/device.h"
#include "platform/files/device_tree.h"

namespace zorvex::platform {

namespace {

struct Hooks {
  std::mutex mu;
  MessageBoxHandler messageBox;
  std::function<bool()> restart;
};

Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

std::optional<std::filesystem::path> HostPathOf(const char16_t* devicePath) {
  if (!devicePath) return std::nullopt;
  std::string error;
  auto device = OpenDeviceFromEnvironment(&error);
  if (!device) return std::nullopt;
  // Never through a link out of the device: attributes are read and set on its own files.
  return DeviceTree(device->FsRoot()).ResolveEntry(devicePath);
}

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(TheHooks().mu);
  TheHooks().messageBox = std::move(handler);
}

int ShowMessageBox(uintptr_t owner, std::u16string_view text, std::u16string_view caption,
                   uint32_t type) {
  MessageBoxHandler handler;
  {
    std::lock_guard lock(TheHooks().mu);
    handler = TheHooks().messageBox;
  }
  return handler ? handler(owner, text, caption, type) : kIdNo;
}

void SetRestartHandler(std::function<bool()> handler) {
  std::lock_guard lock(TheHooks().mu);
  TheHooks().restart = std::move(handler);
}

}  // namespace zorvex::platform

extern "C" int32_t ExitWindowsEx(uint32_t flags, uint32_t) {
  using namespace zorvex::platform;
  if (!(flags & kExitReboot)) return 0;
  std::function<bool()> restart;
  {
    std::lock_guard lock(TheHooks().mu);
    restart = TheHooks().restart;
  }
  return restart && restart() ? 1 : 0;
}

extern "C" uint32_t GetFileAttributesW(const char16_t* devicePath) {
  using namespace zorvex::platform;
  auto host = HostPathOf(devicePath);
  struct stat st {};
  if (!host || ::stat(host->c_str(), &st) != 0) return 0xFFFFFFFFu;
  uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kFileAttributeDirectory;
  if (!(st.st_mode & S_IWUSR)) attributes |= kFileAttributeReadOnly;
  return attributes ? attributes : kFileAttributeNormal;
}

extern "C" int32_t SetFileAttributesW(const char16_t* devicePath, uint32_t attributes) {
  using namespace zorvex::platform;
  auto host = HostPathOf(devicePath);
  struct stat st {};
  if (!host || ::stat(host->c_str(), &st) != 0) return 0;
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & kFileAttributeReadOnly) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
  return ::chmod(host->c_str(), mode) == 0 ? 1 : 0;
}
