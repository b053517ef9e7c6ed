/*
 * Maps device paths onto a host directory and acts beneath it through directory descriptors, so no
 * step leaves the root or follows a symbolic link. A path is split into components and walked one
 * directory at a time by OpenDirs, each component matched exactly first and then without regard to
 * case; OpenParent stops one short and returns the parent with the leaf's spelling on disk, on
 * which most operations act with *at calls. Whole-file writes go through ReplaceInDirectory, a
 * temporary renamed over the target, and many operations record their outcome as the last file
 * error.
 */
#include "platform/files/device_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string_view>
#include <thread>

#include "platform/base/text.h"

namespace zorvex::platform {

// A negative descriptor marks an empty UniqueFd and is never closed.
UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

// Self-move is skipped, since closing first would destroy the descriptor about to be taken over.
UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

namespace {

// O_NOFOLLOW refuses a symbolic link as the name opened, so each step of a walk is a real
// directory.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// O_NONBLOCK keeps a FIFO from blocking the open and O_NOCTTY keeps a terminal from becoming the
// controlling one; the regular-file check follows the open.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;

// One system call for the whole path when the kernel offers it: beneath the directory, no
// symbolic link anywhere. -1 with errno ENOENT sends the caller to the walk that ignores case.
int OpenBeneathAtOnce(int rootFd, const std::vector<std::string>& parts, int flags) {
  // Components are joined with "/", e.g. {"a","b","c.dat"} becomes "a/b/c.dat", resolved relative
  // to rootFd.
  std::string joined;
  for (const auto& p : parts) joined += (joined.empty() ? "" : "/") + p;
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags);
  // The kernel refuses any resolution that climbs out of rootFd or passes a symbolic or magic
  // link.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, rootFd, joined.c_str(), &how, sizeof(how)));
}

// Calls fn for each entry of the directory except "." and "..".
void ForEachEntry(int dirFd, const std::function<void(const std::string&)>& fn) {
  // Reopening "." gives fdopendir a descriptor of its own, which closedir closes, leaving the
  // caller's dirFd open and its read position untouched.
  int d = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return;
  DIR* dir = ::fdopendir(d);
  if (!dir) {
    ::close(d);
    return;
  }
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") fn(name);
  }
  ::closedir(dir);
}

