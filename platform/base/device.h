// The device: one directory on the host that holds a whole emulated phone.
//
//   registry.db   the registry          pim.vol   the call-log volume
//   secrets/      per-user key material run/      sockets and pid files
//   fs/           the device file system ("\Windows\x" is fs/Windows/x)
//   kind          what phone it is: "touch" (a touch screen) or "keypad"
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvex::platform {

// The one mapping of a device path: its components ("\" and "/" separate; empty and "."
// components drop out), as host names. nullopt for NUL or a ".." component. An empty list
// names fs/ itself. Device::HostPath and the device's file tree both take paths apart here.
std::optional<std::vector<std::string>> DevicePathComponents(std::u16string_view devicePath);

// The two kinds of phone: a touch screen, or a keypad with soft keys and no touch screen.
enum class DeviceKind { Touch, Keypad };
std::string_view DeviceKindName(DeviceKind kind);
std::optional<DeviceKind> ParseDeviceKind(std::string_view name);

class Device {
 public:
  explicit Device(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path RegistryDb() const { return root_ / "registry.db"; }
  std::filesystem::path PimVolume() const { return root_ / "pim.vol"; }
  std::filesystem::path SecretsDir() const { return root_ / "secrets"; }
  std::filesystem::path RunDir() const { return root_ / "run"; }
  std::filesystem::path FsRoot() const { return root_ / "fs"; }
  std::filesystem::path KindFile() const { return root_ / "kind"; }

  // The kind the device was created as; Touch when none was recorded.
  DeviceKind Kind() const;

  // True when the root looks like a created device (its registry and file system exist).
  bool Exists() const;

  // Maps a device path to a host path under fs/ (DevicePathComponents joined under FsRoot());
  // a path without a leading separator is taken from the device root, as the phone does.
  // Refuses (nullopt) a path with NUL, a ".." component, or one that would leave fs/.
  std::optional<std::filesystem::path> HostPath(std::u16string_view devicePath) const;

 private:
  std::filesystem::path root_;
};

// Where the device of this process lives: $ZORVEX_DEVICE, else $XDG_DATA_HOME/zorvex/device,
// else $HOME/.local/share/zorvex/device. nullopt (with a message in *error) when none can be
// named. Never the current directory.
std::optional<std::filesystem::path> DeviceRootFromEnvironment(std::string* error);

// The device of this process, or nullopt with a message in *error when none is set or when the
// directory named is not a created device.
std::optional<Device> OpenDeviceFromEnvironment(std::string* error);

}  // namespace zorvex::platform
