#include "platform/registry/sqlite_registry.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>

#include "platform/base/sqlite_file.h"
#include "platform/base/text.h"

namespace zorvex::platform {
namespace {

// Names are stored as the UTF-16LE bytes of their text: lossless for any UTF-16 string, and a
// byte prefix of a folded path is a range of blobs, which the subtree queries use.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    "  id INTEGER PRIMARY KEY,"
    "  hive INTEGER NOT NULL,"
    "  path BLOB NOT NULL,"     // folded, without leading/trailing/doubled separators
    "  display BLOB NOT NULL,"  // the spelling first written
    "  UNIQUE(hive, path));"
    "CREATE TABLE IF NOT EXISTS reg_values("
    "  key_id INTEGER NOT NULL,"
    "  name BLOB NOT NULL,"  // folded
    "  display BLOB NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  PRIMARY KEY(key_id, name));"
    // A random name of this store, made once: tells a store made anew at the same place.
    "CREATE TABLE IF NOT EXISTS reg_store(id BLOB NOT NULL);"
    "INSERT INTO reg_store SELECT randomblob(16) WHERE NOT EXISTS (SELECT 1 FROM reg_store);"
    // The change journal: every committed change of a value, in commit order, written by the
    // triggers in the writer's own transaction while any reader (a state watcher) is
    // registered in reg_readers. A watcher reads it from its last seq, so a busy one catches
    // up instead of skipping; a row goes once every live reader has read it (or when 4096
    // newer ones exist), so values the device removed do not live on here. kind: 0 set,
    // 1 deleted, 2 set but too large to keep (the watcher reads the value instead).
    "CREATE TABLE IF NOT EXISTS reg_journal("
    "  seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  hive INTEGER NOT NULL, path BLOB NOT NULL, name BLOB NOT NULL,"
    "  kind INTEGER NOT NULL, data BLOB);"
    // A reader: the process (pid and start time, which name it even once the pid is reused)
    // and the seq up to which it has read the journal.
    "CREATE TABLE IF NOT EXISTS reg_readers("
    "  id INTEGER PRIMARY KEY, pid INTEGER NOT NULL, started INTEGER NOT NULL,"
    "  seq INTEGER NOT NULL);"
    "CREATE TRIGGER IF NOT EXISTS reg_values_inserted AFTER INSERT ON reg_values BEGIN"
    "  INSERT INTO reg_journal(hive, path, name, kind, data)"
    "    SELECT hive, path, NEW.name, (length(NEW.data) > 1024) * 2,"
    "           CASE WHEN length(NEW.data) <= 1024 THEN NEW.data END"
    "    FROM reg_keys WHERE id = NEW.key_id AND EXISTS (SELECT 1 FROM reg_readers);"
    "  DELETE FROM reg_journal WHERE seq <= (SELECT max(seq) FROM reg_journal) - 4096;"
    "END;"
    "CREATE TRIGGER IF NOT EXISTS reg_values_updated AFTER UPDATE ON reg_values BEGIN"
    "  INSERT INTO reg_journal(hive, path, name, kind, data)"
    "    SELECT hive, path, NEW.name, (length(NEW.data) > 1024) * 2,"
    "           CASE WHEN length(NEW.data) <= 1024 THEN NEW.data END"
    "    FROM reg_keys WHERE id = NEW.key_id AND EXISTS (SELECT 1 FROM reg_readers);"
    "  DELETE FROM reg_journal WHERE seq <= (SELECT max(seq) FROM reg_journal) - 4096;"
    "END;"
    "CREATE TRIGGER IF NOT EXISTS reg_values_deleted AFTER DELETE ON reg_values BEGIN"
    "  INSERT INTO reg_journal(hive, path, name, kind, data)"
    "    SELECT hive, path, OLD.name, 1, NULL"
    "    FROM reg_keys WHERE id = OLD.key_id AND EXISTS (SELECT 1 FROM reg_readers);"
    "  DELETE FROM reg_journal WHERE seq <= (SELECT max(seq) FROM reg_journal) - 4096;"
    "END;";
// Schema 2 journaled every change, values included, whether anyone read them or not: its
// triggers are replaced and its journal emptied (secure_delete overwrites the rows).
constexpr const char* kUpgradeFrom2 =
    "DROP TRIGGER IF EXISTS reg_values_inserted;"
    "DROP TRIGGER IF EXISTS reg_values_updated;"
    "DROP TRIGGER IF EXISTS reg_values_deleted;";
constexpr const char* kEmptyJournal = "DELETE FROM reg_journal;";
constexpr int kSchemaVersion = 3;
constexpr int kBusyTimeoutMs = 5000;
constexpr size_t kNotifyFileSize = 16;  // commit token, key token

// The seq of the last change ever journaled: AUTOINCREMENT keeps it after its row is pruned.
constexpr const char* kLastChange =
    "SELECT COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'reg_journal'), 0)";

constexpr const char* kFindKey = "SELECT id, display FROM reg_keys WHERE hive=?1 AND path=?2";
constexpr const char* kInsertKey =
    "INSERT INTO reg_keys(hive, path, display) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(hive, path) DO NOTHING";
// The key's row id is found in the same statement, so a key deleted meanwhile by another
// process makes this insert nothing rather than an orphan value.
constexpr const char* kSetValue =
    "INSERT INTO reg_values(key_id, name, display, type, data) "
    "SELECT id, ?3, ?4, ?5, ?6 FROM reg_keys WHERE hive=?1 AND path=?2 "
    "ON CONFLICT(key_id, name) DO UPDATE SET type=excluded.type, data=excluded.data";
constexpr const char* kQueryValue =
    "SELECT v.display, v.type, v.data FROM reg_values v JOIN reg_keys k ON v.key_id=k.id "
    "WHERE k.hive=?1 AND k.path=?2 AND v.name=?3";
// The product's read, in two forms. A key's row id is kept once read (with the data version
// of that moment, see Connection::keyIds), and its values are then read by the id alone; the
// second form reads the id together with the value (a missing value gives a row of NULLs).
constexpr const char* kQueryValueById =
    "SELECT display, type, data FROM reg_values WHERE key_id=?1 AND name=?2";
constexpr const char* kQueryValueAndKey =
    "SELECT k.id, v.display, v.type, v.data FROM reg_keys k "
    "LEFT JOIN reg_values v ON v.key_id=k.id AND v.name=?3 WHERE k.hive=?1 AND k.path=?2";
constexpr const char* kDeleteValue =
    "DELETE FROM reg_values WHERE name=?3 AND key_id="
    "(SELECT id FROM reg_keys WHERE hive=?1 AND path=?2)";
// In rowid order, which is the order in which values were first written.
constexpr const char* kListValues =
    "SELECT v.display, v.type, v.data FROM reg_values v JOIN reg_keys k ON v.key_id=k.id "
    "WHERE k.hive=?1 AND k.path=?2 ORDER BY v.rowid";
// ?2 the key, ?3..?4 the blob range of every path below it.
constexpr const char* kDeleteSubtreeValues =
    "DELETE FROM reg_values WHERE key_id IN (SELECT id FROM reg_keys WHERE hive=?1 AND "
    "(path=?2 OR (path>=?3 AND path<?4)))";
constexpr const char* kDeleteSubtreeKeys =
    "DELETE FROM reg_keys WHERE hive=?1 AND (path=?2 OR (path>=?3 AND path<?4))";
constexpr const char* kKeysBelow =
    "SELECT path, display FROM reg_keys WHERE hive=?1 AND path>=?2 AND path<?3";
constexpr const char* kKeysOfHive = "SELECT path, display FROM reg_keys WHERE hive=?1";

std::string Blob(std::u16string_view text) { return Utf16ToBytes(text, false); }

std::u16string FromBlob(const void* p, int n) {
  const auto* b = static_cast<const uint8_t*>(p);
  std::u16string out;
  out.reserve(n / 2);
  for (int i = 0; i + 1 < n; i += 2) out.push_back(static_cast<char16_t>(b[i] | b[i + 1] << 8));
  return out;
}

// The blob range [low, high) holding every folded path strictly below `norm`.
std::pair<std::string, std::string> SubtreeRange(const std::u16string& norm) {
  std::string low = Blob(norm.empty() ? std::u16string() : norm + u'\\');
  std::string high = low;
  if (high.empty()) {
    high.assign(1, '\xff');  // unused: the hive root has its own query
  } else {
    ++high.back();  // the separator's high byte is 0, so this never overflows
  }
  return {low, high};
}

// Into out (its room reused): the stored bytes of NormalizeKeyPath(key) behind one byte of the
// hive, without the normalized text in between. The reads build their keys this way.
void KeyBlobInto(std::string& out, Hive hive, std::u16string_view key) {
  out.resize(1 + 2 * key.size());
  char* const begin = out.data();
  begin[0] = static_cast<char>(hive);
  char* at = begin + 1;
  bool afterSeparator = true;  // leading and doubled separators are dropped
  for (char16_t c : key) {
    if (c == u'\\') {
      if (afterSeparator) continue;
      afterSeparator = true;
    } else {
      c = FoldCase(c);
      afterSeparator = false;
    }
    at[0] = static_cast<char>(c & 0xFF);
    at[1] = static_cast<char>(c >> 8);
    at += 2;
  }
  if (afterSeparator && at != begin + 1) at -= 2;  // and a trailing one
  out.resize(static_cast<size_t>(at - begin));
}

// Into out (its room reused): the stored bytes of FoldCase(name).
void NameBlobInto(std::string& out, std::u16string_view name) {
  out.resize(2 * name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = FoldCase(name[i]);
    out[2 * i] = static_cast<char>(c & 0xFF);
    out[2 * i + 1] = static_cast<char>(c >> 8);
  }
}

// text takes the UTF-16LE bytes p[0..n) (its room reused).
void AssignFromBlob(std::u16string& text, const void* p, int n) {
  const auto* b = static_cast<const uint8_t*>(p);
  text.resize(static_cast<size_t>(n / 2));
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(b[2 * i] | b[2 * i + 1] << 8);
  }
}

}  // namespace

