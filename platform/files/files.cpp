#include "platform/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/device_tree.h"

namespace zorvex::platform {

namespace {
thread_local FileError lastFileError = FileError::None;
}  // namespace

FileError LastFileError() { return lastFileError; }
void SetLastFileError(FileError error) { lastFileError = error; }

FileError FileErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return FileError::None;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileError::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:
    case EXDEV:
      return FileError::NoPermission;
    case ENOENT:
    case ENOTDIR:
      return FileError::Missing;
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST:
      return FileError::InTheWay;
    default:
      return FileError::Other;
  }
}

std::string_view FileErrorText(FileError error) {
  switch (error) {
    case FileError::None:
      return "no error";
    case FileError::DiskFull:
      return "the disk is full";
    case FileError::NoPermission:
      return "permission denied";
    case FileError::Missing:
      return "the file or its directory does not exist";
    case FileError::InTheWay:
      return "something that is not a file (a directory) has its name";
    case FileError::Other:
      break;
  }
  return "the file system refused";
}

bool FileSystem::InstallFile(std::u16string_view devicePath, std::span<const uint8_t> data,
                             unsigned) {
  const size_t slash = devicePath.find_last_of(u"\\/");
  if (slash != std::u16string_view::npos && slash > 0 &&
      !CreateDirectories(devicePath.substr(0, slash))) {
    return false;
  }
  return ReplaceFile(devicePath, data);
}

bool FileSystem::RenameFile(std::u16string_view, std::u16string_view) {
  SetLastFileError(FileError::Other);
  return false;
}

bool FileSystem::AppendToFile(std::u16string_view, std::span<const uint8_t>) {
  SetLastFileError(FileError::Other);
  return false;
}

bool FileSystem::RemoveDirectory(std::u16string_view) {
  SetLastFileError(FileError::Other);
  return false;
}

std::unique_ptr<DirectoryLock> FileSystem::LockDirectory(std::u16string_view) { return nullptr; }

ReadResult FileSystem::ReadSmallFile(std::u16string_view devicePath, uint64_t sizeLimit) {
  ReadResult r = ReadWholeFile(devicePath);
  if (r.status != ReadStatus::CannotOpen && r.bytes.size() >= sizeLimit) {
    r.bytes.clear();
    r.status = ReadStatus::TooLarge;
  }
  return r;
}

bool FileSystem::AnyEntry(std::u16string_view devicePath) { return Exists(devicePath); }

bool FileSystem::RenameEntry(std::u16string_view, std::u16string_view) { return false; }

std::unique_ptr<FileLock> FileSystem::Lock(std::u16string_view, uint32_t, bool* busy) {
  if (busy) *busy = false;
  return nullptr;
}

void FileSystem::RemoveDeadTemporaries(std::u16string_view) {}

ReadResult ReadHostFile(const std::filesystem::path& path, uint64_t sizeLimit) {
  // Non-blocking: opening a FIFO must not wait for a writer; it is then refused as not regular.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return {};
  return ReadOpenFile(fd.get(), sizeLimit);
}

bool WriteHostFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> data,
                             unsigned mode) {
  auto parent = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return FailWithErrno();
  return ReplaceInDirectory(dir.get(), path.filename().string(), data, mode);
}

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
  return DeviceTree(device_.FsRoot()).Write(devicePath, data, mode, true);
}

bool DeviceFileSystem::Exists(std::u16string_view devicePath) {
  return DeviceTree(device_.FsRoot()).Exists(devicePath);
}

bool DeviceFileSystem::CreateDirectories(std::u16string_view devicePath) {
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
  tree.RemoveTree(devicePath);
  if (tree.Exists(devicePath)) return FailWithErrno();
  SetLastFileError(FileError::None);
  return true;
}

std::unique_ptr<DirectoryLock> DeviceFileSystem::LockDirectory(std::u16string_view devicePath) {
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
