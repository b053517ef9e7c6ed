/*
 * Maps a device directory to the paths of its parts and decides where that directory is. Device
 * paths are split into components that refuse NUL and "..", joined under fs/ and checked again
 * lexically. The root comes from the environment, and OpenDeviceFromEnvironment accepts it only
 * when Exists finds its registry file and its fs/ directory. The kind file is read with a bounded,
 * non-blocking read, and Touch is the fallback.
 */
#include "platform/base/device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/text.h"

namespace zorvex::platform {

namespace {

// The kind file's word: a regular file under 64 bytes, else nothing. Opened without blocking,
// so that a FIFO in its place does not hold the program up.
std::string ReadKindFile(const std::filesystem::path& path) {
  constexpr size_t kLimit = 64;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[kLimit];
    size_t got = 0;
    ssize_t n;
    // A file that fills all 64 bytes is taken as too long and yields nothing.
    while (got < kLimit && (n = ::read(fd, buf + got, kLimit - got)) != 0) {
      if (n < 0) {
        if (errno == EINTR) continue;
        // A read error other than EINTR discards what was read, so the result is empty.
        got = 0;
        break;
      }
      got += static_cast<size_t>(n);
    }
    if (got < kLimit) text.assign(buf, got);
  }
  ::close(fd);
  return text;
}

}  // namespace

std::string_view DeviceKindName(DeviceKind kind) {
  return kind == DeviceKind::Keypad ? "keypad" : "touch";
}

std::optional<DeviceKind> ParseDeviceKind(std::string_view name) {
  if (name == "touch") return DeviceKind::Touch;
  if (name == "keypad") return DeviceKind::Keypad;
  return std::nullopt;
}

DeviceKind Device::Kind() const {
  std::string text = ReadKindFile(KindFile());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return ParseDeviceKind(text).value_or(DeviceKind::Touch);
}

bool Device::Exists() const {
  std::error_code ec;
  return std::filesystem::is_regular_file(RegistryDb(), ec) &&
         std::filesystem::is_directory(FsRoot(), ec);
}

std::optional<std::vector<std::string>> DevicePathComponents(std::u16string_view devicePath) {
  std::vector<std::string> parts;
  std::u16string component;
  // A component is judged only when a separator or the end closes it, so "\Windows\.\x" gives
  // Windows, x and "a//b" gives a, b, while "..a" is kept and "\..\x" is refused.
  auto flush = [&]() -> bool {
    if (component == u"..") return false;
    if (!component.empty() && component != u".") parts.push_back(Utf16ToUtf8(component));
    component.clear();
    return true;
  };
  for (char16_t c : devicePath) {
    if (c == 0) return std::nullopt;
    if (c == u'\\' || c == u'/') {
      if (!flush()) return std::nullopt;
    } else {
      component.push_back(c);
    }
  }
  if (!flush()) return std::nullopt;
  return parts;
}

std::optional<std::filesystem::path> Device::HostPath(std::u16string_view devicePath) const {
  auto parts = DevicePathComponents(devicePath);
  if (!parts) return std::nullopt;
  std::filesystem::path out = FsRoot();
  for (const auto& part : *parts) out /= part;
  // Defence in depth: the lexical result must still lie inside fs/.
  auto normal = out.lexically_normal();
  auto rel = normal.lexically_relative(FsRoot().lexically_normal());
  if (rel.empty() || *rel.begin() == "..") {
    if (normal != FsRoot().lexically_normal()) return std::nullopt;
  }
  return normal;
}

std::optional<std::filesystem::path> DeviceRootFromEnvironment(std::string* error) {
  if (const char* dev = std::getenv("ZORVEX_DEVICE"); dev && *dev) {
    std::filesystem::path p(dev);
    // A relative ZORVEX_DEVICE is resolved against the current directory. A relative XDG_DATA_HOME
    // or HOME is passed over, so the next variable is tried.
    if (!p.is_absolute()) p = std::filesystem::absolute(p);
    return p.lexically_normal();
  }
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/') {
    return std::filesystem::path(xdg) / "zorvex" / "device";
  }
  if (const char* home = std::getenv("HOME"); home && *home && home[0] == '/') {
    return std::filesystem::path(home) / ".local" / "share" / "zorvex" / "device";
  }
  if (error) *error = "no device: set ZORVEX_DEVICE to the device directory";
  return std::nullopt;
}

std::optional<Device> OpenDeviceFromEnvironment(std::string* error) {
  auto root = DeviceRootFromEnvironment(error);
  if (!root) return std::nullopt;
  Device device(*root);
  if (!device.Exists()) {
    if (error) {
      *error = "no device at " + root->string() +
               " (create one with 'zorvex-device create' or set ZORVEX_DEVICE)";
    }
    return std::nullopt;
  }
  return device;
}

}  // namespace zorvex::platform