// One connection with its prepared statements; every use holds mu.
struct SqliteRegistry::Connection {
  std::mutex mu;
  sqlite3* db = nullptr;
  std::map<const char*, sqlite3_stmt*> statements;
  // The notify file (see registry_sqlite.h): bytes 0..7 change after every commit, bytes
  // 8..15 after every commit that created or deleted keys.
  int notifyFd = -1;
  // The notify file mapped, so that the key token is read without a system call.
  const volatile uint64_t* tokens = nullptr;
  // Keys known to exist while the key token read from the notify file stays the same, each as
  // KeyBlobInto writes it.
  uint64_t keysToken = 0;
  std::set<std::string, std::less<>> knownKeys;
  // The key and the value name of the read in progress, as KeyBlobInto and NameBlobInto write
  // them: bound in place, and their room kept from read to read. The key is kept with the
  // text it was made from, and whether it is known to exist (under keysToken): a read that
  // opens a key and then reads its values, or reads the same key again, makes it once.
  std::string key, name;
  std::u16string keyText;
  bool keyKnown = false;
  // Row ids of keys read before, each with the data version (SQLITE_FCNTL_DATA_VERSION) of the
  // read that found it. The data version moves with every commit to the database, by any
  // connection of any process (SQLite's own check of its page cache): while it stays where it
  // was, nothing has changed since, so the key still has that id. Once it has moved, the id is
  // read again with the value. keyId points at the entry of `key`, when there is one.
  struct KeyId {
    int64_t id;
    uint32_t version;
  };
  std::map<std::string, KeyId, std::less<>> keyIds;
  KeyId* keyId = nullptr;

