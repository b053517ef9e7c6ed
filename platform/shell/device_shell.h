// What the phone's shell offers setup code beyond files and services: a message box, the
// device restart, the Windows folder and file attributes.
//
// A setup library runs inside whatever program installs it. That program supplies the message
// box (a window system, or a terminal question) and says how the device restarts; without them
// a message box answers kIdNo and a restart is refused, so nothing happens behind the user's
// back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorvex::platform {

// Message box types and answers, as the product passes and reads them.
inline constexpr uint32_t kMbYesNo = 0x4;
inline constexpr uint32_t kMbIconQuestion = 0x20;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Restart flag of ExitWindowsEx.
inline constexpr uint32_t kExitReboot = 0x2;

using MessageBoxHandler = std::function<int(uintptr_t owner, std::u16string_view text,
                                            std::u16string_view caption, uint32_t type)>;
// Installs the process's message box (null: none). Safe for concurrent use.
void SetMessageBoxHandler(MessageBoxHandler handler);
// Shows a message box through the handler; kIdNo without one.
int ShowMessageBox(uintptr_t owner, std::u16string_view text, std::u16string_view caption,
                   uint32_t type);

// Installs how this process restarts the device (null: it cannot). The handler returns true
// when the restart was done or started.
void SetRestartHandler(std::function<bool()> handler);

// The device's Windows folder, "\Windows".
inline constexpr std::u16string_view kWindowsFolder = u"\\Windows";

// File attributes of a device file: read-only 0x1, directory 0x10, normal 0x80.
inline constexpr uint32_t kFileAttributeReadOnly = 0x1;
inline constexpr uint32_t kFileAttributeDirectory = 0x10;
inline constexpr uint32_t kFileAttributeNormal = 0x80;

}  // namespace zorvex::platform

extern "C" {
// Restarts the device through the process's restart handler; non-zero when it did.
int32_t ExitWindowsEx(uint32_t flags, uint32_t reason);
// Attributes of a file of this process's device (ZORVEX_DEVICE), 0xFFFFFFFF when it does not
// exist; SetFileAttributes changes only the read-only bit. Non-zero on success.
uint32_t GetFileAttributesW(const char16_t* devicePath);
int32_t SetFileAttributesW(const char16_t* devicePath, uint32_t attributes);
}

// The four hooks a package's setup library exports, called by the installer around copying
// the files (Install_Init, Install_Exit) and around removing them (Uninstall_Init,
// Uninstall_Exit). 0 means "continue" for the Init hooks and "done" for the Exit hooks.
namespace zorvex::platform {
extern "C" {
using InstallInitFn = int32_t (*)(uintptr_t parent, int32_t firstCall, int32_t previouslyInstalled,
                                  const char16_t* installDir);
using InstallExitFn = int32_t (*)(uintptr_t parent, const char16_t* installDir, uint16_t failedDirs,
                                  uint16_t failedFiles, uint16_t failedRegKeys,
                                  uint16_t failedRegValues, uint16_t failedShortcuts);
using UninstallInitFn = int32_t (*)(uintptr_t parent, const char16_t* installDir);
using UninstallExitFn = int32_t (*)(uintptr_t parent);
}
}  // namespace zorvex::platform
