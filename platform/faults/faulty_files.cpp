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

namespace {
bool Injected(FileError error) {
  SetLastFileError(error);
  return false;
}
}  // namespace

bool FaultyFileSystem::ReplaceFile(std::u16string_view devicePath, std::span<const uint8_t> data) {
  if (plan_.ShouldFail(FaultOp::FileWrite)) return Injected(FileError::DiskFull);
  if (plan_.ShouldFail(FaultOp::FileRename)) return Injected(FileError::Other);
  return target_.ReplaceFile(devicePath, data);
}

bool FaultyFileSystem::RenameFile(std::u16string_view from, std::u16string_view to) {
  if (plan_.ShouldFail(FaultOp::FileRename)) return Injected(FileError::Other);
  return target_.RenameFile(from, to);
}

bool FaultyFileSystem::AppendToFile(std::u16string_view devicePath, std::span<const uint8_t> data) {
  if (plan_.ShouldFail(FaultOp::FileWrite)) return Injected(FileError::DiskFull);
  return target_.AppendToFile(devicePath, data);
}

bool FaultyFileSystem::RemoveDirectory(std::u16string_view devicePath) {
  if (plan_.ShouldFail(FaultOp::FileRename)) return Injected(FileError::Other);
  return target_.RemoveDirectory(devicePath);
}

std::unique_ptr<DirectoryLock> FaultyFileSystem::LockDirectory(std::u16string_view devicePath) {
  return target_.LockDirectory(devicePath);
}

bool FaultyFileSystem::Exists(std::u16string_view devicePath) { return target_.Exists(devicePath); }

bool FaultyFileSystem::CreateDirectories(std::u16string_view devicePath) {
  return target_.CreateDirectories(devicePath);
}

bool FaultyFileSystem::RemoveFile(std::u16string_view devicePath) {
  if (plan_.ShouldFail(FaultOp::FileRename)) return Injected(FileError::Other);
  return target_.RemoveFile(devicePath);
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
