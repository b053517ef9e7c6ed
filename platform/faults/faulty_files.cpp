#include "platform/faults/faulty_files.h"

namespace zorvex::platform {

namespace {
bool Injected(FileError error) {
  SetLastFileError(error);
  return false;
}
}  // namespace

ReadResult FaultyFileSystem::ComeShort(ReadResult r) {
  // An empty file cannot come up short.
  if (r.bytes.empty() || !plan_.ShouldFail(FaultOp::FileRead)) return r;
  r.bytes.resize(r.bytes.size() / 2);
  r.status = ReadStatus::ShortRead;
  return r;
}

ReadResult FaultyFileSystem::ReadWholeFile(std::u16string_view devicePath) {
  return ComeShort(FileSystemWrapper::ReadWholeFile(devicePath));
}

ReadResult FaultyFileSystem::ReadSmallFile(std::u16string_view devicePath, uint64_t sizeLimit) {
  return ComeShort(FileSystemWrapper::ReadSmallFile(devicePath, sizeLimit));
}

bool FaultyFileSystem::ReplaceFile(std::u16string_view devicePath, std::span<const uint8_t> data) {
  if (plan_.ShouldFail(FaultOp::FileWrite)) return Injected(FileError::DiskFull);
  if (plan_.ShouldFail(FaultOp::FileRename)) return Injected(FileError::Other);
  return FileSystemWrapper::ReplaceFile(devicePath, data);
}

bool FaultyFileSystem::InstallFile(std::u16string_view devicePath, std::span<const uint8_t> data,
                                   unsigned mode) {
  if (plan_.ShouldFail(FaultOp::FileWrite)) return Injected(FileError::DiskFull);
  if (plan_.ShouldFail(FaultOp::FileRename)) return Injected(FileError::Other);
  return FileSystemWrapper::InstallFile(devicePath, data, mode);
}

bool FaultyFileSystem::RenameFile(std::u16string_view from, std::u16string_view to) {
  if (plan_.ShouldFail(FaultOp::FileRename)) return Injected(FileError::Other);
  return FileSystemWrapper::RenameFile(from, to);
}

bool FaultyFileSystem::AppendToFile(std::u16string_view devicePath, std::span<const uint8_t> data) {
  if (plan_.ShouldFail(FaultOp::FileWrite)) return Injected(FileError::DiskFull);
  return FileSystemWrapper::AppendToFile(devicePath, data);
}

bool FaultyFileSystem::RemoveDirectory(std::u16string_view devicePath) {
  if (plan_.ShouldFail(FaultOp::FileRemove)) return Injected(FileError::Other);
  return FileSystemWrapper::RemoveDirectory(devicePath);
}

bool FaultyFileSystem::RemoveFile(std::u16string_view devicePath) {
  if (plan_.ShouldFail(FaultOp::FileRemove)) return Injected(FileError::Other);
  return FileSystemWrapper::RemoveFile(devicePath);
}

bool FaultyFileSystem::RenameEntry(std::u16string_view from, std::u16string_view to) {
  if (plan_.ShouldFail(FaultOp::FileRename)) return Injected(FileError::Other);
  return FileSystemWrapper::RenameEntry(from, to);
}

}  // namespace zorvex::platform
