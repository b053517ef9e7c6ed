#include "platform/faults/faulty_files.h"

namespace zorvex::platform {

ReadResult FaultyFileSystem::ReadWholeFile(std::u16string_view devicePath) {
  ReadResult r = target_.ReadWholeFile(devicePath);
  // An empty file cannot come up short.
  if (r.bytes.empty() || !plan_.ShouldFail(FaultOp::FileRead)) return r;
  r.bytes.resize(r.bytes.size() / 2);
  r.status = ReadStatus::ShortRead;
  return r;
}

bool FaultyFileSystem::ReplaceFile(std::u16string_view devicePath, std::span<const uint8_t> data) {
  if (plan_.ShouldFail(FaultOp::FileWrite) || plan_.ShouldFail(FaultOp::FileRename)) return false;
  return target_.ReplaceFile(devicePath, data);
}

bool FaultyFileSystem::Exists(std::u16string_view devicePath) { return target_.Exists(devicePath); }

bool FaultyFileSystem::CreateDirectories(std::u16string_view devicePath) {
  return target_.CreateDirectories(devicePath);
}

bool FaultyFileSystem::RemoveFile(std::u16string_view devicePath) {
  return !plan_.ShouldFail(FaultOp::FileRename) && target_.RemoveFile(devicePath);
}

bool FaultyFileSystem::AnyEntry(std::u16string_view devicePath) {
  return target_.AnyEntry(devicePath);
}

bool FaultyFileSystem::RenameEntry(std::u16string_view from, std::u16string_view to) {
  return !plan_.ShouldFail(FaultOp::FileRename) && target_.RenameEntry(from, to);
}

std::unique_ptr<FileLock> FaultyFileSystem::Lock(std::u16string_view lockFile, uint32_t maxWaitMs,
                                                 bool* busy) {
  return target_.Lock(lockFile, maxWaitMs, busy);
}

void FaultyFileSystem::RemoveDeadTemporaries(std::u16string_view devicePath) {
  target_.RemoveDeadTemporaries(devicePath);
}

}  // namespace zorvex::platform
