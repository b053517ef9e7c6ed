// The in-call menu's extensions: the commands other libraries add to the phone application's
// context menu. Each is a key HKLM "SOFTWARE\Microsoft\Shell\Extensions\ContextMenus\Phone
// \MSCProg\{class id}" (unnamed value: the item text) with its in-process server under HKCR
// "CLSID\{class id}\InprocServer32" (unnamed value: the library, a bare name or device path).
//
// Picking an item loads the library and asks its DllGetClassObject for the class; a library
// that also exports the window-system hook of key_sink.h is handed the application's key sink
// for the call, so that characters it types reach the application's window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "service/key_sink.h"

namespace zorvex::phone_app {

// A class identifier in the shell's binary layout: 16 bytes, the first three fields
// little-endian, the last eight bytes in the order written.
struct ClassIdBytes {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
};
static_assert(sizeof(ClassIdBytes) == 16);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits of either case); nullopt otherwise.
std::optional<ClassIdBytes> ParseClassId(std::u16string_view braced);

// The interface the application asks the class object for (the shell's basic interface).
inline constexpr ClassIdBytes kUnknownInterfaceId{
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Export names looked up in an extension's library.
inline constexpr std::string_view kGetClassObjectExport = "DllGetClassObject";

using GetClassObjectFn = int32_t (*)(const ClassIdBytes* classId, const ClassIdBytes* interfaceId,
                                     void** object);

struct MenuExtension {
  std::u16string classText;  // the braced class id as the key spells it
  ClassIdBytes classId;
  std::u16string text;  // the menu item
};

std::u16string ShellMenuKeyPath();
std::u16string InprocServerKeyPath(std::u16string_view classText);

// The registered extensions in the registry's order; keys whose name is not a braced class id
// or that have no item text are left out.
std::vector<MenuExtension> ReadMenuExtensions(platform::Registry& registry);

// Runs the extension's command: loads its library (a bare name is looked for in "\Windows\")
// and calls DllGetClassObject(class id, kUnknownInterfaceId, &object) with keys as the
// process's key sink for the call. An object handed back is released at once: the command has run
// by then. False with a one-line reason in *error when the server key, the library or the export is
// missing.
bool RunMenuExtension(platform::Registry& registry, platform::Processes& processes,
                      const MenuExtension& extension, KeySink& keys, std::string* error);

}  // namespace zorvex::phone_app
