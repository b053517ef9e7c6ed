#include "platform/registry/volatile_registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zorvex::platform {
namespace fs = std::filesystem;

namespace {

constexpr std::u16string_view kStateKey = u"system\\state";
constexpr const char* kStateDb = "state.db";
constexpr const char* kIdentity = "device";  // which registry.db the store belongs to

std::string Errno() { return std::strerror(errno); }

// A directory of this user that nobody else can enter; created (0700) when create is set.
// Refuses a symlink or another user's directory (in /dev/shm anyone may create names).
bool PrivateDir(const fs::path& dir, bool create, std::string* error) {
  if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = "cannot create " + dir.string() + ": " + Errno();
    return false;
  }
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    if (error) *error = dir.string() + " is not a directory of this user";
    return false;
  }
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    if (error) *error = "cannot make " + dir.string() + " private: " + Errno();
    return false;
  }
  return true;
}

std::optional<fs::path> RuntimeBase(std::string* error) {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') {
    struct stat st;
    if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
      return fs::path(xdg) / "zorvex";
    }
  }
  struct stat st;
  if (::stat("/dev/shm", &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = "no runtime directory for the phone's state (set XDG_RUNTIME_DIR)";
    return std::nullopt;
  }
  return fs::path("/dev/shm") / ("zorvex-" + std::to_string(::getuid()));
}

// A stable name for a device root: FNV-1a of its absolute path.
std::string DeviceId(const fs::path& root) {
  std::error_code ec;
  auto path = fs::weakly_canonical(fs::absolute(root), ec);
  if (ec) path = fs::absolute(root).lexically_normal();
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : path.string()) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

// "<registry.db path>\n<store id>\n" of a registry.db, or empty when there is none.
std::string IdentityOf(const fs::path& registryDb, const std::string& storeId) {
  std::error_code ec;
  auto path = fs::weakly_canonical(fs::absolute(registryDb), ec);
  if (ec) path = fs::absolute(registryDb).lexically_normal();
  return path.string() + '\n' + storeId + '\n';
}

// Whether the registry.db named by an identity still exists. A store made anew at the same
// place maps to the same directory, which its own programs reset under its lock; judging it
// from here (by its store id) would race with that reset and remove the directory under them.
bool StillExists(const std::string& identity) {
  fs::path db = identity.substr(0, identity.find('\n'));
  std::error_code ec;
  bool exists = fs::is_regular_file(db, ec);
  return exists || ec;  // unreadable counts as existing: only a store known to be gone goes
}

std::string ReadSmallFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool WriteIdentity(const fs::path& dir, const std::string& identity, std::string* error) {
  auto temp = dir / (std::string(kIdentity) + ".tmp");
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool ok = fd >= 0 &&
            ::write(fd, identity.data(), identity.size()) == static_cast<ssize_t>(identity.size());
  if (fd >= 0) ::close(fd);
  ok = ok && ::rename(temp.c_str(), (dir / kIdentity).c_str()) == 0;
  if (!ok && error) *error = "cannot write " + (dir / kIdentity).string() + ": " + Errno();
  return ok;
}

// Removes the stores of devices whose registry.db is gone.
void RemoveStaleStores(const fs::path& base, const fs::path& keep) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    if (entry.path() == keep || !entry.is_directory(ec)) continue;
    std::string identity = ReadSmallFile(entry.path() / kIdentity);
    if (identity.find('\n') == std::string::npos) continue;  // being made, or not ours
    if (!StillExists(identity)) fs::remove_all(entry.path(), ec);
  }
}

}  // namespace

bool IsVolatileKey(Hive hive, std::u16string_view key) {
  if (hive != Hive::LocalMachine || key.size() < kStateKey.size()) return false;
  if (key.substr(0, kStateKey.size()) != kStateKey) return false;
  return key.size() == kStateKey.size() || key[kStateKey.size()] == u'\\';
}

std::optional<fs::path> VolatileStateDir(const fs::path& deviceRoot, std::string* error) {
  auto base = RuntimeBase(error);
  if (!base) return std::nullopt;
  return *base / DeviceId(deviceRoot);
}

std::optional<fs::path> PrepareVolatileStore(SqliteRegistry& disk, std::string* error) {
  const fs::path& registryDb = disk.path();
  auto dir = VolatileStateDir(registryDb.parent_path(), error);
  if (!dir) return std::nullopt;
  if (!PrivateDir(dir->parent_path(), true, error) || !PrivateDir(*dir, true, error)) {
    return std::nullopt;
  }
  std::string storeId = disk.StoreId();
  if (storeId.empty()) {
    if (error) *error = registryDb.string() + ": cannot read the registry";
    return std::nullopt;
  }
  std::string identity = IdentityOf(registryDb, storeId);
  if (ReadSmallFile(*dir / kIdentity) == identity) return *dir / kStateDb;  // the usual case

  // First use, or left by an earlier device at this place: start empty. Under a lock, so that
  // two programs starting together do not empty a store the other has just begun to use.
  auto lockPath = *dir / "lock";
  int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
    if (error) *error = "cannot lock " + lockPath.string() + ": " + Errno();
    if (lock >= 0) ::close(lock);
    return std::nullopt;
  }
  bool ok = true;
  if (ReadSmallFile(*dir / kIdentity) != identity) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal", "-notify"}) {
      fs::remove(*dir / (std::string(kStateDb) + suffix), ec);
    }
    ok = WriteIdentity(*dir, identity, error);
    if (ok) RemoveStaleStores(dir->parent_path(), *dir);
  }
  ::close(lock);
  if (!ok) return std::nullopt;
  return *dir / kStateDb;
}

std::unique_ptr<SqliteRegistry> OpenVolatileRegistry(SqliteRegistry& disk, std::string* error) {
  auto db = PrepareVolatileStore(disk, error);
  if (!db) return nullptr;
  return SqliteRegistry::Open(*db, error);
}

bool ClearVolatileState(const fs::path& deviceRoot, std::string* error) {
  auto dir = VolatileStateDir(deviceRoot, error);
  if (!dir) return false;
  std::error_code ec;
  fs::remove_all(*dir, ec);
  if (ec) {
    if (error) *error = "cannot remove " + dir->string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace zorvex::platform
