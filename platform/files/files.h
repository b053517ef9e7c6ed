// Files of the device file system, reached by device path ("\Program Files\Orvane\x.dat").
//
// FileSystem is the one way product code touches files. DeviceFileSystem (device_files.h) maps
// device paths into a device's fs/ directory; MemoryFileSystem (memory_files.h) keeps files in
// memory for tests; HostFileSystem (host_files.h) reads and writes host paths.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Why the calling thread's last failed file change failed, kept per thread as the phone keeps
// a last-error code: read it right after the call that returned false. Every changing call of
// a FileSystem (replace, append, rename, create, remove) sets it, None when it succeeds.
enum class FileError {
  None,
  DiskFull,      // no room left on the disk (or in the user's quota)
  NoPermission,  // refused: no permission, a read-only file system, a refused path
  Missing,       // the file, or a directory on its path, does not exist
  InTheWay,      // the name is held by something that is not a regular file (a directory)
  Other,
};
FileError LastFileError();
void SetLastFileError(FileError error);
FileError FileErrorFromErrno(int error);
// The reason in words, for a log line: "the disk is full", "permission denied", ...
std::string_view FileErrorText(FileError error);

// An exclusive lock on a directory (see FileSystem::LockDirectory); released when destroyed.
class DirectoryLock {
 public:
  virtual ~DirectoryLock() = default;
};

// A lock taken with FileSystem::Lock: held until the object goes, or its process ends.
class FileLock {
 public:
  virtual ~FileLock() = default;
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
  // As ReplaceFile, for an installer: the file gets these permission bits (a program 0755) and
  // missing directories above it are made. The default makes the directories and replaces;
  // permission bits are then the implementation's own.
  virtual bool InstallFile(std::u16string_view devicePath, std::span<const uint8_t> data,
                           unsigned mode);

  virtual bool Exists(std::u16string_view devicePath) = 0;
  // Creates the directory and its missing parents.
  virtual bool CreateDirectories(std::u16string_view devicePath) = 0;
  virtual bool RemoveFile(std::u16string_view devicePath) = 0;

  // The calls below fail (Other) unless an implementation provides them.

  // Renames the regular file `from` to `to` in one step, replacing a regular file of that
  // name, and makes the change durable (the target's directory synced, which on a journalling
  // file system commits the whole rename). The parent of `to` must exist. Fails, changing nothing,
  // when `from` is not a regular file or when `to` is held by something else (InTheWay).
  virtual bool RenameFile(std::u16string_view from, std::u16string_view to);
  // Appends data to the file, creating it (owner-only) when missing. Written in place, with no
  // second copy: it needs room only for the new bytes (a log on a nearly full disk). What was
  // appended outlives the process however it ends, but is not synced to the disk. On failure
  // the file keeps its old length.
  virtual bool AppendToFile(std::u16string_view devicePath, std::span<const uint8_t> data);
  // Removes the directory and everything in it, never following a link out of it. True when
  // nothing of that name is left (also when there was none).
  virtual bool RemoveDirectory(std::u16string_view devicePath);
  // Waits until the directory's lock is free and takes it: one holder at a time among every
  // process and thread of the device (each call is a holder of its own, so a thread that
  // already holds it must not ask again). A holder that ends, however it ends, releases it.
  // nullptr when the directory cannot be opened.
  virtual std::unique_ptr<DirectoryLock> LockDirectory(std::u16string_view devicePath);
  // True when anything at all has that name: also what Exists does not count, a symbolic
  // link (even one that leads nowhere). The default answers as Exists.
  virtual bool AnyEntry(std::u16string_view devicePath);
  // Renames whatever has the name `from` (a link itself, never what it leads to) to `to` in
  // the same directory; false, and nothing changed, when `to` is taken or it cannot be done.
  // The default cannot.
  virtual bool RenameEntry(std::u16string_view from, std::u16string_view to);
  // An exclusive lock on the lock file (made owner-only when missing): one holder at a time
  // among every process of the device. Waits at most maxWaitMs for the holder; nullptr when
  // the lock was not had, with *busy set when another holder kept it (else the lock file could
  // not be made). The default offers no lock.
  virtual std::unique_ptr<FileLock> Lock(std::u16string_view lockFile, uint32_t maxWaitMs,
                                         bool* busy = nullptr);
  // Removes what saves of the file (ReplaceFile), or of a copy named after it, left behind when
  // their process was killed: temporary files of processes that no longer run. The default
  // has none to remove.
  virtual void RemoveDeadTemporaries(std::u16string_view devicePath);
};

}  // namespace zorvex::platform
