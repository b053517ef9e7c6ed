// Forwards every call to another file system: a test double or a fault injector derives from
// it and overrides only what it changes, so a method added to FileSystem is added here once.
#pragma once

#include "platform/files/files.h"

namespace zorvex::platform {

// Overrides every virtual of FileSystem, those with defaults too. Otherwise a call such as
// RenameFile would reach the base default, which refuses, instead of the target's own version.
class FileSystemWrapper : public FileSystem {
 public:
  // target must outlive the wrapper.
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

  ReadResult ReadWholeFile(std::u16string_view p) override { return target_.ReadWholeFile(p); }
  // Forwarded rather than inherited, so the target's own size check runs and not the base default
  // that reads the whole file first.
  ReadResult ReadSmallFile(std::u16string_view p, uint64_t limit) override {
    return target_.ReadSmallFile(p, limit);
  }
  bool ReplaceFile(std::u16string_view p, std::span<const uint8_t> data) override {
    return target_.ReplaceFile(p, data);
  }
  bool InstallFile(std::u16string_view p, std::span<const uint8_t> data, unsigned mode) override {
    return target_.InstallFile(p, data, mode);
  }
  bool Exists(std::u16string_view p) override { return target_.Exists(p); }
  bool CreateDirectories(std::u16string_view p) override { return target_.CreateDirectories(p); }
  bool RemoveFile(std::u16string_view p) override { return target_.RemoveFile(p); }
  bool RenameFile(std::u16string_view from, std::u16string_view to) override {
    return target_.RenameFile(from, to);
  }
  bool AppendToFile(std::u16string_view p, std::span<const uint8_t> data) override {
    return target_.AppendToFile(p, data);
  }
  bool RemoveDirectory(std::u16string_view p) override { return target_.RemoveDirectory(p); }
  std::unique_ptr<DirectoryLock> LockDirectory(std::u16string_view p) override {
    return target_.LockDirectory(p);
  }
  bool AnyEntry(std::u16string_view p) override { return target_.AnyEntry(p); }
  bool RenameEntry(std::u16string_view from, std::u16string_view to) override {
    return target_.RenameEntry(from, to);
  }
  // The default argument is repeated because default arguments follow the static type: a call
  // through a FileSystemWrapper reference uses this one.
  std::unique_ptr<FileLock> Lock(std::u16string_view lockFile, uint32_t maxWaitMs,
                                 bool* busy = nullptr) override {
    return target_.Lock(lockFile, maxWaitMs, busy);
  }
  void RemoveDeadTemporaries(std::u16string_view p) override { target_.RemoveDeadTemporaries(p); }

  // Lets a derived double reach the wrapped file system directly, past its own overrides.
  FileSystem& target() { return target_; }

 private:
  // A reference: the wrapper neither copies nor destroys the target.
  FileSystem& target_;
};

}  // namespace zorvex::platform
