// zorvex-device reg: read and change the device's registry from the command line.
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "device/zorvex-device/verbs.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/faults/process_faults.h"
#include "platform/registry/registry.h"
#include "platform/services/device_services.h"

namespace zorvex::device_tool {
namespace {

using platform::Hive;
using platform::Registry;
using platform::RegResult;
using platform::RegType;
using platform::RegValue;

// Help text that Reg prints for --help or -h, before any other argument is looked at.
constexpr const char* kRegHelp =
    "usage: zorvex-device reg query KEY [VALUE]\n"
    "       zorvex-device reg set KEY VALUE --dword N | --sz TEXT | --binary HEX\n"
    "       zorvex-device reg delete KEY [VALUE]\n"
    "       zorvex-device reg export [KEY]\n\n"
    "KEY is HIVE\\path, HIVE one of HKCU, HKLM, HKCR or HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,\n"
    "HKEY_CLASSES_ROOT. VALUE '' or '(default)' is the key's unnamed value.\n\n"
    "  query KEY VALUE  prints the data alone: a DWORD in decimal, a string as text, binary\n"
    "                   data as lowercase hex; exit 1 when the value is missing\n"
    "  query KEY        prints NAME<TAB>TYPE<TAB>DATA per value (control characters of\n"
    "                   strings shown as \\n, \\t, \\r, \\xNN)\n"
    "  set              creates the key when missing; N is decimal or 0x-prefixed hex\n"
    "  delete KEY       deletes the key with everything below it\n"
    "  export [KEY]     every key and value below KEY (default: all hives), .reg-like\n";

// A parsed KEY argument: the hive, plus the rest of the text relative to that hive.
struct KeyArg {
  Hive hive;
  std::u16string path;  // as typed, without the hive
};

// "HKCU\Software\x" -> CurrentUser, "Software\x". False (with message) for an unknown hive.
bool ParseKey(const std::string& text, KeyArg* out, std::string* error) {
  // The text is converted to UTF-16 before splitting, so hive and path have the same string type
  // that the registry calls take.
  auto u = platform::Utf8ToUtf16(text);
  // With no backslash, slash is npos and substr(0, npos) takes the whole text as the hive; for
  // example "HKLM" gives hive HKLM and an empty path.
  auto slash = u.find(u'\\');
  auto hive = u.substr(0, slash);
  if (!platform::ParseHive(hive, &out->hive)) {
    *error = "unknown hive in '" + text +
             "' (use HKCU, HKLM, HKCR or HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, "
             "HKEY_CLASSES_ROOT)";
    return false;
  }
  // Example: "HKCU\Software\x" has its backslash at index 4, so the path is "Software\x", kept
  // exactly as typed.
  out->path = slash == std::u16string::npos ? std::u16string() : u.substr(slash + 1);
  return true;
}

// Both "" and "(default)" map to the empty name, so the text "(default)" always addresses the
// unnamed value.
std::u16string ValueName(const std::string& arg) {
  return arg == "(default)" ? std::u16string() : platform::Utf8ToUtf16(arg);
}

std::string Shown(const KeyArg& k) {
  // The path is appended only when its normalized form is non-empty, so a key at the hive root
  // shows as the hive name alone; otherwise the typed spelling is shown, not the normalized one.
  auto path = platform::NormalizeKeyPath(k.path).empty() ? std::u16string() : u"\\" + k.path;
  return platform::Utf16ToUtf8(platform::HiveName(k.hive) + path);
}

// Known types get their REG_ names; any other numeric value falls through the switch to the
// generic form, e.g. type 7 gives "REG_TYPE_7".
std::string TypeName(RegType t) {
  switch (t) {
    case RegType::Dword:
      return "REG_DWORD";
    case RegType::Sz:
      return "REG_SZ";
    case RegType::Binary:
      return "REG_BINARY";
    case RegType::None:
      return "REG_NONE";
  }
  return "REG_TYPE_" + std::to_string(static_cast<uint32_t>(t));
}

// The text of a REG_SZ: up to its terminator (or all of it when it has none).
std::u16string SzText(const std::vector<uint8_t>& data, bool* wellFormed = nullptr) {
  std::u16string text;
  bool terminated = false;
  // Stopping at i + 1 < size keeps an odd-length buffer from being read one byte past its end.
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (c == 0) {
      terminated = i + 2 == data.size();
      break;
    }
    text.push_back(c);
  }
  if (wellFormed) *wellFormed = terminated;
  return text;
}

// Only a DWORD of exactly four bytes counts; a DWORD-typed value of another size is printed and
// exported as hex.
bool IsDword(const RegValue& v) { return v.type == RegType::Dword && v.data.size() == 4; }

// Precondition: d has at least four bytes. The top byte is cast first because a promoted int
// shifted left by 24 would overflow for bytes of 0x80 and above. Example: 78 56 34 12 gives
// 0x12345678.
uint32_t Dword(const std::vector<uint8_t>& d) {
  return d[0] | d[1] << 8 | d[2] << 16 | static_cast<uint32_t>(d[3]) << 24;
}

// The data as query prints it.
std::string DataText(const RegValue& v) {
  if (IsDword(v)) return std::to_string(Dword(v.data));
  if (v.type == RegType::Sz) return platform::Utf16ToUtf8(SzText(v.data));
  return cli::Hex(v.data);
}

// One line per value: control characters would break the line, so they are escaped.
std::string EscapeControls(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20) {
      char buf[8];
      // Eight bytes hold the five characters of "\xNN" plus the terminating NUL.
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Returns null when no device can be opened from the environment, with that call's message left in
// *error; otherwise it returns the device's registry as passed through WithProcessFaults.
std::unique_ptr<Registry> OpenRegistry(std::string* error) {
  auto device = platform::OpenDeviceFromEnvironment(error);
  if (!device) return nullptr;
  return platform::WithProcessFaults(platform::OpenDeviceRegistry(*device, error));
}

// rest holds the arguments after KEY, at most one (Reg checks this). One value name prints only
// that value's data; no arguments lists every value of the key.
int Query(Registry& reg, const KeyArg& key, const cli::Args& rest) {
  if (rest.size() == 1) {
    RegValue v;
    auto name = ValueName(rest[0]);
    RegResult r = reg.QueryValue(key.hive, key.path, name, &v);
    if (r == RegResult::NotFound) {
      return cli::Fail(kTool, "no value '" + rest[0] + "' under " + Shown(key));
    }
    if (r != RegResult::Ok) return cli::Fail(kTool, "cannot read the registry");
    std::printf("%s\n", DataText(v).c_str());
    return cli::kExitOk;
  }
  std::vector<platform::RegValue> values;
  RegResult listed = reg.ListValues(key.hive, key.path, &values);
  if (listed == RegResult::NotFound) return cli::Fail(kTool, "no key " + Shown(key));
  if (listed != RegResult::Ok) return cli::Fail(kTool, "cannot read the registry");
  for (const auto& v : values) {
    // The unnamed value is printed as "(default)", the same spelling that ValueName accepts on
    // input.
    std::string name = v.name.empty() ? "(default)" : platform::Utf16ToUtf8(v.name);
    // Name and data are both escaped so that each value stays on one tab-separated line.
    std::printf("%s\t%s\t%s\n", EscapeControls(name).c_str(), TypeName(v.type).c_str(),
                EscapeControls(DataText(v)).c_str());
  }
  return cli::kExitOk;
}

// A bare "0x" has length 2 and is not treated as hex, so from_chars fails on the 'x'. Into a
// uint32_t, from_chars rejects a sign and leading spaces, and gives result_out_of_range above
// 4294967295. Example: "0x1F" gives 31.
bool ParseDword(const std::string& s, uint32_t* out) {
  int base = 10;
  std::string_view digits = s;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *out, base);
  // The end check rejects trailing text such as "12abc", which from_chars alone would read as 12.
  return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size();
}

// Parses the data options of set; false with a usage message.
bool ParseData(cli::Options& opts, RegType* type, std::vector<uint8_t>* data, std::string* error) {
  std::string dword, sz, binary;
  bool hasDword = opts.Take("--dword", &dword);
  bool hasSz = opts.Take("--sz", &sz);
  bool hasBinary = opts.Take("--binary", &binary);
  // The bools add up as integers, so zero options and two or more options are both rejected;
  // --dword 1 --sz x sums to 2.
  if (hasDword + hasSz + hasBinary != 1) {
    *error = "set needs exactly one of --dword N, --sz TEXT, --binary HEX";
    return false;
  }
  if (hasDword) {
    uint32_t n;
    if (!ParseDword(dword, &n)) {
      *error = "--dword '" + dword + "' is not a number from 0 to 4294967295";
      return false;
    }
    *type = RegType::Dword;
    *data = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
             static_cast<uint8_t>(n >> 24)};
  } else if (hasSz) {
    *type = RegType::Sz;
    auto bytes = platform::Utf16ToBytes(platform::Utf8ToUtf16(sz), true);
    data->assign(bytes.begin(), bytes.end());
  } else {
    *type = RegType::Binary;
    // An empty result means the text was not valid hex bytes.
    auto bytes = cli::ParseHex(binary);
    if (!bytes) {
      *error = "--binary '" + binary + "' is not hex bytes (two hex digits each)";
      return false;
    }
    *data = std::move(*bytes);
  }
  return true;
}

