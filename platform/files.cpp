/*
 * Defaults for FileSystem's optional operations, host-file helpers for the platform's stores, and
 * a DeviceFileSystem whose calls each build a fresh DeviceTree on the device's fs root and
 * delegate to it. The defaults report nothing locked, nothing renamed and nothing to clean, so a
 * FileSystem implementing only the required calls stays usable.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/faults/process_faults.h"
#include "platform/files_beneath.h"

namespace zorvex::platform {

// This default reads the whole file and only then compares its length; a file of exactly sizeLimit
// bytes is too large (limit 100, file of 100 bytes gives TooLarge with empty bytes). A CannotOpen
// result passes through unchanged.
ReadResult FileSystem::ReadSmallFile(std::u16string_view devicePath, uint64_t sizeLimit) {
  ReadResult r = ReadWholeFile(devicePath);
  if (r.status != ReadStatus::CannotOpen && r.bytes.size() >= sizeLimit) {
    r.bytes.clear();
    r.status = ReadStatus::TooLarge;
  }
  return r;
}

// Without a separate notion of entries, any path that Exists counts as one.
bool FileSystem::AnyEntry(std::u16string_view devicePath) { return Exists(devicePath); }

bool FileSystem::RenameEntry(std::u16string_view, std::u16string_view) { return false; }

// No lock, and when asked, not busy, so the caller sees the lock as unavailable rather than
// contended.
std::unique_ptr<FileLock> FileSystem::Lock(std::u16string_view, uint32_t, bool* busy) {
  if (busy) *busy = false;
  return nullptr;
}

void FileSystem::RemoveDeadTemporaries(std::u16string_view) {}

ReadResult ReadHostFile(const std::filesystem::path& path, uint64_t sizeLimit) {
  // Non-blocking: opening a FIFO must not wait for a writer; it is then refused as not regular.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // An open failure gives the default ReadResult: CannotOpen with no bytes.
  if (!fd) return {};
  return ReadOpenFile(fd.get(), sizeLimit);
}

bool WriteHostFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> data,
                             unsigned mode) {
  // A bare file name has an empty parent, so the current directory is opened; the replacement then
  // works relative to that directory's descriptor.
  auto parent = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir && ReplaceInDirectory(dir.get(), path.filename().string(), data, mode);
}

// Nothing about the tree is cached between calls; each one resolves the path afresh.
ReadResult DeviceFileSystem::ReadWholeFile(std::u16string_view devicePath) {
  return DeviceTree(device_.FsRoot()).Read(devicePath);
}

ReadResult DeviceFileSystem::ReadSmallFile(std::u16string_view devicePath, uint64_t sizeLimit) {
  return DeviceTree(device_.FsRoot()).Read(devicePath, sizeLimit);
}

bool DeviceFileSystem::ReplaceFile(std::u16string_view devicePath, std::span<const uint8_t> data) {
  return DeviceTree(device_.FsRoot()).Write(devicePath, data);
}

bool DeviceFileSystem::Exists(std::u16string_view devicePath) {
  return DeviceTree(device_.FsRoot()).Exists(devicePath);
}

bool DeviceFileSystem::CreateDirectories(std::u16string_view devicePath) {
  return DeviceTree(device_.FsRoot()).CreateDirectories(devicePath);
}

bool DeviceFileSystem::RemoveFile(std::u16string_view devicePath) {
  if (ProcessFaultHits(FaultOp::FileRename)) return false;
  return DeviceTree(device_.FsRoot()).Remove(devicePath);
}

bool DeviceFileSystem::AnyEntry(std::u16string_view devicePath) {
  return DeviceTree(device_.FsRoot()).AnyEntry(devicePath);
}

bool DeviceFileSystem::RenameEntry(std::u16string_view from, std::u16string_view to) {
  if (ProcessFaultHits(FaultOp::FileRename)) return false;
  return DeviceTree(device_.FsRoot()).RenameEntry(from, to);
}

std::unique_ptr<FileLock> DeviceFileSystem::Lock(std::u16string_view lockFile, uint32_t maxWaitMs,
                                                 bool* busy) {
  return DeviceTree(device_.FsRoot()).Lock(lockFile, maxWaitMs, busy);
}

void DeviceFileSystem::RemoveDeadTemporaries(std::u16string_view devicePath) {
  DeviceTree(device_.FsRoot()).RemoveDeadTemporaries(devicePath);
}

}  // namespace zorvex::platform