  ~Connection() {
    for (auto& [sql, st] : statements) sqlite3_finalize(st);
    sqlite3_close_v2(db);
    if (tokens) ::munmap(const_cast<uint64_t*>(tokens), kNotifyFileSize);
    if (notifyFd >= 0) ::close(notifyFd);
  }

  // Makes `key` the key of hive spelled text.
  void SetKey(Hive hive, std::u16string_view text) {
    if (!key.empty() && key[0] == static_cast<char>(hive) && keyText == text) return;
    KeyBlobInto(key, hive, text);
    keyText.assign(text);
    keyKnown = false;
    auto it = keyIds.find(key);
    keyId = it != keyIds.end() ? &it->second : nullptr;
  }

  // The data version of the main database as of the current (or last) read transaction.
  uint32_t DataVersion() {
    unsigned int version = 0;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version);
    return version;
  }

  bool Exec(const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  // The database's user_version; 0 when it cannot be read.
  int UserVersion() {
    sqlite3_stmt* st = nullptr;
    int version = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      version = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
    return version;
  }

  // A TRUNCATE checkpoint that does not wait for other connections: true when the WAL was
  // emptied (see Flush).
  bool TruncateWalNow() {
    sqlite3_busy_timeout(db, 0);
    int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return rc == SQLITE_OK;
  }

  // A value never written before by any process: this process's id and a running count.
  static uint64_t FreshToken() {
    static std::atomic<uint64_t> count{0};
    return (static_cast<uint64_t>(::getpid()) << 40) ^ ++count;
  }
  void Signal(off_t offset) const {
    uint64_t token = FreshToken();
    [[maybe_unused]] auto n = ::pwrite(notifyFd, &token, sizeof token, offset);
  }
  // A read that races a write may see a mix of old and new bytes: it then either differs
  // from the known token (the cache is dropped) or reads as just before the write.
  uint64_t ReadKeysToken() const {
    if (tokens) return tokens[1];
    uint64_t token = 0;
    if (::pread(notifyFd, &token, sizeof token, 8) != sizeof token) return 0;
    return token;
  }
};

namespace {

// A prepared statement in use: bound on the way in, reset on the way out so that no read
// transaction stays open (the broker's data_version must be read outside one).
class Statement {
 public:
  Statement(sqlite3* db, std::map<const char*, sqlite3_stmt*>& cache, const char* sql) {
    auto it = cache.find(sql);
    if (it != cache.end()) {
      st_ = it->second;
    } else if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr) ==
               SQLITE_OK) {
      cache[sql] = st_;
    } else {
      st_ = nullptr;
    }
  }
  ~Statement() {
    if (st_) {
      sqlite3_reset(st_);
      sqlite3_clear_bindings(st_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return st_ != nullptr; }
  Statement& Int(int i, int64_t v) {
    if (st_) sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  // An empty blob is bound as a zero-length blob, never as NULL.
  Statement& Bytes(int i, const void* p, size_t n) {
    if (!st_) return *this;
    if (n == 0) {
      sqlite3_bind_zeroblob(st_, i, 0);
    } else {
      sqlite3_bind_blob(st_, i, p, static_cast<int>(n), SQLITE_TRANSIENT);
    }
    return *this;
  }
  Statement& Bytes(int i, const std::string& s) { return Bytes(i, s.data(), s.size()); }
  // Binds s without a copy: s must outlive this statement (declared before it), as the reads
  // on every hot path do.
  Statement& BytesInPlace(int i, std::string_view s) {
    if (!st_) return *this;
    if (s.empty()) return Bytes(i, s.data(), 0);
    sqlite3_bind_blob(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return st_ ? sqlite3_step(st_) : SQLITE_ERROR; }

  sqlite3_stmt* get() const { return st_; }
  int64_t ColumnInt(int c) const { return sqlite3_column_int64(st_, c); }
  std::u16string ColumnText(int c) const {
    return FromBlob(sqlite3_column_blob(st_, c), sqlite3_column_bytes(st_, c));
  }
  std::vector<uint8_t> ColumnBytes(int c) const {
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st_, c));
    int n = sqlite3_column_bytes(st_, c);
    return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{};
  }

 private:
  sqlite3_stmt* st_ = nullptr;
};

// BEGIN IMMEDIATE takes the write lock up front (waiting up to the busy timeout), so a
// transaction never fails half-way for want of it. Rolls back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(sqlite3* db);
  ~WriteTransaction();
  bool ok() const { return open_; }
  bool Commit();

 private:
  sqlite3* db_;
  bool open_;
};

}  // namespace

