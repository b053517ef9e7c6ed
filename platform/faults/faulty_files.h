// A file system that forwards every call to another one and fails the calls its FaultPlan
// says, the way the disk fails:
//   FileRead    ReadWholeFile and ReadSmallFile come up short: ShortRead with the first half
//               of the bytes.
//   FileWrite   ReplaceFile fails before anything is written; the old file stays whole.
//   FileWrite   also: AppendToFile fails and the file keeps its length.
//   FileRename  ReplaceFile fails after its data was written, before it became visible (the
//               old file stays whole); RenameFile and RenameEntry fail and change nothing.
//   FileRemove  RemoveFile and RemoveDirectory fail and change nothing.
// InstallFile fails as ReplaceFile does. A replace counts one FileWrite and then, when that
// passed, one FileRename. A write fault
// fails as a full disk (LastFileError DiskFull).
#pragma once

#include "platform/faults/fault_plan.h"
#include "platform/files/files_wrapper.h"

namespace zorvex::platform {

class FaultyFileSystem : public FileSystemWrapper {
 public:
  // Both must outlive this file system.
  FaultyFileSystem(FileSystem& target, FaultPlan& plan) : FileSystemWrapper(target), plan_(plan) {}

  ReadResult ReadWholeFile(std::u16string_view devicePath) override;
  ReadResult ReadSmallFile(std::u16string_view devicePath, uint64_t sizeLimit) override;
  bool ReplaceFile(std::u16string_view devicePath, std::span<const uint8_t> data) override;
  bool InstallFile(std::u16string_view devicePath, std::span<const uint8_t> data,
                   unsigned mode) override;
  bool RemoveFile(std::u16string_view devicePath) override;
  bool RenameFile(std::u16string_view from, std::u16string_view to) override;
  bool AppendToFile(std::u16string_view devicePath, std::span<const uint8_t> data) override;
  bool RemoveDirectory(std::u16string_view devicePath) override;
  bool RenameEntry(std::u16string_view from, std::u16string_view to) override;

 private:
  ReadResult ComeShort(ReadResult r);
  FaultPlan& plan_;
};

}  // namespace zorvex::platform
