#include "platform/calllog/sqlite_calllog.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/base/sqlite_file.h"
#include "platform/base/text.h"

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
  // Deleted entries (dial strings with a card's PIN) are overwritten, not left in free space.
  sqlite3_exec(c, "PRAGMA secure_delete=ON", nullptr, nullptr, nullptr);
  // A file that is not a volume fails here rather than at the first read.
  Statement probe(c, "SELECT name FROM databases LIMIT 1");
  if (!probe.ok()) {
    sqlite3_close(c);
    return nullptr;
  }
  return c;
}

}  // namespace

// A connection to the volume with its statements, each prepared once.
struct SqliteCallLog::Volume {
  sqlite3* db = nullptr;
  std::map<const char*, sqlite3_stmt*> statements;

  ~Volume() {
    for (auto& [sql, st] : statements) sqlite3_finalize(st);
    sqlite3_close(db);
  }
  // The cached statement, reset and unbound; nullptr when it cannot be prepared.
  sqlite3_stmt* Get(const char* sql) {
    auto it = statements.find(sql);
    if (it != statements.end()) {
      sqlite3_reset(it->second);
      sqlite3_clear_bindings(it->second);
      return it->second;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
      return nullptr;
    }
    statements[sql] = st;
    return st;
  }
};

namespace {

constexpr const char* kFindDatabase = "SELECT name FROM databases WHERE name = ?1";
// The walk: one statement stepped from record to record, so the whole walk is one read.
constexpr const char* kWalk =
    "SELECT oid, flags, number, time FROM records WHERE db = ?1 AND oid > ?2 ORDER BY oid";
// A record deleted under the position leaves it on the one after.
constexpr const char* kReadAt =
    "SELECT oid, flags, number, time FROM records WHERE db = ?1 AND oid >= ?2 "
    "ORDER BY oid LIMIT 1";
constexpr const char* kDelete = "DELETE FROM records WHERE db = ?1 AND oid = ?2";
constexpr const char* kAppend =
    "INSERT INTO records(db, flags, number, time) VALUES('clog.db', ?1, ?2, ?3)";

void BindText(sqlite3_stmt* st, int i, const std::string& v) {
  sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

CallLogRecord RecordOf(sqlite3_stmt* st) {
  CallLogRecord r;
  if (sqlite3_column_type(st, 1) != SQLITE_NULL) {
    r.flags = static_cast<uint32_t>(sqlite3_column_int64(st, 1));
  }
  if (sqlite3_column_type(st, 2) != SQLITE_NULL) {
    auto* p = static_cast<const char16_t*>(sqlite3_column_text16(st, 2));
    int bytes = sqlite3_column_bytes16(st, 2);
    r.number = p ? std::u16string(p, static_cast<size_t>(bytes) / 2) : std::u16string();
  }
  if (sqlite3_column_type(st, 3) != SQLITE_NULL) r.time = sqlite3_column_int64(st, 3);
  return r;
}

}  // namespace

SqliteCallLog::SqliteCallLog(std::filesystem::path volumeFile) : file_(std::move(volumeFile)) {}

SqliteCallLog::~SqliteCallLog() {
  std::lock_guard lock(mu_);
  for (auto& [h, open] : open_) sqlite3_finalize(open.walk);
}

bool SqliteCallLog::CreateVolume(const std::filesystem::path& volumeFile, std::string* error) {
  // Owner-only from the first byte, and never opened outside SQLite: the phone and the service
  // hold connections to it (sqlite_file.h).
  std::string fileError;
  if (!PrepareDatabaseFile(volumeFile, true, &fileError)) {
    if (error) *error = volumeFile.string() + ": " + fileError;
    return false;
  }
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
  auto v = std::make_unique<Volume>();
  v->db = OpenConnection(file_, SQLITE_OPEN_READWRITE);
  if (!v->db) return std::nullopt;
  std::lock_guard lock(mu_);
  VolumeId id = nextVolume_++;
  volumes_[id] = std::move(v);
  return id;
}

void SqliteCallLog::EndWalks(VolumeId volume) {
  for (auto& [h, open] : open_) {
    if (open.volume != volume || !open.walk) continue;
    sqlite3_reset(open.walk);
    open.onCurrent = false;
  }
}

bool SqliteCallLog::UnmountVolume(VolumeId volume) {
  std::lock_guard lock(mu_);
  auto it = volumes_.find(volume);
  if (it == volumes_.end()) return false;
  // Databases still open on the volume go with it.
  std::erase_if(open_, [&](auto& entry) {
    if (entry.second.volume != volume) return false;
    sqlite3_finalize(entry.second.walk);
    return true;
  });
  volumes_.erase(it);
  return true;
}

SqliteCallLog::Volume* SqliteCallLog::Find(VolumeId volume) {
  auto it = volumes_.find(volume);
  return it == volumes_.end() ? nullptr : it->second.get();
}

bool SqliteCallLog::FlushVolume(VolumeId volume) {
  std::lock_guard lock(mu_);
  Volume* v = Find(volume);
  if (!v) return false;
  EndWalks(volume);
  return sqlite3_exec(v->db, "PRAGMA wal_checkpoint(FULL)", nullptr, nullptr, nullptr) == SQLITE_OK;
}

DatabaseHandle SqliteCallLog::OpenDatabase(VolumeId volume, std::u16string_view name) {
  std::lock_guard lock(mu_);
  Volume* v = Find(volume);
  if (!v) return kInvalidDatabase;
  sqlite3_stmt* find = v->Get(kFindDatabase);
  if (!find) return kInvalidDatabase;
  BindText(find, 1, Utf16ToUtf8(name));
  if (sqlite3_step(find) != SQLITE_ROW) return kInvalidDatabase;
  Open open{volume, reinterpret_cast<const char*>(sqlite3_column_text(find, 0))};
  sqlite3_reset(find);
  // The walk is the handle's own statement: two handles may walk the same volume apart.
  if (sqlite3_prepare_v3(v->db, kWalk, -1, SQLITE_PREPARE_PERSISTENT, &open.walk, nullptr) !=
      SQLITE_OK) {
    return kInvalidDatabase;
  }
  DatabaseHandle db = nextDb_++;
  open_[db] = std::move(open);
  return db;
}

bool SqliteCallLog::CloseDatabase(DatabaseHandle db) {
  std::lock_guard lock(mu_);
  auto it = open_.find(db);
  if (it == open_.end()) return false;
  sqlite3_finalize(it->second.walk);
  open_.erase(it);
  return true;
}

bool SqliteCallLog::StepWalk(Open& open) {
  int rc = sqlite3_step(open.walk);
  if (rc == SQLITE_ROW) {
    open.current = sqlite3_column_int64(open.walk, 0);
    open.onCurrent = true;
    return true;
  }
  sqlite3_reset(open.walk);  // ends the read
  open.current = 0;
  open.onCurrent = false;
  return false;
}

ObjectId SqliteCallLog::Seek(DatabaseHandle db, SeekKind kind, int32_t value) {
  std::lock_guard lock(mu_);
  auto it = open_.find(db);
  if (it == open_.end()) return 0;
  Open& open = it->second;
  if (kind == SeekKind::Current && value < 0) return 0;  // the log is only walked forwards
  int32_t steps = kind == SeekKind::Beginning ? 1 : value;
  if (kind == SeekKind::Beginning || !open.onCurrent) {
    if (kind == SeekKind::Current && (open.current == 0 || value == 0)) {
      return static_cast<ObjectId>(open.current);
    }
    // Start a walk after the position (or from the first record).
    sqlite3_reset(open.walk);
    BindText(open.walk, 1, open.name);
    sqlite3_bind_int64(open.walk, 2, kind == SeekKind::Beginning ? 0 : open.current);
  }
  for (int32_t i = 0; i < steps; ++i) {
    if (!StepWalk(open)) break;
  }
  return static_cast<ObjectId>(open.current);
}

ObjectId SqliteCallLog::ReadRecord(DatabaseHandle db, CallLogRecord* out) {
  std::lock_guard lock(mu_);
  auto it = open_.find(db);
  if (it == open_.end() || it->second.current == 0) return 0;
  Open& open = it->second;
  if (open.onCurrent) {
    *out = RecordOf(open.walk);
    return static_cast<ObjectId>(open.current);
  }
  Volume* v = Find(open.volume);
  sqlite3_stmt* read = v ? v->Get(kReadAt) : nullptr;
  if (!read) return 0;
  BindText(read, 1, open.name);
  sqlite3_bind_int64(read, 2, open.current);
  ObjectId id = 0;
  if (sqlite3_step(read) == SQLITE_ROW) {
    open.current = sqlite3_column_int64(read, 0);
    *out = RecordOf(read);
    id = static_cast<ObjectId>(open.current);
  }
  sqlite3_reset(read);
  return id;
}

bool SqliteCallLog::DeleteRecord(DatabaseHandle db, ObjectId id) {
  std::lock_guard lock(mu_);
  auto it = open_.find(db);
  if (it == open_.end()) return false;
  Volume* v = Find(it->second.volume);
  // A walk in progress holds a read of an older state; it is ended (and later resumed from
  // its position) so that the delete writes on the newest.
  EndWalks(it->second.volume);
  sqlite3_stmt* del = v ? v->Get(kDelete) : nullptr;
  if (!del) return false;
  BindText(del, 1, it->second.name);
  sqlite3_bind_int64(del, 2, static_cast<int64_t>(id));
  bool ok = sqlite3_step(del) == SQLITE_DONE && sqlite3_changes(v->db) == 1;
  sqlite3_reset(del);
  if (ok) {
    // The deleted entry may hold a whole dial string: secure_delete has overwritten it in the
    // new page; the checkpoint writes that page over the old one and empties the WAL, which
    // still held the entry as written.
    sqlite3_wal_checkpoint_v2(v->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  return ok;
}

bool SqliteCallLog::Append(uint32_t flags, std::u16string_view number, FileTime time) {
  std::lock_guard lock(appendMu_);
  // One connection for every append, kept open: closing the last connection of a WAL
  // database checkpoints it. Reopened when the volume file was replaced or removed.
  struct stat st;
  bool same = appender_ && ::stat(file_.c_str(), &st) == 0 && st.st_ino == appenderInode_ &&
              st.st_dev == appenderDevice_;
  if (!same) {
    appender_.reset();
    if (!CreateVolume(file_, nullptr)) return false;
    auto v = std::make_unique<Volume>();
    v->db = OpenConnection(file_, SQLITE_OPEN_READWRITE);
    if (!v->db || ::stat(file_.c_str(), &st) != 0) return false;
    appenderInode_ = st.st_ino;
    appenderDevice_ = st.st_dev;
    appender_ = std::move(v);
  }
  sqlite3_stmt* add = appender_->Get(kAppend);
  if (!add) return false;
  sqlite3_bind_int64(add, 1, static_cast<int64_t>(flags));
  sqlite3_bind_text16(add, 2, number.data(), static_cast<int>(number.size() * 2), SQLITE_TRANSIENT);
  sqlite3_bind_int64(add, 3, time);
  bool ok = sqlite3_step(add) == SQLITE_DONE;
  sqlite3_reset(add);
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
