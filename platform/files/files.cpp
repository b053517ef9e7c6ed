/*
 * Holds what every FileSystem shares: a per-thread last-error slot, the errno-to-FileError mapping
 * and its text, and default bodies for the optional calls. InstallFile, ReadSmallFile and AnyEntry
 * build on the required calls. The changing defaults record Other and return false, the lock
 * defaults return nullptr, and RenameEntry returns false. An implementation that overrides none of
 * them gets exactly these answers.
 */
#include "platform/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zorvex::platform {

namespace {
// thread_local, so a failure on one thread never overwrites the value another thread is about to
// read right after its own call.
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
    // ELOOP lands here, so a symbolic link refused while opening reads as a permission failure.
    // EXDEV, a rename across file systems, does too.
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
  // Either separator counts. A separator at index 0, as in "\x.dat", names the root, which is
  // never created; "\a\b\x.dat" creates "\a\b" first.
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
  // The default reads every byte and only then drops them. A 10-byte file with limit 10 is
  // TooLarge; one with limit 11 is returned whole. A file that could not be opened stays
  // CannotOpen.
  if (r.status != ReadStatus::CannotOpen && r.bytes.size() >= sizeLimit) {
    r.bytes.clear();
    r.status = ReadStatus::TooLarge;
  }
  return r;
}

bool FileSystem::AnyEntry(std::u16string_view devicePath) { return Exists(devicePath); }

bool FileSystem::RenameEntry(std::u16string_view, std::u16string_view) { return false; }

std::unique_ptr<FileLock> FileSystem::Lock(std::u16string_view, uint32_t, bool* busy) {
  // Cleared so the caller never takes the missing lock for one that another holder kept.
  if (busy) *busy = false;
  return nullptr;
}

void FileSystem::RemoveDeadTemporaries(std::u16string_view) {}

}  // namespace zorvex::platform
