// A package's manifest (package.manifest): tab-separated lines naming the package, its files,
// its registry values, the libraries it registers and its setup library. It comes with the
// package from outside the device, so every line is checked before anything is installed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/device.h"
#include "platform/registry/registry.h"

namespace zorvex::device_tool {

struct FileEntry {
  std::u16string devicePath;
  std::string source;  // relative to the package directory
};

struct RegEntry {
  platform::Hive hive;
  std::u16string key, name;
  platform::RegType type;
  uint32_t dword = 0;
  std::u16string text;
};

struct Manifest {
  std::string text;  // as read, kept as the record of what was installed
  std::u16string name;
  std::vector<FileEntry> files;
  std::vector<RegEntry> values;
  std::vector<std::u16string> selfRegistering;  // device paths of libraries to register
  std::string setup;                            // relative to the package directory
};

// Reads a manifest; where names it in errors ("DIR/package.manifest:LINE: why"). With a kind,
// the lines for the other kind of device are left out; without one, every file line is kept
// (uninstall removes whatever any build put there). nullopt, with *error set, for a line that
// cannot be read or a manifest without a package line.
std::optional<Manifest> ParseManifest(const std::string& text, const std::string& where,
                                      std::optional<platform::DeviceKind> kind, std::string* error);

}  // namespace zorvex::device_tool
