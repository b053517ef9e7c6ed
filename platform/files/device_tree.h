// Device paths opened beneath the device's fs/ directory, never outside it.
//
// Every component is resolved from an open directory descriptor: no "..", no symbolic link
// anywhere on the way (a link planted inside fs/ cannot lead a read, write or removal out of
// the device), and only regular files are read. Names compare without regard to case, as on
// the phone's file system; the exact spelling is tried first, so the usual path costs one
// system call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/device.h"
#include "platform/files/files.h"

namespace zorvex::platform {

// An owned file descriptor (-1 when empty).
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// The name in the directory that equals `name` without regard to case: `name` itself when it
// exists, else the first such entry in sorted order, else nullopt.
std::optional<std::string> FindNameNoCase(int dirFd, const std::string& name);

// Access to one device's fs/ tree. Every operation returns false/empty on refusal (a symbolic
// link, a path that would leave the tree) exactly as for a missing file.
class DeviceTree {
 public:
  explicit DeviceTree(std::filesystem::path fsRoot) : root_(std::move(fsRoot)) {}

  // The directory that holds the last component of the path, opened beneath the root; with
  // create, missing directories are made (mode 0700). *leaf receives the last component as it
  // is spelt on disk when a file of that name exists in another case, else as given. The path
  // must name something below the root.
  UniqueFd OpenParent(std::u16string_view devicePath, bool create, std::string* leaf) const;

  // Opens an existing regular file for reading without blocking on FIFOs or devices.
  UniqueFd OpenRegularForRead(std::u16string_view devicePath) const;

  // Reads the whole regular file; with sizeLimit, a file of that size or more is TooLarge,
  // refused from its size without a byte read.
  ReadResult Read(std::u16string_view devicePath, uint64_t sizeLimit = UINT64_MAX) const;

  // Atomic replace: a temporary file in the same directory (mode), synced, renamed over the
  // file, then the directory synced. Leftover temporary files of this name from saves whose
  // process has died are removed first. With createParents, missing directories are made.
  bool Write(std::u16string_view devicePath, std::span<const uint8_t> data, unsigned mode = 0600,
             bool createParents = false) const;

  // The host path of an existing regular file, spelt as on disk, for the calls that take a
  // path (starting a program, loading a library); nullopt when missing, refused or not a
  // regular file. The check and the use are two steps: prefer the calls above for data.
  std::optional<std::filesystem::path> ResolveFile(std::u16string_view devicePath) const {
    return Resolve(devicePath, false);
  }
  // As ResolveFile, for a regular file or a directory.
  std::optional<std::filesystem::path> ResolveEntry(std::u16string_view devicePath) const {
    return Resolve(devicePath, true);
  }

  // Renames a regular file, replacing a regular file of the new name, and syncs the target's
  // directory (FileSystem::RenameFile).
  bool Rename(std::u16string_view from, std::u16string_view to) const;
  // Appends to a regular file in place, creating it with mode; on failure the file is cut
  // back to its old length (FileSystem::AppendToFile).
  bool Append(std::u16string_view devicePath, std::span<const uint8_t> data,
              unsigned mode = 0600) const;
  // An existing directory, opened for its lock; empty when missing or refused.
  UniqueFd OpenDirectory(std::u16string_view devicePath) const;

  // Exists: a file or a directory, not a symbolic link. AnyEntry: anything of that name, a
  // link (even one that leads nowhere) included.
  bool Exists(std::u16string_view devicePath) const;
  bool AnyEntry(std::u16string_view devicePath) const;
  // Renames the entry (a link itself, never followed) to `to`, never replacing anything: false
  // when `to` is taken in any case of its name.
  bool RenameEntry(std::u16string_view from, std::u16string_view to) const;
  // flock(2) on the regular file at lockFile, made (0600) when missing; see FileSystem::Lock.
  std::unique_ptr<FileLock> Lock(std::u16string_view lockFile, uint32_t maxWaitMs,
                                 bool* busy) const;
  // Removes "<name>.tmp.<pid>.<n>" and "<name>.<anything>.tmp.<pid>.<n>" beside the file
  // whose process no longer runs.
  void RemoveDeadTemporaries(std::u16string_view devicePath) const;
  bool IsDirectory(std::u16string_view devicePath) const;
  bool CreateDirectories(std::u16string_view devicePath) const;
  // Removes a file (or an empty directory). False when there was nothing to remove.
  bool Remove(std::u16string_view devicePath) const;
  // Removes a directory with everything in it, never following a link out of it.
  bool RemoveTree(std::u16string_view devicePath) const;
  // Names of the regular files (or of the directories) directly in a directory, sorted; empty
  // when there is none.
  std::vector<std::string> ListFiles(std::u16string_view devicePath) const;
  std::vector<std::string> ListDirectories(std::u16string_view devicePath) const;

  const std::filesystem::path& root() const { return root_; }

 private:
  UniqueFd OpenRoot() const;
  std::vector<std::string> List(std::u16string_view devicePath, bool directories) const;
  std::optional<std::filesystem::path> Resolve(std::u16string_view devicePath,
                                               bool directoriesToo) const;
  // Walks the components [0, count) as directories from the root; *real (when given) gets
  // each directory's name as spelt on disk appended.
  UniqueFd OpenDirs(const std::vector<std::string>& parts, size_t count, bool create,
                    std::filesystem::path* real = nullptr) const;

  std::filesystem::path root_;
};

// Removes the temporary files "<name>.tmp.<pid>.<n>" in the directory whose process no longer
// runs: what saves that were killed half-way left behind.
void RemoveDeadTemporaries(int dirFd, const std::string& name);

// The atomic replace of DeviceTree::Write for the entry `name` (spelt exactly) of an open
// directory.
bool ReplaceInDirectory(int dirFd, const std::string& name, std::span<const uint8_t> data,
                        unsigned mode);

// Reads the whole regular file from an open descriptor (see DeviceTree::Read).
ReadResult ReadOpenFile(int fd, uint64_t sizeLimit);

// The exclusive lock (flock) of an open directory, waited for; it moves into the result.
// nullptr when the descriptor is empty or cannot be locked.
std::unique_ptr<DirectoryLock> LockOpenDirectory(UniqueFd directory);

// Records errno as the thread's LastFileError and returns false, for a failing call.
bool FailWithErrno();

}  // namespace zorvex::platform