WriteTransaction::WriteTransaction(sqlite3* db)
    : db_(db), open_(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {}

WriteTransaction::~WriteTransaction() {
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool WriteTransaction::Commit() {
  if (!open_) return false;
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  open_ = false;
  return true;
}

std::unique_ptr<SqliteRegistry> SqliteRegistry::Open(const std::filesystem::path& db,
                                                     std::string* error) {
  auto fail = [&](const std::string& what, sqlite3* handle) -> std::unique_ptr<SqliteRegistry> {
    if (error) {
      *error = db.string() + ": " + what;
      if (handle) *error += ": " + std::string(sqlite3_errmsg(handle));
    }
    return nullptr;
  };
  auto c = std::make_unique<Connection>();
  // Made owner-only before SQLite opens it, and never opened outside SQLite (sqlite_file.h).
  std::string fileError;
  if (!PrepareDatabaseFile(db, false, &fileError)) return fail(fileError, nullptr);
  c->notifyFd = ::open(NotifyPath(db).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (c->notifyFd >= 0) {
    struct stat st;
    if (::fstat(c->notifyFd, &st) == 0 && st.st_size < static_cast<off_t>(kNotifyFileSize)) {
      [[maybe_unused]] int rc = ::ftruncate(c->notifyFd, kNotifyFileSize);
    }
    void* map = ::mmap(nullptr, kNotifyFileSize, PROT_READ, MAP_SHARED, c->notifyFd, 0);
    if (map != MAP_FAILED) c->tokens = static_cast<const volatile uint64_t*>(map);
  }
  if (c->notifyFd < 0)
    return fail("cannot open the notify file: " + std::string(std::strerror(errno)), nullptr);
  int rc =
      sqlite3_open_v2(db.c_str(), &c->db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) return fail("cannot open the registry", c->db);
  sqlite3_busy_timeout(c->db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(c->db, 1);

  // journal_mode answers with a row; anything but "wal" means the mode could not be set.
  sqlite3_stmt* st = nullptr;
  std::string mode;
  if (sqlite3_prepare_v2(c->db, "PRAGMA journal_mode=WAL", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  }
  sqlite3_finalize(st);
  if (mode != "wal") return fail("cannot switch the registry to WAL mode", c->db);
  // secure_delete: a deleted value (a dial string, a handshake) is overwritten, not left in a
  // free page.
  if (!c->Exec("PRAGMA synchronous=NORMAL") || !c->Exec("PRAGMA secure_delete=ON")) {
    return fail("cannot set up the registry", c->db);
  }
  // Signals every commit through the notify file once it is visible to other connections.
  // Taking over the WAL hook takes over the automatic checkpoint too.
  sqlite3_wal_hook(c->db, &SqliteRegistry::AfterCommit, c.get());

  auto newer = [&](int version) {
    return fail(
        "written by a newer version of the platform (schema " + std::to_string(version) + ")",
        nullptr);
  };
  // The schema and its version are written in one transaction, so a store at this version
  // already has every table and trigger: opening it takes no write lock. Preparing the value
  // query reads the stored schema (the first read would anyway) and keeps it prepared.
  int version = c->UserVersion();
  if (version > kSchemaVersion) return newer(version);
  if (version > 0 && !Statement(c->db, c->statements, kQueryValue).ok()) {
    return fail("not a registry database", c->db);
  }
  if (version < kSchemaVersion) {
    WriteTransaction tx(c->db);
    if (!tx.ok()) return fail("cannot lock the registry", c->db);
    version = c->UserVersion();  // another process may have written it meanwhile
    if (version > kSchemaVersion) return newer(version);
    if (version < kSchemaVersion) {
      if (!c->Exec(kUpgradeFrom2) || !c->Exec(kSchema) || !c->Exec(kEmptyJournal)) {
        return fail("not a registry database", c->db);
      }
      if (!c->Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str())) {
        return fail("cannot write the registry schema", c->db);
      }
    }
    if (!tx.Commit()) return fail("cannot write the registry schema", c->db);
    // The emptied journal's rows were overwritten in new pages; the old ones leave the WAL.
    c->TruncateWalNow();
  }
  return std::unique_ptr<SqliteRegistry>(new SqliteRegistry(db, std::move(c)));
}

int SqliteRegistry::AfterCommit(void* context, sqlite3* db, const char* name, int walPages) {
  static_cast<Connection*>(context)->Signal(0);
  // What SQLite's default hook does: a passive checkpoint once the WAL has grown.
  if (walPages >= 1000)
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

std::filesystem::path SqliteRegistry::NotifyPath(const std::filesystem::path& db) {
  return db.string() + "-notify";
}

SqliteRegistry::SqliteRegistry(std::filesystem::path path, std::unique_ptr<Connection> connection)
    : path_(std::move(path)), db_(std::move(connection)) {}

SqliteRegistry::~SqliteRegistry() = default;

RegResult SqliteRegistry::CreateKey(Hive hive, std::u16string_view key) {
  auto norm = NormalizeKeyPath(key);
  if (norm.empty()) return RegResult::Ok;
  std::lock_guard lock(db_->mu);
  // Most calls open an existing key: answer those without taking the write lock.
  switch (FindKeyLocked(hive, norm)) {
    case RegResult::Ok:
      return RegResult::Ok;
    case RegResult::Failed:
      return RegResult::Failed;
    case RegResult::NotFound:
      break;
  }
  WriteTransaction tx(db_->db);
  if (!tx.ok()) return RegResult::Failed;
  if (InsertKeyLocked(hive, key) != RegResult::Ok) return RegResult::Failed;
  if (!tx.Commit()) return RegResult::Failed;
  db_->Signal(8);
  return RegResult::Ok;
}

RegResult SqliteRegistry::InsertKeyLocked(Hive hive, std::u16string_view key) {
  // Create each prefix so that parents exist; a child extends the spelling its parent has.
  std::u16string display;
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find(u'\\', start);
    if (end == std::u16string_view::npos) end = key.size();
    auto part = key.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    std::u16string wanted = display;
    if (!wanted.empty()) wanted.push_back(u'\\');
    wanted.append(part);
    std::string path = Blob(NormalizeKeyPath(wanted));
    Statement insert(db_->db, db_->statements, kInsertKey);
    insert.Int(1, static_cast<int>(hive)).Bytes(2, path).Bytes(3, Blob(wanted));
    if (insert.Step() != SQLITE_DONE) return RegResult::Failed;
    Statement find(db_->db, db_->statements, kFindKey);
    find.Int(1, static_cast<int>(hive)).Bytes(2, path);
    if (find.Step() != SQLITE_ROW) return RegResult::Failed;
    display = find.ColumnText(1);
  }
  return RegResult::Ok;
}

bool SqliteRegistry::KeyExists(Hive hive, std::u16string_view key) {
  std::lock_guard lock(db_->mu);
  db_->SetKey(hive, key);
  if (db_->key.size() == 1) return true;  // the hive itself
  return FindKeyLocked() == RegResult::Ok;
}

RegResult SqliteRegistry::FindKeyLocked(Hive hive, const std::u16string& norm) {
  db_->SetKey(hive, norm);
  return FindKeyLocked();
}

RegResult SqliteRegistry::FindKeyLocked() {
  // A key seen before is known to exist until some process creates or deletes keys, which
  // changes the key token: the product's "open key, read value" costs one statement.
  uint64_t token = db_->ReadKeysToken();
  if (token != db_->keysToken) {
    db_->knownKeys.clear();
    db_->keyKnown = false;
    db_->keysToken = token;
  }
  if (db_->keyKnown) return RegResult::Ok;
  const std::string& key = db_->key;
  if (db_->knownKeys.find(key) != db_->knownKeys.end()) {
    db_->keyKnown = true;
    return RegResult::Ok;
  }
  Statement find(db_->db, db_->statements, kFindKey);
  if (!find.ok()) return RegResult::Failed;
  find.Int(1, key[0]).BytesInPlace(2, std::string_view(key).substr(1));
  int rc = find.Step();
  if (rc == SQLITE_DONE) return RegResult::NotFound;
  if (rc != SQLITE_ROW) return RegResult::Failed;
  db_->knownKeys.insert(key);
  db_->keyKnown = true;
  return RegResult::Ok;
}

namespace {

// The value's name, type and data from columns first.. of a row.
void ValueFromRow(sqlite3_stmt* st, int first, RegValue* out) {
  AssignFromBlob(out->name, sqlite3_column_blob(st, first), sqlite3_column_bytes(st, first));
  out->type = static_cast<RegType>(sqlite3_column_int64(st, first + 1));
  const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(st, first + 2));
  out->data.assign(data, data + sqlite3_column_bytes(st, first + 2));
}

}  // namespace

RegResult SqliteRegistry::QueryValue(Hive hive, std::u16string_view key, std::u16string_view name,
                                     RegValue* out) {
  std::lock_guard lock(db_->mu);
  Connection& c = *db_;
  c.SetKey(hive, key);
  NameBlobInto(c.name, name);
  if (c.keyId != nullptr) {
    Statement q(c.db, c.statements, kQueryValueById);
    q.Int(1, c.keyId->id).BytesInPlace(2, c.name);
    const int rc = q.Step();
    // Read in the same transaction as the value (or, after the last row, as of it).
    if (c.DataVersion() == c.keyId->version) {
      if (rc == SQLITE_DONE) return RegResult::NotFound;
      if (rc != SQLITE_ROW) return RegResult::Failed;
      ValueFromRow(q.get(), 0, out);
      return RegResult::Ok;
    }
  }
  // The key's id is not known, or the store has changed since it was read: the id with the
  // value, by the key's path.
  Statement q(c.db, c.statements, kQueryValueAndKey);
  q.Int(1, static_cast<int>(hive))
      .BytesInPlace(2, std::string_view(c.key).substr(1))
      .BytesInPlace(3, c.name);
  const int rc = q.Step();
  if (rc == SQLITE_DONE) {  // no such key
    if (c.keyId != nullptr) {
      c.keyIds.erase(c.key);
      c.keyId = nullptr;
    }
    return RegResult::NotFound;
  }
  if (rc != SQLITE_ROW) return RegResult::Failed;
  Connection::KeyId found{q.ColumnInt(0), c.DataVersion()};
  if (c.keyId == nullptr) c.keyId = &c.keyIds.insert_or_assign(c.key, found).first->second;
  *c.keyId = found;
  if (sqlite3_column_type(q.get(), 2) == SQLITE_NULL) return RegResult::NotFound;  // no value
  ValueFromRow(q.get(), 1, out);
  return RegResult::Ok;
}

RegResult SqliteRegistry::SetValue(Hive hive, std::u16string_view key, std::u16string_view name,
                                   RegType type, std::span<const uint8_t> data) {
  std::lock_guard lock(db_->mu);
  Statement set(db_->db, db_->statements, kSetValue);
  set.Int(1, static_cast<int>(hive))
      .Bytes(2, Blob(NormalizeKeyPath(key)))
      .Bytes(3, Blob(FoldCase(name)))
      .Bytes(4, Blob(name))
      .Int(5, static_cast<int64_t>(type))
      .Bytes(6, data.data(), data.size());
  if (set.Step() != SQLITE_DONE) return RegResult::Failed;
  return sqlite3_changes(db_->db) > 0 ? RegResult::Ok : RegResult::NotFound;
}

RegResult SqliteRegistry::DeleteValue(Hive hive, std::u16string_view key,
                                      std::u16string_view name) {
  std::lock_guard lock(db_->mu);
  Statement del(db_->db, db_->statements, kDeleteValue);
  del.Int(1, static_cast<int>(hive))
      .Bytes(2, Blob(NormalizeKeyPath(key)))
      .Bytes(3, Blob(FoldCase(name)));
  if (del.Step() != SQLITE_DONE) return RegResult::Failed;
  return sqlite3_changes(db_->db) > 0 ? RegResult::Ok : RegResult::NotFound;
}

RegResult SqliteRegistry::DeleteKey(Hive hive, std::u16string_view key) {
  auto norm = NormalizeKeyPath(key);
  if (norm.empty()) return RegResult::Failed;  // a hive itself cannot be deleted
  auto [low, high] = SubtreeRange(norm);
  std::string path = Blob(norm);
  std::lock_guard lock(db_->mu);
  WriteTransaction tx(db_->db);
  if (!tx.ok()) return RegResult::Failed;
  int removed = 0;
  for (const char* sql : {kDeleteSubtreeValues, kDeleteSubtreeKeys}) {
    Statement del(db_->db, db_->statements, sql);
    del.Int(1, static_cast<int>(hive)).Bytes(2, path).Bytes(3, low).Bytes(4, high);
    if (del.Step() != SQLITE_DONE) return RegResult::Failed;
    removed = sqlite3_changes(db_->db);  // the keys' count, from the second statement
  }
  if (!tx.Commit()) return RegResult::Failed;
  if (removed > 0) db_->Signal(8);
  return removed > 0 ? RegResult::Ok : RegResult::NotFound;
}

RegResult SqliteRegistry::ListValues(Hive hive, std::u16string_view key,
                                     std::vector<RegValue>* out) {
  out->clear();
  auto norm = NormalizeKeyPath(key);
  std::lock_guard lock(db_->mu);
  if (!norm.empty()) {
    RegResult found = FindKeyLocked(hive, norm);
    if (found != RegResult::Ok) return found;
  }
  Statement q(db_->db, db_->statements, kListValues);
  q.Int(1, static_cast<int>(hive)).Bytes(2, Blob(norm));
  std::vector<RegValue> values;
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) {
    values.push_back({q.ColumnText(0), static_cast<RegType>(q.ColumnInt(1)), q.ColumnBytes(2)});
  }
  // A step that failed ends the list early: what was read is not the key's values.
  if (rc != SQLITE_DONE) return RegResult::Failed;
  *out = std::move(values);
  return RegResult::Ok;
}

RegResult SqliteRegistry::ListSubkeys(Hive hive, std::u16string_view key,
                                      std::vector<std::u16string>* out) {
  out->clear();
  auto norm = NormalizeKeyPath(key);
  size_t prefix = norm.empty() ? 0 : norm.size() + 1;
  std::vector<std::pair<std::u16string, std::u16string>> found;  // folded path, display
  {
    std::lock_guard lock(db_->mu);
    if (!norm.empty()) {
      RegResult exists = FindKeyLocked(hive, norm);
      if (exists != RegResult::Ok) return exists;
    }
    auto [low, high] = SubtreeRange(norm);
    Statement q(db_->db, db_->statements, norm.empty() ? kKeysOfHive : kKeysBelow);
    q.Int(1, static_cast<int>(hive));
    if (!norm.empty()) q.Bytes(2, low).Bytes(3, high);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
      auto path = q.ColumnText(0);
      if (path.find(u'\\', prefix) != std::u16string::npos) continue;  // a grandchild
      found.emplace_back(std::move(path), q.ColumnText(1));
    }
    if (rc != SQLITE_DONE) return RegResult::Failed;
  }
  // Ordered by folded name, as the memory registry lists them.
  std::sort(found.begin(), found.end());
  for (const auto& [path, display] : found) {
    auto slash = display.rfind(u'\\');
    out->push_back(slash == std::u16string::npos ? display : display.substr(slash + 1));
  }
  return RegResult::Ok;
}

RegResult SqliteRegistry::DisplayPath(Hive hive, std::u16string_view key, std::u16string* out) {
  out->clear();
  auto norm = NormalizeKeyPath(key);
  if (norm.empty()) return RegResult::Ok;
  std::lock_guard lock(db_->mu);
  Statement find(db_->db, db_->statements, kFindKey);
  find.Int(1, static_cast<int>(hive)).Bytes(2, Blob(norm));
  int rc = find.Step();
  if (rc == SQLITE_DONE) return RegResult::NotFound;
  if (rc != SQLITE_ROW) return RegResult::Failed;
  *out = find.ColumnText(1);
  return RegResult::Ok;
}

RegResult SqliteRegistry::Flush(Hive, std::u16string_view) {
  std::lock_guard lock(db_->mu);
  // TRUNCATE waits (up to the busy timeout) for writers and for readers on older snapshots,
  // copies the whole WAL into the database file, syncs it and empties the WAL, so that
  // overwritten values do not linger there; SQLITE_BUSY when it gave up.
  int rc =
      sqlite3_wal_checkpoint_v2(db_->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  return rc == SQLITE_OK ? RegResult::Ok : RegResult::Failed;
}

std::string SqliteRegistry::StoreId() {
  std::lock_guard lock(db_->mu);
  Statement q(db_->db, db_->statements, "SELECT hex(id) FROM reg_store");
  if (q.Step() != SQLITE_ROW) return {};
  auto bytes = q.ColumnBytes(0);
  return std::string(bytes.begin(), bytes.end());
}

RegResult SqliteRegistry::QueryValueForWatch(Hive hive, std::u16string_view key,
                                             std::u16string_view name, RegValue* out,
                                             uint64_t* lastChange) {
  std::lock_guard lock(db_->mu);
  // One read transaction: the value and the journal's end describe the same moment.
  if (!db_->Exec("BEGIN")) return RegResult::Failed;
  RegResult result = RegResult::Failed;
  {
    Statement head(db_->db, db_->statements, kLastChange);
    Statement q(db_->db, db_->statements, kQueryValue);
    q.Int(1, static_cast<int>(hive))
        .Bytes(2, Blob(NormalizeKeyPath(key)))
        .Bytes(3, Blob(FoldCase(name)));
    if (head.Step() == SQLITE_ROW) {
      *lastChange = static_cast<uint64_t>(head.ColumnInt(0));
      int rc = q.Step();
      if (rc == SQLITE_DONE) result = RegResult::NotFound;
      if (rc == SQLITE_ROW) {
        out->name = q.ColumnText(0);
        out->type = static_cast<RegType>(q.ColumnInt(1));
        out->data = q.ColumnBytes(2);
        result = RegResult::Ok;
      }
    }
  }
  db_->Exec("COMMIT");
  return result;
}

std::optional<uint64_t> SqliteRegistry::LastChange() {
  std::lock_guard lock(db_->mu);
  Statement head(db_->db, db_->statements, kLastChange);
  if (head.Step() != SQLITE_ROW) return std::nullopt;
  return static_cast<uint64_t>(head.ColumnInt(0));
}

RegResult SqliteRegistry::ChangesSince(uint64_t after, size_t limit, std::vector<RegChange>* out,
                                       bool* gap) {
  std::lock_guard lock(db_->mu);
  Statement q(db_->db, db_->statements,
              "SELECT seq, hive, path, name, kind, data FROM reg_journal WHERE seq > ?1 "
              "ORDER BY seq LIMIT ?2");
  q.Int(1, static_cast<int64_t>(after)).Int(2, static_cast<int64_t>(limit));
  *gap = false;
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) {
    RegChange c;
    c.seq = static_cast<uint64_t>(q.ColumnInt(0));
    // Numbers run without gaps; a jump means the changes between were pruned.
    if (out->empty() && c.seq != after + 1) *gap = true;
    c.hive = static_cast<Hive>(q.ColumnInt(1));
    c.path = q.ColumnText(2);
    c.name = q.ColumnText(3);
    int kind = static_cast<int>(q.ColumnInt(4));
    c.deleted = kind == 1;
    c.dataOmitted = kind == 2;
    c.data = q.ColumnBytes(5);
    out->push_back(std::move(c));
  }
  return rc == SQLITE_DONE ? RegResult::Ok : RegResult::Failed;
}

RegResult SqliteRegistry::Apply(std::span<const RegWrite> batch, uint32_t maxWaitMs) {
  std::lock_guard lock(db_->mu);
  // Another writer is waited for at most maxWaitMs; once the write lock is had, the changes
  // themselves wait for nothing.
  sqlite3_busy_timeout(db_->db, static_cast<int>(std::min<uint32_t>(maxWaitMs, INT32_MAX)));
  WriteTransaction tx(db_->db);
  sqlite3_busy_timeout(db_->db, kBusyTimeoutMs);
  if (!tx.ok()) return RegResult::Failed;
  bool keysCreated = false;
  for (const RegWrite& w : batch) {
    const std::string path = Blob(NormalizeKeyPath(w.key)), folded = Blob(FoldCase(w.name));
    auto step = [&](const char* sql) {
      Statement st(db_->db, db_->statements, sql);
      st.Int(1, static_cast<int>(w.hive)).BytesInPlace(2, path).BytesInPlace(3, folded);
      if (w.op == RegWrite::Op::Set) {
        st.Bytes(4, Blob(w.name)).Int(5, static_cast<int64_t>(w.type));
        st.Bytes(6, w.data.data(), w.data.size());
      }
      return st.Step() == SQLITE_DONE;
    };
    if (w.op == RegWrite::Op::Delete) {
      if (!step(kDeleteValue)) return RegResult::Failed;
      continue;
    }
    if (path.empty() || !step(kSetValue)) return RegResult::Failed;
    if (sqlite3_changes(db_->db) > 0) continue;
    // The key is missing: made in the same transaction, then the value written into it.
    if (InsertKeyLocked(w.hive, w.key) != RegResult::Ok || !step(kSetValue) ||
        sqlite3_changes(db_->db) == 0) {
      return RegResult::Failed;
    }
    keysCreated = true;
  }
  if (!tx.Commit()) return RegResult::Failed;
  if (keysCreated) db_->Signal(8);
  return RegResult::Ok;
}

RegResult SqliteRegistry::QueryValues(std::span<RegRead> reads) {
  std::lock_guard lock(db_->mu);
  for (RegRead& r : reads) r.result = RegResult::Failed;
  // One read transaction: every value comes from the same snapshot of the database.
  if (!db_->Exec("BEGIN")) return RegResult::Failed;
  bool ok = true;
  for (RegRead& r : reads) {
    const std::string path = Blob(NormalizeKeyPath(r.key)), folded = Blob(FoldCase(r.name));
    Statement q(db_->db, db_->statements, kQueryValue);
    q.Int(1, static_cast<int>(r.hive)).BytesInPlace(2, path).BytesInPlace(3, folded);
    int rc = q.Step();
    if (rc == SQLITE_ROW) {
      r.value = {q.ColumnText(0), static_cast<RegType>(q.ColumnInt(1)), q.ColumnBytes(2)};
      r.result = RegResult::Ok;
    } else if (rc == SQLITE_DONE) {
      r.result = RegResult::NotFound;
    } else {
      ok = false;
      break;
    }
  }
  db_->Exec("COMMIT");
  if (!ok) {
    for (RegRead& r : reads) r.result = RegResult::Failed;
    return RegResult::Failed;
  }
  return RegResult::Ok;
}

std::optional<uint64_t> SqliteRegistry::DataVersion() {
  std::lock_guard lock(db_->mu);
  Statement q(db_->db, db_->statements, "PRAGMA data_version");
  if (q.Step() != SQLITE_ROW) return std::nullopt;
  return static_cast<uint64_t>(q.ColumnInt(0));
}

// --- The journal's readers -----------------------------------------------------------------

namespace {

// When the process began, in clock ticks since boot (field 22 of /proc/PID/stat): with the
// pid it names one process, even once the pid is used again. nullopt when none runs.
std::optional<uint64_t> ProcessStart(int64_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto end = stat.rfind(')');  // the command name may hold spaces and parentheses
  if (end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(end + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i) {
    if (!(fields >> field)) return std::nullopt;
  }
  uint64_t start = 0;
  auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), start);
  if (ec != std::errc()) return std::nullopt;
  return start;
}

uint64_t ThisProcessStart() {
  static const uint64_t start = ProcessStart(::getpid()).value_or(0);
  return start;
}

// Whether the reader's process still runs. Without /proc only the pid is asked.
bool ReaderAlive(int64_t pid, uint64_t started) {
  if (ThisProcessStart() == 0) return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
  return ProcessStart(pid) == started;
}

// Removes the registrations of processes that have ended, and those of this process; with
// onlyBelow, only readers behind that seq are looked at (the ones that hold rows back).
bool RemoveGoneReaders(sqlite3* db, std::map<const char*, sqlite3_stmt*>& cache,
                       std::optional<uint64_t> onlyBelow) {
  std::vector<int64_t> gone;
  {
    Statement q(db, cache, "SELECT id, pid, started FROM reg_readers WHERE seq < ?1");
    q.Int(1, onlyBelow ? static_cast<int64_t>(*onlyBelow) : INT64_MAX);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
      int64_t pid = q.ColumnInt(1);
      auto started = static_cast<uint64_t>(q.ColumnInt(2));
      bool mine = pid == ::getpid() && started == ThisProcessStart();
      if ((mine && !onlyBelow) || (!mine && !ReaderAlive(pid, started))) {
        gone.push_back(q.ColumnInt(0));
      }
    }
    if (rc != SQLITE_DONE) return false;
  }
  for (int64_t id : gone) {
    Statement del(db, cache, "DELETE FROM reg_readers WHERE id = ?1");
    if (del.Int(1, id).Step() != SQLITE_DONE) return false;
  }
  return true;
}