bool StatNoFollow(int dirFd, const std::string& name, struct stat* st) {
  return ::fstatat(dirFd, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Opens the directory `name` in dirFd (another case of it when the exact one is missing);
// with create, makes it when there is none. *real receives the name as spelt on disk.
UniqueFd OpenSubdirectory(int dirFd, const std::string& name, bool create, std::string* real) {
  *real = name;
  int fd = ::openat(dirFd, name.c_str(), kDirFlags);
  // Only a missing name tries other spellings; any other error (not a directory, a refused link,
  // no permission) returns at once as an empty descriptor.
  if (fd >= 0 || errno != ENOENT) return UniqueFd(fd);
  // FindNameNoCase returns the exact name whenever it exists, so a different spelling comes back
  // only when the directory holds the name in another case only.
  if (auto other = FindNameNoCase(dirFd, name); other && *other != name) {
    *real = *other;
    return UniqueFd(::openat(dirFd, other->c_str(), kDirFlags));
  }
  if (!create) return UniqueFd();
  // EEXIST is accepted because another process may create the directory between the failed open
  // and mkdirat; the reopen still refuses anything that is not a directory.
  if (::mkdirat(dirFd, name.c_str(), 0700) != 0 && errno != EEXIST) return UniqueFd();
  return UniqueFd(::openat(dirFd, name.c_str(), kDirFlags));
}

bool RemoveTreeAt(int dirFd, const std::string& name) {
  struct stat st {};
  // Stat without following: a symbolic link is unlinked as a file, never descended into.
  if (!StatNoFollow(dirFd, name, &st)) return false;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirFd, name.c_str(), 0) == 0;
  UniqueFd sub(::openat(dirFd, name.c_str(), kDirFlags));
  if (!sub) return false;
  std::vector<std::string> entries;
  // Names are gathered before removing any, so the directory stream is not changed while read;
  // failures of children surface as the final rmdir failing.
  ForEachEntry(sub.get(), [&](const std::string& e) { entries.push_back(e); });
  for (const auto& e : entries) RemoveTreeAt(sub.get(), e);
  return ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0;
}

bool WriteAll(int fd, std::span<const uint8_t> data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    // An interrupted write is retried; a partial write advances done and loops for the rest.
    if (n < 0 && errno == EINTR) continue;
    // A write returning 0 sets no errno, so ENOSPC is supplied for callers that read errno.
    if (n == 0) errno = ENOSPC;  // a regular file that takes no byte has no room left
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> FindNameNoCase(int dirFd, const std::string& name) {
  struct stat st {};
  // An entry with the exact name, of any type, wins without a scan.
  if (StatNoFollow(dirFd, name, &st)) return name;
  const std::u16string wanted = Utf8ToUtf16(name);
  std::optional<std::string> best;
  ForEachEntry(dirFd, [&](const std::string& entry) {
    // Among entries equal without regard to case the smallest in byte order is taken, so readdir
    // order does not matter: "Data" and "data" both match "DATA", and "Data" wins.
    if (EqualsNoCase(Utf8ToUtf16(entry), wanted) && (!best || entry < *best)) best = entry;
  });
  return best;
}

void RemoveDeadTemporaries(int dirFd, const std::string& name) {
  const std::string prefix = name + ".tmp.";
  std::vector<std::string> dead;
  ForEachEntry(dirFd, [&](const std::string& entry) {
    if (entry.compare(0, prefix.size(), prefix) != 0) return;
    size_t end = prefix.size();
    while (end < entry.size() && entry[end] >= '0' && entry[end] <= '9') ++end;
    // No digits, or more than nine, is not a temporary of this form; nine digits also keep stol
    // far inside long.
    if (end == prefix.size() || end - prefix.size() > 9) return;
    // The digits are the saver's process id, e.g. "x.dat.tmp.4211.0" gives 4211; kill with signal
    // 0 sends nothing and fails with ESRCH only when no such process exists.
    pid_t pid = static_cast<pid_t>(std::stol(entry.substr(prefix.size(), end - prefix.size())));
    // A live saver's file is left alone: it is about to be renamed into place.
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) dead.push_back(entry);
  });
  // Unlinked after the scan, so the stream is not changed while read; a failed unlink is ignored.
  for (const auto& e : dead) ::unlinkat(dirFd, e.c_str(), 0);
}

bool ReplaceInDirectory(int dirFd, const std::string& name, std::span<const uint8_t> data,
                        unsigned mode) {
  // Shared by all threads, so two saves of one name in this process never pick the same temporary.
  static std::atomic<unsigned> counter{0};
  RemoveDeadTemporaries(dirFd, name);
  // E.g. "x.dat.tmp.4211.7": the pid lets RemoveDeadTemporaries tell whether the saver still
  // lives, the counter keeps saves within one process apart.
  std::string tmp = name + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
  // O_EXCL with O_NOFOLLOW refuses any existing entry or planted link under the temporary name.
  int fd = ::openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(mode));
  if (fd < 0) return FailWithErrno();
  // fchmod sets the mode exactly, since the one given to openat is reduced by the umask; fsync
  // makes the bytes durable before the rename can expose them.
  bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
  // errno is captured here, before close can overwrite it.
  FileError error = ok ? FileError::None : FileErrorFromErrno(errno);
  // close can report a late write error, which fails the save only when nothing failed earlier.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = FileErrorFromErrno(errno);
  }
  // The rename replaces the target in one step, so a reader sees either the old file or the whole
  // new one.
  if (ok && ::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) != 0) {
    ok = false;
    error = FileErrorFromErrno(errno);
  }
  // On any failure the temporary is removed and the target is left as it was.
  if (!ok) {
    ::unlinkat(dirFd, tmp.c_str(), 0);
    SetLastFileError(error);
    return false;
  }
  ::fsync(dirFd);
  // The directory fsync before this, its result ignored, makes the rename itself durable.
  SetLastFileError(FileError::None);
  return true;
}

