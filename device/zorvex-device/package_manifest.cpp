#include "device/zorvex-device/package_manifest.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "platform/base/text.h"

namespace zorvex::device_tool {
namespace {

namespace fs = std::filesystem;
using platform::Utf8ToUtf16;

// A file or setup line may name the kind of device it is for ("touch" or "keypad"); lines
// without one are for every device.
bool ForThisKind(const std::vector<std::string>& f, size_t at,
                 std::optional<platform::DeviceKind> kind, std::string* error) {
  if (f.size() <= at) return true;
  auto lineKind = platform::ParseDeviceKind(f[at]);
  if (!lineKind) {
    *error = "kind must be touch or keypad, not '" + f[at] + "'";
    return false;
  }
  return !kind || *lineKind == *kind;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) out.push_back(field);
  if (!line.empty() && line.back() == '\t') out.emplace_back();
  return out;
}

// A package-relative source: no absolute path and no "..", so it never leaves the package.
bool IsInsidePackage(const std::string& source) {
  fs::path p(source);
  if (source.empty() || p.is_absolute()) return false;
  for (const auto& part : p) {
    if (part == "..") return false;
  }
  return true;
}

bool IsSafePackageName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == u'\\' || c == u'/' || c == u':') return false;
  }
  return true;
}

}  // namespace

std::optional<Manifest> ParseManifest(const std::string& text, const std::string& where,
                                      std::optional<platform::DeviceKind> kind,
                                      std::string* error) {
  Manifest m;
  m.text = text;
  std::stringstream in(text);
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    auto f = SplitTabs(line);
    auto bad = [&](const std::string& why) {
      *error = where + ":" + std::to_string(lineNo) + ": " + why;
      return std::nullopt;
    };
    if (f[0] == "package" && f.size() == 2) {
      m.name = Utf8ToUtf16(f[1]);
      if (!IsSafePackageName(m.name)) return bad("package name '" + f[1] + "' is not usable");
    } else if (f[0] == "file" && (f.size() == 3 || f.size() == 4)) {
      if (!IsInsidePackage(f[2])) return bad("source '" + f[2] + "' leaves the package");
      std::string why;
      if (ForThisKind(f, 3, kind, &why)) {
        m.files.push_back({Utf8ToUtf16(f[1]), f[2]});
      } else if (!why.empty()) {
        return bad(why);
      }
    } else if (f[0] == "reg" && f.size() == 6) {
      RegEntry r;
      if (!platform::ParseHive(Utf8ToUtf16(f[1]), &r.hive)) return bad("unknown hive " + f[1]);
      r.key = Utf8ToUtf16(f[2]);
      r.name = Utf8ToUtf16(f[3]);
      if (r.key.empty()) return bad("empty registry key");
      if (f[4] == "dword") {
        r.type = platform::RegType::Dword;
        try {
          size_t used = 0;
          unsigned long v = std::stoul(f[5], &used, 0);
          if (used != f[5].size() || v > 0xFFFFFFFFul) throw std::out_of_range("");
          r.dword = static_cast<uint32_t>(v);
        } catch (const std::exception&) {
          return bad("'" + f[5] + "' is not a 32-bit number");
        }
      } else if (f[4] == "sz") {
        r.type = platform::RegType::Sz;
        r.text = Utf8ToUtf16(f[5]);
      } else {
        return bad("registry type must be dword or sz, not '" + f[4] + "'");
      }
      m.values.push_back(std::move(r));
    } else if (f[0] == "register" && f.size() == 2) {
      m.selfRegistering.push_back(Utf8ToUtf16(f[1]));
    } else if (f[0] == "setup" && (f.size() == 2 || f.size() == 3)) {
      if (!IsInsidePackage(f[1])) return bad("setup library '" + f[1] + "' leaves the package");
      std::string why;
      if (ForThisKind(f, 2, kind, &why)) {
        m.setup = f[1];
      } else if (!why.empty()) {
        return bad(why);
      }
    } else {
      return bad("cannot read '" + line + "'");
    }
  }
  if (m.name.empty()) {
    *error = where + ": no package line";
    return std::nullopt;
  }
  return m;
}

}  // namespace zorvex::device_tool