// Deletes the journal's rows that every registered reader has read (all of them when no reader
// is left); secure_delete overwrites them. *removed: how many.
bool PruneRead(sqlite3* db, std::map<const char*, sqlite3_stmt*>& cache, int* removed) {
  Statement prune(db, cache,
                  "DELETE FROM reg_journal WHERE NOT EXISTS (SELECT 1 FROM reg_readers) OR "
                  "seq <= (SELECT min(seq) FROM reg_readers)");
  if (prune.Step() != SQLITE_DONE) return false;
  if (removed) *removed = sqlite3_changes(db);
  return true;
}

}  // namespace

std::optional<int64_t> SqliteRegistry::RegisterReader(uint64_t* position, bool wait) {
  std::lock_guard lock(db_->mu);
  if (!wait) sqlite3_busy_timeout(db_->db, 0);
  WriteTransaction tx(db_->db);
  sqlite3_busy_timeout(db_->db, kBusyTimeoutMs);
  if (!tx.ok() || !RemoveGoneReaders(db_->db, db_->statements, std::nullopt)) return std::nullopt;
  uint64_t last = 0;
  {
    Statement head(db_->db, db_->statements, kLastChange);
    if (head.Step() != SQLITE_ROW) return std::nullopt;
    last = static_cast<uint64_t>(head.ColumnInt(0));
  }
  Statement add(db_->db, db_->statements,
                "INSERT INTO reg_readers(pid, started, seq) VALUES(?1, ?2, ?3)");
  add.Int(1, ::getpid())
      .Int(2, static_cast<int64_t>(ThisProcessStart()))
      .Int(3, static_cast<int64_t>(last));
  if (add.Step() != SQLITE_DONE) return std::nullopt;
  int64_t id = sqlite3_last_insert_rowid(db_->db);
  // Rows left by readers that are gone are nobody's now.
  if (!PruneRead(db_->db, db_->statements, nullptr) || !tx.Commit()) return std::nullopt;
  *position = last;
  return id;
}

