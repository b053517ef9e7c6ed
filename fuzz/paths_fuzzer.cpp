// Device paths and registry key paths from outside (tools, tables, packages): a device path
// never maps outside the device's fs/ directory, and a key path written can be read back by
// the same spelling.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/registry/memory_registry.h"
#include "platform/registry/registry.h"

using namespace zorvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = fuzz::Utf16Of(data, size);

  // The one mapping that file access and HostPath share: no component can climb out, name
  // the directory itself, or carry a separator or a NUL.
  auto parts = platform::DevicePathComponents(text);
  if (parts) {
    for (const std::string& part : *parts) {
      fuzz::Check(!part.empty() && part != "." && part != "..", "a component names a child");
      fuzz::Check(part.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos,
                  "a component holds no separator and no NUL");
    }
  }
  static const platform::Device device("/device-root-for-fuzzing");
  auto host = device.HostPath(text);
  fuzz::Check(host.has_value() == parts.has_value(), "HostPath refuses what the mapping refuses");
  if (host) {
    const std::string fsRoot = device.FsRoot().lexically_normal().string();
    const std::string mapped = host->lexically_normal().string();
    fuzz::Check(mapped.compare(0, fsRoot.size(), fsRoot) == 0 &&
                    (mapped.size() == fsRoot.size() || mapped[fsRoot.size()] == '/'),
                "a device path maps inside fs/");
    fuzz::Check(mapped.find('\0') == std::string::npos, "no NUL in a host path");
  }

  platform::Hive hive;
  platform::ParseHive(text, &hive);
  std::u16string normal = platform::NormalizeKeyPath(text);
  fuzz::Check(platform::NormalizeKeyPath(normal) == normal, "normalizing twice changes nothing");

  platform::MemoryRegistry reg;
  const uint8_t one[] = {1, 0, 0, 0};
  if (reg.CreateKey(platform::Hive::CurrentUser, text) == platform::RegResult::Ok &&
      reg.SetValue(platform::Hive::CurrentUser, text, u"v", platform::RegType::Dword, one) ==
          platform::RegResult::Ok) {
    platform::RegValue v;
    fuzz::Check(
        reg.QueryValue(platform::Hive::CurrentUser, text, u"v", &v) == platform::RegResult::Ok,
        "a value written under a key reads back");
    std::u16string shown;
    fuzz::Check(
        reg.DisplayPath(platform::Hive::CurrentUser, text, &shown) == platform::RegResult::Ok,
        "a key written to has a display path");
    std::vector<std::u16string> subkeys;
    reg.ListSubkeys(platform::Hive::CurrentUser, u"", &subkeys);
    reg.DeleteKey(platform::Hive::CurrentUser, text);
  }
  return 0;
}
