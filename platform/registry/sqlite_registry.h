// The registry of a device, kept in the device's registry.db and shared by every process of
// the device. Keeps exactly the rules of MemoryRegistry (registry_memory.h).
//
// The database runs in WAL mode with synchronous=NORMAL: a committed write is visible to every
// other connection at once and survives a crash of the writing process; Flush makes it survive
// a power loss too. Every operation is one transaction, so a failed write (Failed) changes
// nothing. Each object owns one connection guarded by a mutex: safe for concurrent use by
// threads, and any number of objects (in any number of processes) may open the same file.
//
// While a reader (a state broker's watcher) is registered, every change of a value is also
// recorded in a change journal in the same transaction, and every commit is signalled, once it
// is visible to other connections, by a write to the notify file "<db>-notify" beside the
// database: the state broker sleeps on that file and reads the journal from where it stopped.
// A journaled change stays until every live reader has read it (at most the newest 4096 stay),
// so a value the device removed does not live on in the journal. The database, its -wal, -shm
// and notify files are owner-only, made so before SQLite opens them and never opened outside
// SQLite (sqlite_file.h); deleted data is overwritten (secure_delete).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/registry/registry.h"

struct sqlite3;

namespace zorvex::platform {

class SqliteRegistry : public Registry {
 public:
  // Opens the database, creating the file and its tables when missing. nullptr with a message
  // in *error when the file cannot be opened or is not a registry of ours.
  static std::unique_ptr<SqliteRegistry> Open(const std::filesystem::path& db, std::string* error);
  ~SqliteRegistry() override;

  RegResult CreateKey(Hive hive, std::u16string_view key) override;
  bool KeyExists(Hive hive, std::u16string_view key) override;
  RegResult QueryValue(Hive hive, std::u16string_view key, std::u16string_view name,
                       RegValue* out) override;
  RegResult SetValue(Hive hive, std::u16string_view key, std::u16string_view name, RegType type,
                     std::span<const uint8_t> data) override;
  RegResult DeleteValue(Hive hive, std::u16string_view key, std::u16string_view name) override;
  RegResult DeleteKey(Hive hive, std::u16string_view key) override;
  RegResult ListValues(Hive hive, std::u16string_view key, std::vector<RegValue>* out) override;
  RegResult ListSubkeys(Hive hive, std::u16string_view key,
                        std::vector<std::u16string>* out) override;
  RegResult DisplayPath(Hive hive, std::u16string_view key, std::u16string* out) override;
  // A full checkpoint: the database file holds every commit and is synced to storage, and the
  // WAL is emptied (truncated to nothing).
  RegResult Flush(Hive hive, std::u16string_view key) override;
  // One write transaction; only taking the write lock waits (at most maxWaitMs).
  RegResult Apply(std::span<const RegWrite> batch, uint32_t maxWaitMs) override;
  // One read transaction: a snapshot, never waiting for a writer (WAL).
  RegResult QueryValues(std::span<RegRead> reads) override;

  // The value (as QueryValue) and the seq of the last journaled change, read at one moment.
  RegResult QueryValueForWatch(Hive hive, std::u16string_view key, std::u16string_view name,
                               RegValue* out, uint64_t* lastChange);
  // The seq of the last journaled change (0 when none); nullopt when it cannot be read.
  std::optional<uint64_t> LastChange();
  // Appends to *out the journaled changes after seq `after`, oldest first, at most `limit`.
  // *gap is set when changes after `after` were pruned before they could be read.
  RegResult ChangesSince(uint64_t after, size_t limit, std::vector<RegChange>* out, bool* gap);
  // The journal's readers (state_broker_sqlite.h). Registers this process as a reader that
  // has read every change so far (*position, the last change's seq); earlier registrations
  // of this process and those of processes that have ended are removed. With wait, waits for
  // the write lock up to the busy timeout; nullopt when it could not be taken or the database
  // failed.
  std::optional<int64_t> RegisterReader(uint64_t* position, bool wait);
  // The reader has read every change up to seq: the rows every live reader has read are
  // deleted (*removed of them). Never waits for a lock: Failed when another writer holds it.
  // NotFound when the reader is no longer registered.
  RegResult AcknowledgeChanges(int64_t reader, uint64_t seq, int* removed);
  // Ends a registration; the rows nobody needs any more go with it.
  void UnregisterReader(int64_t reader);
  // Flush's checkpoint without waiting for other connections: true when the WAL was emptied,
  // so that the overwritten pages of deleted rows are nowhere in the files any more.
  bool TruncateWalNow();
  // Runs reads (calls of this object) in one read transaction: they all see one moment.
  // REQUIRES: no other thread uses this object meanwhile.
  RegResult ReadAtOneMoment(const std::function<void()>& reads);

  // A random name given to the database when it was made (hex); empty when unreadable.
  std::string StoreId();
  // The file whose writes signal the commits of db.
  static std::filesystem::path NotifyPath(const std::filesystem::path& db);

  // A number that changes whenever another connection (of this or another process) has
  // committed since the previous call; the state broker's cheap "anything new?" test.
  // nullopt when the database cannot be read.
  std::optional<uint64_t> DataVersion();

  const std::filesystem::path& path() const { return path_; }

 private:
  struct Connection;
  SqliteRegistry(std::filesystem::path path, std::unique_ptr<Connection> connection);
  static int AfterCommit(void* context, sqlite3* db, const char* name, int walPages);
  RegResult FindKeyLocked(Hive hive, const std::u16string& norm);  // requires db_->mu
  // Looks up the key the connection's key scratch holds; requires db_->mu.
  RegResult FindKeyLocked();
  // Inserts the key and its missing parents; requires db_->mu and an open write transaction.
  RegResult InsertKeyLocked(Hive hive, std::u16string_view key);

  std::filesystem::path path_;
  std::unique_ptr<Connection> db_;
};

}  // namespace zorvex::platform