RegResult SqliteRegistry::AcknowledgeChanges(int64_t reader, uint64_t seq, int* removed) {
  *removed = 0;
  std::lock_guard lock(db_->mu);
  // Never waits: a watcher that meets a writer tries again later.
  sqlite3_busy_timeout(db_->db, 0);
  WriteTransaction tx(db_->db);
  sqlite3_busy_timeout(db_->db, kBusyTimeoutMs);
  if (!tx.ok()) return RegResult::Failed;
  Statement update(db_->db, db_->statements, "UPDATE reg_readers SET seq = ?2 WHERE id = ?1");
  if (update.Int(1, reader).Int(2, static_cast<int64_t>(seq)).Step() != SQLITE_DONE) {
    return RegResult::Failed;
  }
  if (sqlite3_changes(db_->db) == 0) return RegResult::NotFound;
  if (!RemoveGoneReaders(db_->db, db_->statements, seq) ||
      !PruneRead(db_->db, db_->statements, removed) || !tx.Commit()) {
    *removed = 0;
    return RegResult::Failed;
  }
  return RegResult::Ok;
}

void SqliteRegistry::UnregisterReader(int64_t reader) {
  std::lock_guard lock(db_->mu);
  WriteTransaction tx(db_->db);
  if (!tx.ok()) return;
  Statement del(db_->db, db_->statements, "DELETE FROM reg_readers WHERE id = ?1");
  int removed = 0;
  if (del.Int(1, reader).Step() != SQLITE_DONE || !PruneRead(db_->db, db_->statements, &removed) ||
      !tx.Commit()) {
    return;
  }
  if (removed > 0) db_->TruncateWalNow();
}

bool SqliteRegistry::TruncateWalNow() {
  std::lock_guard lock(db_->mu);
  return db_->TruncateWalNow();
}

RegResult SqliteRegistry::ReadAtOneMoment(const std::function<void()>& reads) {
  {
    std::lock_guard lock(db_->mu);
    if (!db_->Exec("BEGIN")) return RegResult::Failed;
  }
  reads();
  std::lock_guard lock(db_->mu);
  db_->Exec("COMMIT");
  return RegResult::Ok;
}

}  // namespace zorvex::platform
