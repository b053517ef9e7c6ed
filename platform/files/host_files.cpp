/*
 * Serves FileSystem calls on host paths, converting each UTF-16 path to UTF-8 and using it as
 * given. Reads and atomic writes go through the descriptor helpers declared with DeviceTree
 * (ReadOpenFile, ReplaceInDirectory). Append is handed to a DeviceTree rooted at the path's own
 * directory, and the remaining calls use std::filesystem or POSIX directly. Failing changes record
 * a FileError for the calling thread.
 */
#include "platform/files/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/text.h"
#include "platform/files/device_tree.h"

namespace zorvex::platform {

ReadResult ReadHostFile(const std::filesystem::path& path, uint64_t sizeLimit) {
  // Non-blocking: opening a FIFO must not wait for a writer; it is then refused as not regular.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return {};
  return ReadOpenFile(fd.get(), sizeLimit);
}

bool WriteHostFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> data,
                             unsigned mode) {
  // A bare name such as "x.dat" has an empty parent, so the current directory is opened instead.
  auto parent = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return FailWithErrno();
  // The temporary file and the rename both go through this one open directory descriptor, so both
  // land in the same directory.
  return ReplaceInDirectory(dir.get(), path.filename().string(), data, mode);
}

std::filesystem::path HostFileSystem::ToHost(std::u16string_view hostPath) {
  return std::filesystem::path(Utf16ToUtf8(hostPath));
}

ReadResult HostFileSystem::ReadWholeFile(std::u16string_view hostPath) {
  // An empty path reads as a missing file: the default ReadResult is CannotOpen.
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
  // Success is judged by the outcome, not by ec. A directory that already existed counts, while a
  // file already holding the name fails.
  return std::filesystem::is_directory(ToHost(hostPath), ec);
}

bool HostFileSystem::RemoveFile(std::u16string_view hostPath) {
  if (hostPath.empty()) return false;
  std::error_code ec;
  bool removed = std::filesystem::remove(ToHost(hostPath), ec);
  // remove returns false with no error code when nothing was there, so that case is recorded as
  // Missing through ENOENT.
  SetLastFileError(removed ? FileError::None : FileErrorFromErrno(ec ? ec.value() : ENOENT));
  return removed;
}

namespace {

// The directory holding a host path and the path's last component, as a device tree rooted
// at that directory sees them.
struct HostPlace {
  DeviceTree tree;
  std::u16string name;
};
// "logs/app.log" gives a tree rooted at "logs" and the name "app.log"; a bare "app.log" gives a
// tree rooted at ".".
HostPlace Place(std::u16string_view hostPath) {
  std::filesystem::path path = HostFileSystem::ToHost(hostPath);
  std::filesystem::path parent = path.parent_path().empty() ? "." : path.parent_path();
  return {DeviceTree(parent), Utf8ToUtf16(path.filename().string())};
}

}  // namespace

bool HostFileSystem::RenameFile(std::u16string_view from, std::u16string_view to) {
  std::filesystem::path source = ToHost(from), target = ToHost(to);
  struct stat st {};
  // lstat, not stat, so a symbolic link at either name is seen as itself. A link is not a regular
  // file, so it falls to InTheWay below.
  if (from.empty() || to.empty() || ::lstat(source.c_str(), &st) != 0) return FailWithErrno();
  if (!S_ISREG(st.st_mode) || (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) {
    SetLastFileError(FileError::InTheWay);
    return false;
  }
  if (::rename(source.c_str(), target.c_str()) != 0) return FailWithErrno();
  std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
  // The rename has already taken effect when this runs, so a directory that cannot be opened or
  // synced still yields true.
  if (UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); fd) ::fsync(fd.get());
  SetLastFileError(FileError::None);
  return true;
}

bool HostFileSystem::AppendToFile(std::u16string_view hostPath, std::span<const uint8_t> data) {
  if (hostPath.empty()) return false;
  HostPlace place = Place(hostPath);
  // The append goes through DeviceTree, which refuses a symbolic link at the name and cuts the
  // file back to its old length on failure.
  return place.tree.Append(place.name, data);
}

bool HostFileSystem::RemoveDirectory(std::u16string_view hostPath) {
  if (hostPath.empty()) return false;
  std::error_code ec;
  // remove_all leaves ec unset when the path is missing, so a path with nothing there reports
  // true, as RemoveDirectory promises.
  std::filesystem::remove_all(ToHost(hostPath), ec);
  if (ec) {
    SetLastFileError(FileErrorFromErrno(ec.value()));
    return false;
  }
  SetLastFileError(FileError::None);
  return true;
}

std::unique_ptr<DirectoryLock> HostFileSystem::LockDirectory(std::u16string_view hostPath) {
  if (hostPath.empty()) return nullptr;
  // The open's result is passed straight on; a failed open leaves the descriptor empty, and
  // LockOpenDirectory then returns nullptr.
  return LockOpenDirectory(
      UniqueFd(::open(ToHost(hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
}

}  // namespace zorvex::platform
