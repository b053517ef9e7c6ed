#include "platform/base/sqlite_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace zorvex::platform {
namespace {

std::string Errno() { return std::strerror(errno); }

void TightenByPath(const std::string& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(file.c_str(), 0600);
}

// A new empty owner-only file at db, unless one is there already. The file is made under a
// name of its own and linked into place, so no connection of this process can have opened it
// before its descriptor here is closed.
bool CreateMissing(const std::filesystem::path& db, std::string* error) {
  static std::atomic<unsigned> count{0};
  std::string temp =
      db.string() + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = "cannot be created: " + Errno();
    return false;
  }
  ::close(fd);
  int rc = ::link(temp.c_str(), db.c_str());
  int saved = errno;
  ::unlink(temp.c_str());
  if (rc == 0 || saved == EEXIST) return true;  // made here, or by someone else meanwhile
  if (error) *error = std::string("cannot be created: ") + std::strerror(saved);
  return false;
}

}  // namespace

bool PrepareDatabaseFile(const std::filesystem::path& db, bool followLinks, std::string* error) {
  struct stat st;
  if (::lstat(db.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      if (error) *error = "cannot be read: " + Errno();
      return false;
    }
    if (!CreateMissing(db, error)) return false;
  } else if (S_ISLNK(st.st_mode) && !followLinks) {
    if (error) *error = "is a symbolic link";
    return false;
  }
  if (::stat(db.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = "is not a regular file";
    return false;
  }
  // SQLite gives the -wal and -shm files the database file's mode; those of an older device
  // are tightened too.
  for (const char* suffix : {"", "-wal", "-shm"}) TightenByPath(db.string() + suffix);
  return true;
}

}  // namespace zorvex::platform
