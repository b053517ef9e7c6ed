#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/faults/process_faults.h"

namespace zorvex::platform {

ReadResult ReadHostFile(const std::filesystem::path& path) {
  ReadResult result;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return result;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return result;
  }
  result.bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < result.bytes.size()) {
    ssize_t n = ::read(fd, result.bytes.data() + got, result.bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got > 0 && got == result.bytes.size() && ProcessFaultHits(FaultOp::FileRead)) got /= 2;
  if (got < result.bytes.size()) {
    result.bytes.resize(got);
    result.status = ReadStatus::ShortRead;
  } else {
    result.status = ReadStatus::Ok;
  }
  return result;
}

bool WriteHostFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> data,
                             unsigned mode) {
  if (ProcessFaultHits(FaultOp::FileWrite)) return false;
  static std::atomic<unsigned> counter{0};
  auto tmp = path;
  tmp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ProcessFaultHits(FaultOp::FileRename)) ok = false;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

ReadResult DeviceFileSystem::ReadWholeFile(std::u16string_view devicePath) {
  auto host = device_.HostPath(devicePath);
  if (!host) return {};
  return ReadHostFile(*host);
}

bool DeviceFileSystem::ReplaceFile(std::u16string_view devicePath, std::span<const uint8_t> data) {
  auto host = device_.HostPath(devicePath);
  if (!host) return false;
  return WriteHostFileAtomically(*host, data);
}

bool DeviceFileSystem::Exists(std::u16string_view devicePath) {
  auto host = device_.HostPath(devicePath);
  std::error_code ec;
  return host && std::filesystem::exists(*host, ec);
}

bool DeviceFileSystem::CreateDirectories(std::u16string_view devicePath) {
  auto host = device_.HostPath(devicePath);
  if (!host) return false;
  std::error_code ec;
  std::filesystem::create_directories(*host, ec);
  return std::filesystem::is_directory(*host, ec);
}

bool DeviceFileSystem::RemoveFile(std::u16string_view devicePath) {
  auto host = device_.HostPath(devicePath);
  if (!host || ProcessFaultHits(FaultOp::FileRename)) return false;
  std::error_code ec;
  return std::filesystem::remove(*host, ec);
}

}  // namespace zorvex::platform
