// An in-memory FileSystem for tests, with the disk's own limits: a capacity, and reads of a
// file cut short, to show that nothing is lost when the disk fails. Failing chosen calls is
// the fault wrappers' job (FaultyFileSystem over this one).
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "platform/files/files.h"

namespace zorvex::platform {

class MemoryFileSystem : public FileSystem {
 public:
  ReadResult ReadWholeFile(std::u16string_view devicePath) override;
  ReadResult ReadSmallFile(std::u16string_view devicePath, uint64_t sizeLimit) override;
  bool ReplaceFile(std::u16string_view devicePath, std::span<const uint8_t> data) override;
  bool Exists(std::u16string_view devicePath) override;
  // A directory exists once created, and while a file lies beneath it; a file is replaced,
  // appended to, renamed or locked only in an existing directory, as on the device.
  bool CreateDirectories(std::u16string_view devicePath) override;
  bool RemoveFile(std::u16string_view devicePath) override;
  bool RenameFile(std::u16string_view from, std::u16string_view to) override;
  bool AppendToFile(std::u16string_view devicePath, std::span<const uint8_t> data) override;
  bool RemoveDirectory(std::u16string_view devicePath) override;
  // Locks between the threads of this process.
  std::unique_ptr<DirectoryLock> LockDirectory(std::u16string_view devicePath) override;
  bool AnyEntry(std::u16string_view devicePath) override;
  bool RenameEntry(std::u16string_view from, std::u16string_view to) override;
  // One holder at a time; never waits (a held lock is refused at once, busy). The file system
  // must outlive its locks.
  std::unique_ptr<FileLock> Lock(std::u16string_view lockFile, uint32_t maxWaitMs,
                                 bool* busy = nullptr) override;

  // Test access. Paths compare without regard to case, as on the device; a path with a ".."
  // in it is refused by every call above (NoPermission), as the device refuses it. Put
  // makes the file's directories.
  void Put(std::u16string_view devicePath, std::string_view bytes);
  std::optional<std::string> Get(std::u16string_view devicePath) const;
  std::vector<std::u16string> List() const;
  // An entry that is there but is no regular file (a symbolic link, a FIFO): it cannot be
  // read or replaced, Exists does not count it, AnyEntry does; renaming or removing takes it.
  void PutOther(std::u16string_view devicePath);
  bool IsOther(std::u16string_view devicePath) const;
  // Whether the lock file's lock is held now.
  bool Locked(std::u16string_view lockFile) const;

  // The disk holds at most `bytes` of file contents: a replace needs room for the new copy
  // beside the old one until it is done, an append only for the bytes it adds; what does not
  // fit fails as on a full disk.
  void SetCapacity(uint64_t bytes);
  // Reads of this path return only the first `bytes` bytes (ShortRead).
  void CutReads(std::u16string_view devicePath, size_t bytes);
  // Number of whole-file reads served, per path; shows which files a code path opened.
  int ReadCount(std::u16string_view devicePath) const;
  int TotalReads() const;

 private:
  static std::u16string Key(std::u16string_view devicePath);
  static bool Refused(std::u16string_view devicePath);
  static std::u16string ParentOf(const std::u16string& key);
  bool IsDirectory(const std::u16string& key) const;  // mu_ held
  void AddDirectories(std::u16string key);            // mu_ held
  bool Fits(uint64_t extra) const;                    // mu_ held
  class HeldLock;
  mutable std::mutex mu_;
  std::condition_variable unlocked_;
  std::set<std::u16string> lockedDirectories_;
  uint64_t capacity_ = UINT64_MAX;
  std::map<std::u16string, std::string> files_;
  std::set<std::u16string> dirs_;  // created directories, by key
  std::map<std::u16string, size_t> cuts_;
  std::map<std::u16string, int> reads_;
  std::set<std::u16string> others_;
  std::set<std::u16string> locks_;
};

}  // namespace zorvex::platform