// The key is created first, so set also works when the key is missing. The value name goes through
// ValueName, so '' and '(default)' write the unnamed value.
int Set(Registry& reg, const KeyArg& key, const std::string& value, RegType type,
        const std::vector<uint8_t>& data) {
  if (reg.CreateKey(key.hive, key.path) != RegResult::Ok) {
    return cli::Fail(kTool, "cannot create " + Shown(key));
  }
  if (reg.SetValue(key.hive, key.path, ValueName(value), type, data) != RegResult::Ok) {
    return cli::Fail(kTool, "cannot write '" + value + "' under " + Shown(key));
  }
  return cli::kExitOk;
}

// One argument after KEY deletes that value; none deletes the key together with its subtree.
int Delete(Registry& reg, const KeyArg& key, const cli::Args& rest) {
  if (rest.size() == 1) {
    RegResult r = reg.DeleteValue(key.hive, key.path, ValueName(rest[0]));
    if (r == RegResult::NotFound) {
      return cli::Fail(kTool, "no value '" + rest[0] + "' under " + Shown(key));
    }
    return r == RegResult::Ok ? cli::kExitOk : cli::Fail(kTool, "cannot write the registry");
  }
  // The check uses the normalized path, so any spelling that normalizes to the hive root is
  // refused, not only an empty path.
  if (platform::NormalizeKeyPath(key.path).empty()) {
    return cli::Fail(kTool, "will not delete the whole hive " + Shown(key));
  }
  RegResult r = reg.DeleteKey(key.hive, key.path);
  if (r == RegResult::NotFound) return cli::Fail(kTool, "no key " + Shown(key));
  return r == RegResult::Ok ? cli::kExitOk : cli::Fail(kTool, "cannot write the registry");
}

