/*
 * Maps each file call onto the host's own files: the UTF-16 path is converted to UTF-8 and handed
 * to std::filesystem or to the host read and write helpers. An empty path is refused at once, with
 * an empty result or false, before the host is touched. The std::filesystem calls use their
 * error_code overloads, so a failure comes back as false rather than as an exception.
 */
#include "platform/host_files.h"

#include "platform/text.h"

namespace zorvex::platform {

std::filesystem::path HostFileSystem::ToHost(std::u16string_view hostPath) {
  return std::filesystem::path(Utf16ToUtf8(hostPath));
}

ReadResult HostFileSystem::ReadWholeFile(std::u16string_view hostPath) {
  if (hostPath.empty()) return {};
  return ReadHostFile(ToHost(hostPath));
}

ReadResult HostFileSystem::ReadSmallFile(std::u16string_view hostPath, uint64_t sizeLimit) {
  if (hostPath.empty()) return {};
  return ReadHostFile(ToHost(hostPath), sizeLimit);
}

bool HostFileSystem::ReplaceFile(std::u16string_view hostPath, std::span<const uint8_t> data) {
  if (hostPath.empty()) return false;
  return WriteHostFileAtomically(ToHost(hostPath), data);
}

bool HostFileSystem::Exists(std::u16string_view hostPath) {
  std::error_code ec;
  return !hostPath.empty() && std::filesystem::exists(ToHost(hostPath), ec);
}

bool HostFileSystem::CreateDirectories(std::u16string_view hostPath) {
  if (hostPath.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(ToHost(hostPath), ec);
  // Success is judged by a directory being there afterwards, so an existing directory counts as
  // success, though create_directories reports false when it made nothing.
  return std::filesystem::is_directory(ToHost(hostPath), ec);
}

bool HostFileSystem::RemoveFile(std::u16string_view hostPath) {
  if (hostPath.empty()) return false;
  std::error_code ec;
  // remove reports false when nothing was there, so removing a missing file is a failure here.
  return std::filesystem::remove(ToHost(hostPath), ec);
}

}  // namespace zorvex::platform
