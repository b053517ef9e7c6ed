// A package's manifest, as a package from outside the device brings it: any text is read or
// refused with a message, never crashes; what is read names a usable package, takes its files
// and setup library from inside the package only, and reads the same whichever kind of device
// it is read for (only the lines kept differ).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "device/zorvex-device/package_manifest.h"
#include "fuzz/fuzz_check.h"

using namespace zorvex;
using device_tool::Manifest;

namespace {

bool InsidePackage(const std::string& source) {
  if (source.empty() || source[0] == '/') return false;
  size_t at = 0;
  while (at <= source.size()) {
    size_t end = source.find('/', at);
    if (end == std::string::npos) end = source.size();
    if (source.compare(at, end - at, "..") == 0) return false;
    at = end + 1;
  }
  return true;
}

void CheckRead(const Manifest& m, const std::string& text) {
  fuzz::Check(m.text == text, "the manifest keeps its text as read");
  fuzz::Check(!m.name.empty() && m.name != u"." && m.name != u"..", "a package has a name");
  for (char16_t c : m.name) {
    fuzz::Check(c >= 0x20 && c != u'\\' && c != u'/' && c != u':',
                "a package name is usable as a directory name");
  }
  for (const auto& f : m.files) {
    fuzz::Check(InsidePackage(f.source), "a file comes from inside the package");
  }
  fuzz::Check(m.setup.empty() || InsidePackage(m.setup),
              "the setup library comes from inside the package");
  for (const auto& v : m.values) fuzz::Check(!v.key.empty(), "a registry value has a key");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string errorAll, errorTouch, errorKeypad;
  auto all = device_tool::ParseManifest(text, "package.manifest", std::nullopt, &errorAll);
  auto touch = device_tool::ParseManifest(text, "package.manifest", platform::DeviceKind::Touch,
                                          &errorTouch);
  auto keypad = device_tool::ParseManifest(text, "package.manifest", platform::DeviceKind::Keypad,
                                           &errorKeypad);
  fuzz::Check(all.has_value() == touch.has_value() && all.has_value() == keypad.has_value(),
              "the kind of device decides no manifest's validity");
  if (!all) {
    fuzz::Check(errorAll.rfind("package.manifest", 0) == 0 && errorAll == errorTouch,
                "a refused manifest says where and why, the same for every kind");
    return 0;
  }
  CheckRead(*all, text);
  CheckRead(*touch, text);
  CheckRead(*keypad, text);
  fuzz::Check(touch->files.size() <= all->files.size() && keypad->files.size() <= all->files.size(),
              "a kind keeps no more files than the manifest has");
  fuzz::Check(touch->name == all->name && touch->values.size() == all->values.size() &&
                  touch->selfRegistering == all->selfRegistering,
              "the kind changes only the files and the setup library kept");
  return 0;
}