// A string in .reg quoting: backslash and quote escaped.
std::string Quoted(const std::u16string& text) {
  std::string out = "\"";
  for (char c : platform::Utf16ToUtf8(text)) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// One value in .reg form; data that the plain forms cannot carry exactly (a string without
// its terminator or with control characters, a DWORD of another size) is written as
// hex(TYPE):.. so that nothing is lost.
std::string ExportLine(const RegValue& v) {
  // "@" stands for the unnamed value, as in .reg files.
  std::string line = v.name.empty() ? "@" : Quoted(v.name);
  line += "=";
  if (IsDword(v)) {
    char buf[16];
    // Sixteen bytes hold "dword:" plus eight hex digits plus the terminating NUL.
    std::snprintf(buf, sizeof buf, "dword:%08x", Dword(v.data));
    return line + buf;
  }
  if (v.type == RegType::Sz) {
    bool wellFormed;
    auto text = SzText(v.data, &wellFormed);
    bool plain = wellFormed;
    // A REG_SZ stays quoted only if it is terminated and has no unit below 0x20. Otherwise it
    // falls through to hex(N) with its numeric type. For example, bytes 41 00 without a terminator
    // are written as hex.
    for (char16_t c : text) plain = plain && c >= 0x20;
    if (plain) return line + Quoted(text);
  }
  if (v.type == RegType::Binary) return line + "hex:" + cli::Hex(v.data, ",");
  // This covers REG_NONE, unknown types and DWORDs that are not four bytes; the type number is
  // written in decimal.
  return line + "hex(" + std::to_string(static_cast<uint32_t>(v.type)) +
         "):" + cli::Hex(v.data, ",");
}

// False when a key could not be read: the export is not whole. A key deleted meanwhile is
// left out.
bool ExportKey(Registry& reg, Hive hive, const std::u16string& path) {
  std::vector<platform::RegValue> values;
  std::vector<std::u16string> children;
  RegResult r = reg.ListValues(hive, path, &values);
  // Subkeys are listed only after the values were listed successfully, so r holds the first
  // failing result.
  if (r == RegResult::Ok) r = reg.ListSubkeys(hive, path, &children);
  if (r == RegResult::NotFound) return true;
  if (r != RegResult::Ok) return false;
  if (!path.empty()) {
    std::printf("[%s\\%s]\n", platform::Utf16ToUtf8(platform::HiveName(hive)).c_str(),
                platform::Utf16ToUtf8(path).c_str());
    for (const auto& v : values) std::printf("%s\n", ExportLine(v).c_str());
    std::printf("\n");
  }
  bool whole = true;
  for (const auto& child : children) {
    // The recursive call comes before && whole, so one failed key does not short-circuit the
    // export of its remaining siblings.
    whole = ExportKey(reg, hive, path.empty() ? child : path + u"\\" + child) && whole;
  }
  return whole;
}

// rest is every argument after the verb; for export that is just the optional KEY.
int Export(Registry& reg, const cli::Args& rest) {
  if (rest.empty()) {
    bool whole = true;
    for (Hive h : {Hive::CurrentUser, Hive::LocalMachine, Hive::ClassesRoot}) {
      whole = ExportKey(reg, h, u"") && whole;
    }
    return whole ? cli::kExitOk : cli::Fail(kTool, "cannot read the registry");
  }
  KeyArg key;
  std::string error;
  // Reg skips key parsing for export, so it happens here.
  if (!ParseKey(rest[0], &key, &error)) return cli::Fail(kTool, error, cli::kExitUsage);
  // Exported under the spelling the registry keeps.
  std::u16string shown;
  // DisplayPath is both the existence check and the source of the spelling used for the headers
  // and the recursion.
  RegResult found = reg.DisplayPath(key.hive, key.path, &shown);
  if (found == RegResult::NotFound) return cli::Fail(kTool, "no key " + Shown(key));
  if (found != RegResult::Ok || !ExportKey(reg, key.hive, shown)) {
    return cli::Fail(kTool, "cannot read the registry");
  }
  return cli::kExitOk;
}

// Checks run in this order: help, set's data options, unknown options, verb and argument count,
// KEY. Only then is the registry opened, so a usage error never touches the device.
int Reg(const cli::Args& args) {
  cli::Options opts(args);
  if (opts.TakeFlag("--help") || opts.TakeFlag("-h")) {
    std::fputs(kRegHelp, stdout);
    return cli::kExitOk;
  }
  auto usage = [](const std::string& message) {
    return cli::Fail(kTool, "reg: " + message + " (see 'reg --help')", cli::kExitUsage);
  };
  RegType type = RegType::None;
  std::vector<uint8_t> data;
  std::string error;
  const std::string sub = opts.rest().empty() ? "" : opts.rest()[0];
  if (sub == "set" && !ParseData(opts, &type, &data, &error)) return usage(error);
  if (auto unknown = opts.UnknownOption(); !unknown.empty()) return usage(unknown);

  // The verb is dropped, so rest starts at KEY (or is empty for export with no key).
  cli::Args rest(opts.rest().begin() + (sub.empty() ? 0 : 1), opts.rest().end());
  struct Shape {
    const char* name;
    size_t minArgs, maxArgs;
  };
  // Argument counts after the verb: query KEY [VALUE], set KEY VALUE, delete KEY [VALUE], export
  // [KEY].
  static constexpr Shape kShapes[] = {
      {"query", 1, 2}, {"set", 2, 2}, {"delete", 1, 2}, {"export", 0, 1}};
  const Shape* shape = nullptr;
  for (const auto& s : kShapes) {
    if (sub == s.name) shape = &s;
  }
  if (!shape)
    return usage(sub.empty() ? "missing query|set|delete|export" : "unknown '" + sub + "'");
  if (rest.size() < shape->minArgs || rest.size() > shape->maxArgs) {
    return usage("wrong number of arguments for " + sub);
  }
  KeyArg key;
  if (sub != "export" && !ParseKey(rest[0], &key, &error)) return usage(error);

  // Only a created device is touched; never a registry in the current directory.
  auto reg = OpenRegistry(&error);
  if (!reg) return cli::Fail(kTool, error);
  // tail holds the arguments after KEY. For set it always has exactly one element, VALUE, because
  // set takes exactly two arguments.
  cli::Args tail(rest.begin() + (rest.empty() ? 0 : 1), rest.end());
  if (sub == "query") return Query(*reg, key, tail);
  if (sub == "set") return Set(*reg, key, tail[0], type, data);
  if (sub == "delete") return Delete(*reg, key, tail);
  // Export receives rest, not tail, because its first argument is the optional KEY.
  return Export(*reg, rest);
}

// Registers the verb with Verbs() during static initialization.
cli::VerbRegistrar registrar(Verbs(),
                             {"reg", "query, set, delete and export registry values", Reg});

}  // namespace
}  // namespace zorvex::device_tool
