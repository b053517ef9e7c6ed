/*
 * Reads the phone's context-menu extensions from the registry and runs one. ReadMenuExtensions
 * lists the subkeys of the MSCProg key under LocalMachine, keeping each one named by a braced
 * class id whose default value gives the item text. RunMenuExtension reads that class's
 * InprocServer32 default value under ClassesRoot, loads the named library and finds its
 * DllGetClassObject export. It calls that export while the process key sink points at the caller's
 * keys, then releases any object handed back. ParseClassId turns the class text into the binary id
 * the factory call takes.
 */
#include "device/phone-app/menu_extensions.h"

#include "platform/base/text.h"
#include "platform/registry/reg_key.h"
#include "platform/shell/key_sink.h"

namespace zorvex::phone_app {

namespace {

using platform::Hive;

constexpr std::u16string_view kShellMenuRoot =
    u"SOFTWARE\\Microsoft\\Shell\\Extensions\\ContextMenus\\Phone\\MSCProg";
// The longest library name the server key may give (a path of 259 characters).
constexpr size_t kLibraryNameChars = 259;
// The same length limit applies to the item text read from the default value.
constexpr size_t kItemTextChars = 259;

// Accepts both letter cases and returns -1 for anything that is not a hex digit.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads `digits` hex digits at text[pos]; false when one is not a hex digit.
bool ReadHex(std::u16string_view text, size_t pos, size_t digits, uint64_t* out) {
  uint64_t v = 0;
  for (size_t i = 0; i < digits; ++i) {
    int d = HexDigit(text[pos + i]);
    if (d < 0) return false;
    // Each digit shifts the value four bits, so "1A" gives 0x1A, which is 26.
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  *out = v;
  return true;
}

// An object handed back by a class factory: its table starts with QueryInterface, AddRef,
// Release.
struct UnknownTable {
  void* queryInterface;
  void* addRef;
  uint32_t (*release)(void* self);
};

}  // namespace

std::optional<ClassIdBytes> ParseClassId(std::u16string_view t) {
  // {8-4-4-4-12}
  if (t.size() != 38 || t.front() != u'{' || t.back() != u'}' || t[9] != u'-' || t[14] != u'-' ||
      t[19] != u'-' || t[24] != u'-') {
    return std::nullopt;
  }
  // ReadHex does not check bounds. The length check of 38 above makes every position read here
  // fall inside the text.
  ClassIdBytes id;
  uint64_t v = 0;
  // For "{01234567-89AB-CDEF-0123-456789ABCDEF}" this gives data1 0x01234567, data2 0x89AB, data3
  // 0xCDEF, and data4 the bytes 01 23 45 67 89 AB CD EF.
  if (!ReadHex(t, 1, 8, &v)) return std::nullopt;
  id.data1 = static_cast<uint32_t>(v);
  if (!ReadHex(t, 10, 4, &v)) return std::nullopt;
  id.data2 = static_cast<uint16_t>(v);
  if (!ReadHex(t, 15, 4, &v)) return std::nullopt;
  id.data3 = static_cast<uint16_t>(v);
  // Two bytes come from the fourth group at 20 and 22; the dash at 24 is skipped, and six bytes
  // come from the last group starting at 25.
  constexpr size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (size_t i = 0; i < 8; ++i) {
    if (!ReadHex(t, kByteAt[i], 2, &v)) return std::nullopt;
    id.data4[i] = static_cast<uint8_t>(v);
  }
  return id;
}

std::u16string ShellMenuKeyPath() { return std::u16string(kShellMenuRoot); }

std::u16string InprocServerKeyPath(std::u16string_view classText) {
  return u"CLSID\\" + std::u16string(classText) + u"\\InprocServer32";
}

std::vector<MenuExtension> ReadMenuExtensions(platform::Registry& registry) {
  std::vector<MenuExtension> out;
  std::u16string root = ShellMenuKeyPath();
  std::vector<std::u16string> names;
  // If the subkeys cannot be listed, the result is an empty list.
  if (registry.ListSubkeys(Hive::LocalMachine, root, &names) != platform::RegResult::Ok) return out;
  for (const auto& name : names) {
    auto id = ParseClassId(name);
    // Subkeys that are not class ids, that do not open, or that lack a non-empty default value are
    // skipped without a report.
    if (!id) continue;
    auto key = platform::RegKey::Open(registry, Hive::LocalMachine, root + u"\\" + name);
    if (!key) continue;
    auto text = key->ReadString(u"", kItemTextChars);
    if (!text || text->empty()) continue;
    // The subkey name is kept as classText for the later InprocServer32 lookup.
    out.push_back({name, *id, *text});
  }
  return out;
}

bool RunMenuExtension(platform::Registry& registry, platform::Processes& processes,
                      const MenuExtension& extension, KeySink& keys, std::string* error) {
  std::string label = "\"" + platform::Utf16ToUtf8(extension.text) + "\"";
  auto server =
      platform::RegKey::Open(registry, Hive::ClassesRoot, InprocServerKeyPath(extension.classText));
  // A missing server key and a missing or empty library value give the same error.
  auto libraryName = server ? server->ReadString(u"", kLibraryNameChars) : std::nullopt;
  if (!libraryName || libraryName->empty()) {
    *error = label + ": no library registered for " + platform::Utf16ToUtf8(extension.classText);
    return false;
  }
  std::string loadError;
  auto library = processes.LoadLibrary(*libraryName, u"", &loadError);
  if (!library) {
    *error = label + ": " + loadError;
    return false;
  }
  auto getClassObject =
      reinterpret_cast<GetClassObjectFn>(library->FindExport(kGetClassObjectExport));
  if (!getClassObject) {
    *error = label + ": " + platform::Utf16ToUtf8(*libraryName) + " has no DllGetClassObject";
    return false;
  }
  // The command types into the process's foreground window, as found through the platform.
  platform::KeySink* previous = platform::ProcessKeySink();
  // The sink is swapped only around the factory call, and the previous one is restored afterwards,
  // so the caller's keys apply to that call alone.
  platform::SetProcessKeySink(&keys);
  void* object = nullptr;
  // The factory's return value is not examined; a null object only skips the release.
  getClassObject(&extension.classId, &kUnknownInterfaceId, &object);
  platform::SetProcessKeySink(previous);
  // The object's first word points to its function table, and release is that table's third slot,
  // as laid out in UnknownTable.
  if (object) (*static_cast<UnknownTable**>(object))->release(object);
  return true;
}

}  // namespace zorvex::phone_app
