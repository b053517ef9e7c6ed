// A FileSystem whose paths are host paths (UTF-16 spelling of a UTF-8 host path), for tools
// that read table files named on their command line rather than inside a device.
#pragma once

#include <filesystem>

#include "platform/files/files.h"

namespace zorvex::platform {

class HostFileSystem : public FileSystem {
 public:
  ReadResult ReadWholeFile(std::u16string_view hostPath) override;
  ReadResult ReadSmallFile(std::u16string_view hostPath, uint64_t sizeLimit) override;
  // Atomic: a temporary file next to the target, synced, then renamed into place.
  bool ReplaceFile(std::u16string_view hostPath, std::span<const uint8_t> data) override;
  bool Exists(std::u16string_view hostPath) override;
  bool CreateDirectories(std::u16string_view hostPath) override;
  bool RemoveFile(std::u16string_view hostPath) override;
  bool RenameFile(std::u16string_view from, std::u16string_view to) override;
  bool AppendToFile(std::u16string_view hostPath, std::span<const uint8_t> data) override;
  bool RemoveDirectory(std::u16string_view hostPath) override;
  std::unique_ptr<DirectoryLock> LockDirectory(std::u16string_view hostPath) override;

  // The host path a UTF-16 path stands for.
  static std::filesystem::path ToHost(std::u16string_view hostPath);
};

// Host-path helpers shared by the platform's own stores (registry, secrets, call log).
// ReadHostFile reads a whole regular host file (sizeLimit as for ReadSmallFile);
// WriteHostFileAtomically writes a temporary file next to the target, syncs it, renames it into
// place and syncs the directory, removing temporary files that killed saves left behind.
ReadResult ReadHostFile(const std::filesystem::path& path, uint64_t sizeLimit = UINT64_MAX);
bool WriteHostFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> data,
                             unsigned mode = 0600);

}  // namespace zorvex::platform