// Lets a caller write return FailWithErrno(); right after a failing system call.
bool FailWithErrno() {
  SetLastFileError(FileErrorFromErrno(errno));
  return false;
}

namespace {

class FlockedDirectory : public DirectoryLock {
 public:
  explicit FlockedDirectory(UniqueFd fd) : fd_(std::move(fd)) {}
  // The lock is released here; fd_'s destructor then closes the descriptor.
  ~FlockedDirectory() override { ::flock(fd_.get(), LOCK_UN); }

 private:
  UniqueFd fd_;
};

}  // namespace

std::unique_ptr<DirectoryLock> LockOpenDirectory(UniqueFd directory) {
  if (!directory) return nullptr;
  // flock, not a record lock: it belongs to this descriptor, so no other descriptor of the
  // directory that the process closes can drop it, and the kernel drops it with the process.
  int rc;
  // Without LOCK_NB this blocks until the lock is free; a wait cut short by a signal is retried.
  do {
    rc = ::flock(directory.get(), LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return nullptr;
  return std::make_unique<FlockedDirectory>(std::move(directory));
}

ReadResult ReadOpenFile(int fd, uint64_t sizeLimit) {
  ReadResult result;
  struct stat st {};
  // A failed fstat or a file that is not regular keeps the default CannotOpen.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return result;
  // The size is judged before any allocation, so a huge file never costs a huge buffer; equal to
  // the limit counts as too large.
  if (static_cast<uint64_t>(st.st_size) >= sizeLimit) {
    result.status = ReadStatus::TooLarge;
    return result;
  }
  result.bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < result.bytes.size()) {
    ssize_t n = ::read(fd, result.bytes.data() + got, result.bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    // End of file or an error stops the loop; a file that shrank after fstat becomes ShortRead
    // holding what was read.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < result.bytes.size()) {
    result.bytes.resize(got);
    result.status = ReadStatus::ShortRead;
  } else {
    result.status = ReadStatus::Ok;
  }
  return result;
}

UniqueFd DeviceTree::OpenRoot() const {
  return UniqueFd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

UniqueFd DeviceTree::OpenDirs(const std::vector<std::string>& parts, size_t count, bool create,
                              std::filesystem::path* real) const {
  // Starts from the root on every call; a failed step leaves dir empty, which ends the loop.
  UniqueFd dir = OpenRoot();
  std::string name;
  for (size_t i = 0; dir && i < count; ++i) {
    dir = OpenSubdirectory(dir.get(), parts[i], create, &name);
    // Appends each directory's spelling on disk when the caller wants the real host path.
    if (real) *real /= name;
  }
  return dir;
}

std::optional<std::filesystem::path> DeviceTree::Resolve(std::u16string_view devicePath,
                                                         bool directoriesToo) const {
  auto parts = DevicePathComponents(devicePath);
  // The root itself and paths that would leave it have no resolution.
  if (!parts || parts->empty()) return std::nullopt;
  std::filesystem::path real = root_;
  UniqueFd dir = OpenDirs(*parts, parts->size() - 1, false, &real);
  if (!dir) return std::nullopt;
  auto leaf = FindNameNoCase(dir.get(), parts->back());
  struct stat st {};
  if (!leaf || !StatNoFollow(dir.get(), *leaf, &st)) return std::nullopt;
  // Only a regular file, or a directory when directoriesToo, resolves; links, FIFOs and devices do
  // not.
  if (!S_ISREG(st.st_mode) && !(directoriesToo && S_ISDIR(st.st_mode))) return std::nullopt;
  return real / *leaf;
}

UniqueFd DeviceTree::OpenParent(std::u16string_view devicePath, bool create,
                                std::string* leaf) const {
  auto parts = DevicePathComponents(devicePath);
  if (!parts || parts->empty()) {
    // errno is set for the caller's FailWithErrno: EISDIR for the root, EACCES for a path leaving
    // it.
    errno = parts ? EISDIR : EACCES;  // the root itself; a path that would leave the root
    return UniqueFd();
  }
  UniqueFd dir = OpenDirs(*parts, parts->size() - 1, create);
  if (!dir) return dir;
  auto real = FindNameNoCase(dir.get(), parts->back());
  *leaf = real ? *real : parts->back();
  return dir;
}

UniqueFd DeviceTree::OpenRegularForRead(std::u16string_view devicePath) const {
  auto parts = DevicePathComponents(devicePath);
  if (!parts || parts->empty()) return UniqueFd();
  UniqueFd root = OpenRoot();
  if (!root) return root;
  // Exact case only; tried first because it resolves the whole path in one call.
  int fd = OpenBeneathAtOnce(root.get(), *parts, kReadFlags);
  // ELOOP/EXDEV: a link on the way, refused. Anything else but success (a spelling in another
  // case, or a kernel without the call) takes the walk, which is as strict.
  if (fd < 0 && (errno == ELOOP || errno == EXDEV)) return UniqueFd();
  // The walk matches directories and leaf without regard to case; the final openat still refuses a
  // link through O_NOFOLLOW.
  if (fd < 0) {
    std::string leaf;
    UniqueFd dir = OpenParent(devicePath, false, &leaf);
    if (!dir) return dir;
    fd = ::openat(dir.get(), leaf.c_str(), kReadFlags);
  }
  UniqueFd file(fd);
  struct stat st {};
  // Checked on the open descriptor, not by path, so the entry read is the one checked.
  if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return UniqueFd();
  return file;
}

ReadResult DeviceTree::Read(std::u16string_view devicePath, uint64_t sizeLimit) const {
  UniqueFd fd = OpenRegularForRead(devicePath);
  // Any failure to open is CannotOpen.
  if (!fd) return {};
  return ReadOpenFile(fd.get(), sizeLimit);
}

bool DeviceTree::Write(std::u16string_view devicePath, std::span<const uint8_t> data, unsigned mode,
                       bool createParents) const {
  std::string leaf;
  // With createParents missing directories are made along the way; otherwise a missing parent
  // fails with the walk's errno.
  UniqueFd dir = OpenParent(devicePath, createParents, &leaf);
  if (!dir) return FailWithErrno();
  return ReplaceInDirectory(dir.get(), leaf, data, mode);
}

bool DeviceTree::Rename(std::u16string_view from, std::u16string_view to) const {
  std::string fromLeaf, toLeaf;
  UniqueFd fromDir = OpenParent(from, false, &fromLeaf);
  if (!fromDir) return FailWithErrno();
  UniqueFd toDir = OpenParent(to, false, &toLeaf);
  if (!toDir) return FailWithErrno();
  struct stat st {};
  if (!StatNoFollow(fromDir.get(), fromLeaf, &st)) return FailWithErrno();
  // Only a regular file may move, and only onto nothing or a regular file; a directory or other
  // entry in the way is InTheWay.
  if (!S_ISREG(st.st_mode) || (StatNoFollow(toDir.get(), toLeaf, &st) && !S_ISREG(st.st_mode))) {
    SetLastFileError(FileError::InTheWay);
    return false;
  }
  // renameat replaces a regular target in one step; the destination directory is synced afterwards
  // so the move is durable.
  if (::renameat(fromDir.get(), fromLeaf.c_str(), toDir.get(), toLeaf.c_str()) != 0) {
    return FailWithErrno();
  }
  ::fsync(toDir.get());
  SetLastFileError(FileError::None);
  return true;
}

bool DeviceTree::Append(std::u16string_view devicePath, std::span<const uint8_t> data,
                        unsigned mode) const {
  std::string leaf;
  UniqueFd dir = OpenParent(devicePath, false, &leaf);
  if (!dir) return FailWithErrno();
  // O_CREAT makes a missing file with mode; O_NONBLOCK keeps a FIFO from blocking before the type
  // check.
  UniqueFd fd(::openat(dir.get(), leaf.c_str(),
                       O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                       static_cast<mode_t>(mode)));
  if (!fd) return FailWithErrno();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    SetLastFileError(FileError::InTheWay);
    return false;
  }
  // A failed write cuts the file back to the size seen before appending, dropping whatever part of
  // data got in; the truncate's own result is ignored.
  if (!WriteAll(fd.get(), data)) {
    FileError error = FileErrorFromErrno(errno);
    (void)::ftruncate(fd.get(), st.st_size);
    SetLastFileError(error);
    return false;
  }
  SetLastFileError(FileError::None);
  return true;
}

UniqueFd DeviceTree::OpenDirectory(std::u16string_view devicePath) const {
  auto parts = DevicePathComponents(devicePath);
  // An empty path takes zero steps and opens the root itself.
  if (!parts) return UniqueFd();
  return OpenDirs(*parts, parts->size(), false);
}

bool DeviceTree::Exists(std::u16string_view devicePath) const {
  auto parts = DevicePathComponents(devicePath);
  // The root exists when it can be opened.
  if (parts && parts->empty()) return static_cast<bool>(OpenRoot());
  std::string leaf;
  UniqueFd dir = OpenParent(devicePath, false, &leaf);
  struct stat st {};
  // A symbolic link does not count as existing here, while AnyEntry counts it.
  return dir && StatNoFollow(dir.get(), leaf, &st) && !S_ISLNK(st.st_mode);
}

bool DeviceTree::AnyEntry(std::u16string_view devicePath) const {
  auto parts = DevicePathComponents(devicePath);
  if (parts && parts->empty()) return static_cast<bool>(OpenRoot());
  std::string leaf;
  UniqueFd dir = OpenParent(devicePath, false, &leaf);
  struct stat st {};
  return dir && StatNoFollow(dir.get(), leaf, &st);
}

bool DeviceTree::RenameEntry(std::u16string_view from, std::u16string_view to) const {
  std::string fromLeaf, toLeaf;
  UniqueFd fromDir = OpenParent(from, false, &fromLeaf);
  UniqueFd toDir = OpenParent(to, false, &toLeaf);
  struct stat st {};
  if (!fromDir || !toDir || !StatNoFollow(fromDir.get(), fromLeaf, &st)) return false;
  if (StatNoFollow(toDir.get(), toLeaf, &st)) return false;  // taken, maybe in another case
  // RENAME_NOREPLACE also refuses a target created after the check; unlike Rename, entries of any
  // type move and no last file error is recorded.
  if (::renameat2(fromDir.get(), fromLeaf.c_str(), toDir.get(), toLeaf.c_str(), RENAME_NOREPLACE) !=
      0) {
    return false;
  }
  ::fsync(toDir.get());
  return true;
}

namespace {

class HeldFlock : public FileLock {
 public:
  explicit HeldFlock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;  // closing the file's only descriptor of this open releases the lock
};

}  // namespace

std::unique_ptr<FileLock> DeviceTree::Lock(std::u16string_view lockFile, uint32_t maxWaitMs,
                                           bool* busy) const {
  // Cleared first, so every failure other than the deadline reports not busy.
  if (busy) *busy = false;
  std::string leaf;
  UniqueFd dir = OpenParent(lockFile, false, &leaf);
  if (!dir) return nullptr;
  // Created with mode 0600 when missing; O_NOFOLLOW and the regular-file check refuse a link or
  // special file as the lock.
  UniqueFd fd(::openat(dir.get(), leaf.c_str(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  using Clock = std::chrono::steady_clock;
  // A maxWaitMs of 0 makes one attempt and reports busy if the lock is held.
  const auto deadline = Clock::now() + std::chrono::milliseconds(maxWaitMs);
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
      return std::make_unique<HeldFlock>(std::move(fd));
    if (errno == EINTR) continue;
    // Any error other than contention fails at once without reporting busy.
    if (errno != EWOULDBLOCK) return nullptr;
    const auto now = Clock::now();
    if (now >= deadline) {
      if (busy) *busy = true;
      return nullptr;
    }
    // flock has no time-out of its own: a short nap between tries, never past the deadline.
    std::this_thread::sleep_for(
        std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(5)));
  }
}

void DeviceTree::RemoveDeadTemporaries(std::u16string_view devicePath) const {
  std::string name;
  // name receives the leaf's spelling on disk, which the temporaries are matched against.
  UniqueFd dir = OpenParent(devicePath, false, &name);
  if (!dir) return;
  const std::string marker = ".tmp.";
  std::vector<std::string> dead;
  ForEachEntry(dir.get(), [&](const std::string& entry) {
    // rfind takes the last ".tmp.", so a name that itself contains ".tmp." still yields its own
    // suffix.
    size_t at = entry.rfind(marker);
    if (at == std::string::npos) return;
    // The file's own temporaries, or those of a copy named after it ("<name>.damaged-...").
    const std::string base = entry.substr(0, at);
    // For name "x.dat", both "x.dat.tmp.12.0" and "x.dat.damaged-a.tmp.12.0" pass;
    // "x.datb.tmp.12.0" does not.
    if (base != name && base.compare(0, name.size() + 1, name + ".") != 0) return;
    // "<pid>.<n>", both in digits.
    const std::string tail = entry.substr(at + marker.size());
    const size_t dot = tail.find('.');
    auto digits = [](std::string_view d) {
      return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // The pid is capped at nine digits so stol cannot overflow; the counter only has to be digits.
    if (dot == std::string::npos || dot > 9 || !digits(std::string_view(tail).substr(0, dot)) ||
        !digits(std::string_view(tail).substr(dot + 1))) {
      return;
    }
    pid_t pid = static_cast<pid_t>(std::stol(tail.substr(0, dot)));
    // A live saver's file is left alone: it is about to be renamed into place.
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) dead.push_back(entry);
  });
  // Unlinked after the scan, failures ignored.
  for (const auto& e : dead) ::unlinkat(dir.get(), e.c_str(), 0);
}

bool DeviceTree::IsDirectory(std::u16string_view devicePath) const {
  auto parts = DevicePathComponents(devicePath);
  // The path is a directory when every step opens as one, matched without regard to case; the root
  // counts.
  return parts && static_cast<bool>(OpenDirs(*parts, parts->size(), false));
}

bool DeviceTree::CreateDirectories(std::u16string_view devicePath) const {
  auto parts = DevicePathComponents(devicePath);
  // errno is set only for a path leaving the root; a failed walk leaves the errno of its last
  // system call.
  if (!parts) errno = EACCES;  // a path that would leave the root
  return parts && static_cast<bool>(OpenDirs(*parts, parts->size(), true));
}

bool DeviceTree::Remove(std::u16string_view devicePath) const {
  std::string leaf;
  UniqueFd dir = OpenParent(devicePath, false, &leaf);
  if (!dir) return false;
  // unlinkat without flags removes a file or link; a directory gives EISDIR on Linux or EPERM
  // under POSIX, and only then is an empty directory removed.
  if (::unlinkat(dir.get(), leaf.c_str(), 0) == 0) return true;
  return (errno == EISDIR || errno == EPERM) &&
         ::unlinkat(dir.get(), leaf.c_str(), AT_REMOVEDIR) == 0;
}

bool DeviceTree::RemoveTree(std::u16string_view devicePath) const {
  std::string leaf;
  UniqueFd dir = OpenParent(devicePath, false, &leaf);
  // Removes the leaf and, for a directory, everything beneath it, depth first.
  return dir && RemoveTreeAt(dir.get(), leaf);
}

std::vector<std::string> DeviceTree::ListFiles(std::u16string_view devicePath) const {
  return List(devicePath, false);
}

std::vector<std::string> DeviceTree::ListDirectories(std::u16string_view devicePath) const {
  return List(devicePath, true);
}

std::vector<std::string> DeviceTree::List(std::u16string_view devicePath, bool directories) const {
  std::vector<std::string> out;
  auto parts = DevicePathComponents(devicePath);
  if (!parts) return out;
  UniqueFd dir = OpenDirs(*parts, parts->size(), false);
  if (!dir) return out;
  ForEachEntry(dir.get(), [&](const std::string& e) {
    struct stat st {};
    // Checked without following, so a symbolic link is neither file nor directory and is left out.
    if (StatNoFollow(dir.get(), e, &st) &&
        (directories ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))) {
      out.push_back(e);
    }
  });
  // Sorted in byte order, so the listing does not depend on readdir order.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace zorvex::platform
