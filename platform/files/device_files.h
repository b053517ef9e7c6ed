// The device's file system on the host: device paths mapped beneath the device's fs/.
#pragma once

#include "platform/base/device.h"
#include "platform/files/files.h"

namespace zorvex::platform {

// The file system of a device on the host. Paths never leave the device's fs/ (no "..", no
// symbolic links followed) and compare without regard to case, as on the phone.
class DeviceFileSystem : public FileSystem {
 public:
  explicit DeviceFileSystem(Device device) : device_(std::move(device)) {}

  ReadResult ReadWholeFile(std::u16string_view devicePath) override;
  ReadResult ReadSmallFile(std::u16string_view devicePath, uint64_t sizeLimit) override;
  bool ReplaceFile(std::u16string_view devicePath, std::span<const uint8_t> data) override;
  bool InstallFile(std::u16string_view devicePath, std::span<const uint8_t> data,
                   unsigned mode) override;
  bool Exists(std::u16string_view devicePath) override;
  bool CreateDirectories(std::u16string_view devicePath) override;
  bool RemoveFile(std::u16string_view devicePath) override;
  bool RenameFile(std::u16string_view from, std::u16string_view to) override;
  bool AppendToFile(std::u16string_view devicePath, std::span<const uint8_t> data) override;
  bool RemoveDirectory(std::u16string_view devicePath) override;
  std::unique_ptr<DirectoryLock> LockDirectory(std::u16string_view devicePath) override;
  bool AnyEntry(std::u16string_view devicePath) override;
  bool RenameEntry(std::u16string_view from, std::u16string_view to) override;
  // flock(2) on the lock file: held per open file, so two holders in one process exclude each
  // other too; never dropped by closing another descriptor of it.
  std::unique_ptr<FileLock> Lock(std::u16string_view lockFile, uint32_t maxWaitMs,
                                 bool* busy = nullptr) override;
  void RemoveDeadTemporaries(std::u16string_view devicePath) override;

  const Device& device() const { return device_; }

 private:
  Device device_;
};

}  // namespace zorvex::platform
