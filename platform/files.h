// Files of the device file system, reached by device path ("\Program Files\Orvane\x.dat").
//
// FileSystem is the one way product code touches files. DeviceFileSystem maps device paths
// into a device's fs/ directory; MemoryFileSystem (memory_files.h) keeps files in memory for
// tests and can inject faults.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device.h"

namespace zorvex::platform {

enum class ReadStatus {
  Ok,          // every byte of the file was read
  CannotOpen,  // missing, a directory, refused path, no permission
  ShortRead,   // fewer bytes than the file's size could be read; bytes holds what was read
  TooLarge,    // refused from its size before reading (see ReadSmallFile); bytes is empty
};

struct ReadResult {
  ReadStatus status = ReadStatus::CannotOpen;
  std::vector<uint8_t> bytes;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Reads the whole file in one go. Only regular files are read (a FIFO or a device is
  // CannotOpen, never waited on). Safe for concurrent use.
  virtual ReadResult ReadWholeFile(std::u16string_view devicePath) = 0;
  // As ReadWholeFile, but a file of sizeLimit bytes or more is TooLarge, refused from its size
  // without reading it (a sparse file of a terabyte costs nothing).
  virtual ReadResult ReadSmallFile(std::u16string_view devicePath, uint64_t sizeLimit);

  // Replaces the file with data, atomically: a reader sees either the old file or the whole
  // new one, never a part. The parent directory must exist. On failure (false) the old file is
  // left exactly as it was.
  virtual bool ReplaceFile(std::u16string_view devicePath, std::span<const uint8_t> data) = 0;

  virtual bool Exists(std::u16string_view devicePath) = 0;
  // Creates the directory and its missing parents.
  virtual bool CreateDirectories(std::u16string_view devicePath) = 0;
  virtual bool RemoveFile(std::u16string_view devicePath) = 0;
};

// The file system of a device on the host. Paths never leave the device's fs/ (no "..", no
// symbolic links followed) and compare without regard to case, as on the phone.
class DeviceFileSystem : public FileSystem {
 public:
  explicit DeviceFileSystem(Device device) : device_(std::move(device)) {}

  ReadResult ReadWholeFile(std::u16string_view devicePath) override;
  ReadResult ReadSmallFile(std::u16string_view devicePath, uint64_t sizeLimit) override;
  bool ReplaceFile(std::u16string_view devicePath, std::span<const uint8_t> data) override;
  bool Exists(std::u16string_view devicePath) override;
  bool CreateDirectories(std::u16string_view devicePath) override;
  bool RemoveFile(std::u16string_view devicePath) override;

  const Device& device() const { return device_; }

 private:
  Device device_;
};

// Host-path helpers shared by the platform's own stores (registry, secrets, call log).
// ReadHostFile reads a whole regular host file (sizeLimit as for ReadSmallFile);
// WriteHostFileAtomically writes a temporary file next to the target, syncs it, renames it into
// place and syncs the directory, removing temporary files that killed saves left behind.
ReadResult ReadHostFile(const std::filesystem::path& path, uint64_t sizeLimit = UINT64_MAX);
bool WriteHostFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> data,
                             unsigned mode = 0600);

}  // namespace zorvex::platform
