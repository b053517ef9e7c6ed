/*
 * DeviceFileSystem forwards every call to a DeviceTree rooted at the device's fs directory, built
 * afresh per call. Several methods also record the outcome as the last file error: FailWithErrno
 * turns the errno of the failed tree call into a FileError, and success sets None. The remaining
 * methods return the tree's result as it is.
 */
#include "platform/files/device_files.h"

#include "platform/files/device_tree.h"

namespace zorvex::platform {

ReadResult DeviceFileSystem::ReadWholeFile(std::u16string_view devicePath) {
  return DeviceTree(device_.FsRoot()).Read(devicePath);
}

ReadResult DeviceFileSystem::ReadSmallFile(std::u16string_view devicePath, uint64_t sizeLimit) {
  return DeviceTree(device_.FsRoot()).Read(devicePath, sizeLimit);
}

bool DeviceFileSystem::ReplaceFile(std::u16string_view devicePath, std::span<const uint8_t> data) {
  return DeviceTree(device_.FsRoot()).Write(devicePath, data);
}

bool DeviceFileSystem::InstallFile(std::u16string_view devicePath, std::span<const uint8_t> data,
                                   unsigned mode) {
  // Passes the caller's mode and asks the tree to create missing parent directories, both left to
  // the tree's defaults by ReplaceFile.
  return DeviceTree(device_.FsRoot()).Write(devicePath, data, mode, true);
}

bool DeviceFileSystem::Exists(std::u16string_view devicePath) {
  return DeviceTree(device_.FsRoot()).Exists(devicePath);
}

bool DeviceFileSystem::CreateDirectories(std::u16string_view devicePath) {
  // FailWithErrno has to run straight after the failing call, while errno still holds its cause;
  // it returns false for the caller.
  if (!DeviceTree(device_.FsRoot()).CreateDirectories(devicePath)) return FailWithErrno();
  SetLastFileError(FileError::None);
  return true;
}

bool DeviceFileSystem::RemoveFile(std::u16string_view devicePath) {
  if (!DeviceTree(device_.FsRoot()).Remove(devicePath)) return FailWithErrno();
  SetLastFileError(FileError::None);
  return true;
}

bool DeviceFileSystem::RenameFile(std::u16string_view from, std::u16string_view to) {
  return DeviceTree(device_.FsRoot()).Rename(from, to);
}

bool DeviceFileSystem::AppendToFile(std::u16string_view devicePath, std::span<const uint8_t> data) {
  return DeviceTree(device_.FsRoot()).Append(devicePath, data);
}

bool DeviceFileSystem::RemoveDirectory(std::u16string_view devicePath) {
  DeviceTree tree(device_.FsRoot());
  // RemoveTree's result is not used: success means the path no longer exists afterwards, so a path
  // already missing also counts as removed.
  tree.RemoveTree(devicePath);
  if (tree.Exists(devicePath)) return FailWithErrno();
  SetLastFileError(FileError::None);
  return true;
}

std::unique_ptr<DirectoryLock> DeviceFileSystem::LockDirectory(std::u16string_view devicePath) {
  // A path that does not open as a directory hands LockOpenDirectory an empty descriptor, which it
  // turns into nullptr.
  return LockOpenDirectory(DeviceTree(device_.FsRoot()).OpenDirectory(devicePath));
}

bool DeviceFileSystem::AnyEntry(std::u16string_view devicePath) {
  return DeviceTree(device_.FsRoot()).AnyEntry(devicePath);
}

bool DeviceFileSystem::RenameEntry(std::u16string_view from, std::u16string_view to) {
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
