#include "platform/calllog_sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>

#include "platform/text.h"

namespace zorvex::platform {

namespace {

constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS databases(name TEXT PRIMARY KEY COLLATE NOCASE);"
    "CREATE TABLE IF NOT EXISTS records("
    "  oid INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  db TEXT NOT NULL COLLATE NOCASE,"
    "  flags INTEGER, number TEXT, time INTEGER);"
    "INSERT OR IGNORE INTO databases(name) VALUES('clog.db');";

// One prepared statement, finalized on every path.
class Statement {
 public:
  Statement(sqlite3* c, const char* sql) { sqlite3_prepare_v2(c, sql, -1, &s_, nullptr); }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return s_ != nullptr; }
  Statement& Bind(int i, int64_t v) {
    if (s_) sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Statement& Bind(int i, const std::string& v) {
    if (s_) sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind16(int i, std::u16string_view v) {
    if (s_) {
      sqlite3_bind_text16(s_, i, v.data(), static_cast<int>(v.size() * 2), SQLITE_TRANSIENT);
    }
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return s_ ? sqlite3_step(s_) : SQLITE_ERROR; }
  bool IsNull(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
  int64_t Int(int col) const { return sqlite3_column_int64(s_, col); }
  std::u16string Text16(int col) const {
    auto* p = static_cast<const char16_t*>(sqlite3_column_text16(s_, col));
    int bytes = sqlite3_column_bytes16(s_, col);
    return p ? std::u16string(p, static_cast<size_t>(bytes) / 2) : std::u16string();
  }
  std::string Text(int col) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s_, col))) : std::string();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

sqlite3* OpenConnection(const std::filesystem::path& file, int flags) {
  sqlite3* c = nullptr;
  if (sqlite3_open_v2(file.c_str(), &c, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close(c);
    return nullptr;
  }
  sqlite3_busy_timeout(c, kBusyTimeoutMs);
  sqlite3_exec(c, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  // A file that is not a volume fails here rather than at the first read.
  Statement probe(c, "SELECT name FROM databases LIMIT 1");
  if (!probe.ok()) {
    sqlite3_close(c);
    return nullptr;
  }
  return c;
}

}  // namespace

SqliteCallLog::SqliteCallLog(std::filesystem::path volumeFile) : file_(std::move(volumeFile)) {}

SqliteCallLog::~SqliteCallLog() {
  for (auto& [id, c] : volumes_) sqlite3_close(c);
}

bool SqliteCallLog::CreateVolume(const std::filesystem::path& volumeFile, std::string* error) {
  // Create the file ourselves so that it is owner-only from the first byte.
  int fd = ::open(volumeFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = "cannot create " + volumeFile.string() + ": " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  sqlite3* c = nullptr;
  bool ok = sqlite3_open_v2(volumeFile.c_str(), &c, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_busy_timeout(c, kBusyTimeoutMs);
    sqlite3_exec(c, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    ok = sqlite3_exec(c, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  if (!ok && error) {
    *error = volumeFile.string() +
             " is not a call-log volume: " + (c ? sqlite3_errmsg(c) : "cannot open");
  }
  sqlite3_close(c);
  return ok;
}

std::optional<VolumeId> SqliteCallLog::MountVolume(std::u16string_view volumePath) {
  if (!EqualsNoCase(volumePath, kCallLogVolume)) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file_, ec)) return std::nullopt;
  sqlite3* c = OpenConnection(file_, SQLITE_OPEN_READWRITE);
  if (!c) return std::nullopt;
  std::lock_guard lock(mu_);
  VolumeId id = nextVolume_++;
  volumes_[id] = c;
  return id;
}

bool SqliteCallLog::UnmountVolume(VolumeId volume) {
  std::lock_guard lock(mu_);
  auto it = volumes_.find(volume);
  if (it == volumes_.end()) return false;
  // Databases still open on the volume go with it.
  std::erase_if(open_, [&](const auto& entry) { return entry.second.volume == volume; });
  sqlite3_close(it->second);
  volumes_.erase(it);
  return true;
}

sqlite3* SqliteCallLog::Connection(VolumeId volume) {
  auto it = volumes_.find(volume);
  return it == volumes_.end() ? nullptr : it->second;
}

bool SqliteCallLog::FlushVolume(VolumeId volume) {
  std::lock_guard lock(mu_);
  sqlite3* c = Connection(volume);
  if (!c) return false;
  return sqlite3_exec(c, "PRAGMA wal_checkpoint(FULL)", nullptr, nullptr, nullptr) == SQLITE_OK;
}

DatabaseHandle SqliteCallLog::OpenDatabase(VolumeId volume, std::u16string_view name) {
  std::lock_guard lock(mu_);
  sqlite3* c = Connection(volume);
  if (!c) return kInvalidDatabase;
  Statement find(c, "SELECT name FROM databases WHERE name = ?");
  find.Bind(1, Utf16ToUtf8(name));
  if (find.Step() != SQLITE_ROW) return kInvalidDatabase;
  DatabaseHandle db = nextDb_++;
  open_[db] = Open{volume, find.Text(0)};
  return db;
}

bool SqliteCallLog::CloseDatabase(DatabaseHandle db) {
  std::lock_guard lock(mu_);
  return open_.erase(db) == 1;
}

int64_t SqliteCallLog::NextRow(sqlite3* c, const std::string& name, int64_t after) {
  Statement next(c, "SELECT oid FROM records WHERE db = ? AND oid > ? ORDER BY oid LIMIT 1");
  next.Bind(1, name).Bind(2, after);
  return next.Step() == SQLITE_ROW ? next.Int(0) : 0;
}

ObjectId SqliteCallLog::Seek(DatabaseHandle db, SeekKind kind, int32_t value) {
  std::lock_guard lock(mu_);
  auto it = open_.find(db);
  if (it == open_.end()) return 0;
  sqlite3* c = Connection(it->second.volume);
  int64_t& current = it->second.current;
  if (kind == SeekKind::Beginning) {
    current = NextRow(c, it->second.name, 0);
  } else if (value >= 0) {
    for (int32_t i = 0; i < value && current != 0; ++i) {
      current = NextRow(c, it->second.name, current);
    }
  } else {
    return 0;  // the log is only walked forwards
  }
  return static_cast<ObjectId>(current);
}

ObjectId SqliteCallLog::ReadRecord(DatabaseHandle db, CallLogRecord* out) {
  std::lock_guard lock(mu_);
  auto it = open_.find(db);
  if (it == open_.end() || it->second.current == 0) return 0;
  sqlite3* c = Connection(it->second.volume);
  // A record deleted under the position leaves it on the one after.
  Statement read(c,
                 "SELECT oid, flags, number, time FROM records WHERE db = ? AND oid >= ? "
                 "ORDER BY oid LIMIT 1");
  read.Bind(1, it->second.name).Bind(2, it->second.current);
  if (read.Step() != SQLITE_ROW) return 0;
  it->second.current = read.Int(0);
  CallLogRecord r;
  if (!read.IsNull(1)) r.flags = static_cast<uint32_t>(read.Int(1));
  if (!read.IsNull(2)) r.number = read.Text16(2);
  if (!read.IsNull(3)) r.time = read.Int(3);
  *out = std::move(r);
  return static_cast<ObjectId>(it->second.current);
}

bool SqliteCallLog::DeleteRecord(DatabaseHandle db, ObjectId id) {
  std::lock_guard lock(mu_);
  auto it = open_.find(db);
  if (it == open_.end()) return false;
  sqlite3* c = Connection(it->second.volume);
  Statement del(c, "DELETE FROM records WHERE db = ? AND oid = ?");
  del.Bind(1, it->second.name).Bind(2, static_cast<int64_t>(id));
  return del.Step() == SQLITE_DONE && sqlite3_changes(c) == 1;
}

bool SqliteCallLog::Append(uint32_t flags, std::u16string_view number, FileTime time) {
  if (!CreateVolume(file_, nullptr)) return false;
  sqlite3* c = OpenConnection(file_, SQLITE_OPEN_READWRITE);
  if (!c) return false;
  bool ok;
  {
    Statement add(c, "INSERT INTO records(db, flags, number, time) VALUES('clog.db', ?, ?, ?)");
    add.Bind(1, static_cast<int64_t>(flags)).Bind16(2, number).Bind(3, time);
    ok = add.Step() == SQLITE_DONE;
  }
  sqlite3_close(c);
  return ok;
}

std::optional<std::vector<CallLogEntry>> SqliteCallLog::List() {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return std::vector<CallLogEntry>{};
  sqlite3* c = OpenConnection(file_, SQLITE_OPEN_READWRITE);
  if (!c) return std::nullopt;
  std::optional<std::vector<CallLogEntry>> out;
  {
    Statement all(c,
                  "SELECT oid, flags, number, time FROM records WHERE db = 'clog.db' "
                  "ORDER BY oid");
    if (all.ok()) {
      out.emplace();
      while (all.Step() == SQLITE_ROW) {
        out->push_back(CallLogEntry{static_cast<ObjectId>(all.Int(0)),
                                    static_cast<uint32_t>(all.Int(1)), all.Text16(2), all.Int(3)});
      }
    }
  }
  sqlite3_close(c);
  return out;
}

}  // namespace zorvex::platform
