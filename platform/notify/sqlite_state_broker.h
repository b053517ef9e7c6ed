// State notifications for a device: sees the writes of every process to its registry.db.
//
// One watcher per database and process: every SqliteStateBroker of the process opened on the
// same file shares one thread and one connection. The thread sleeps in poll() on inotify of
// the database's notify file, which every writer touches once its commit is visible (see
// registry_sqlite.h), so a wake-up always finds the change; it then reads the change journal
// from its last position and calls back every change in commit order. Nothing runs while
// nothing is written. Callbacks of all brokers of the process run on that thread, one at a
// time; a watcher that falls more than the journal's length behind (4096 changes) goes on
// from the values as they are then.
//
// The journal holds what a watcher still needs and no more (registry_sqlite.h): from its first
// subscription on, the watcher is registered as a reader, and shortly after it has read
// changes it acknowledges them, which deletes the rows that every live reader has read and
// then empties the WAL of their old pages. So a value the device removed (a dial string) is
// gone from the files once the watchers have seen its removal, and while nobody watches, no
// change is journaled at all. The acknowledgement never waits for a lock: when a writer holds
// one it is tried again later. A registration that a lock held past the busy timeout stopped
// is tried again too; until it succeeds the watcher compares its subscriptions with the values
// at every wake-up (the latest value, not every change).
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/notify/state_broker.h"

namespace zorvex::platform {

class SqliteStateBroker : public StateBroker {
 public:
  // nullptr with a message in *error when the database or the notification machinery cannot
  // be opened.
  static std::unique_ptr<SqliteStateBroker> Open(const std::filesystem::path& db,
                                                 std::string* error);
  // Closes this broker's subscriptions, waiting for a callback in progress.
  // REQUIRES: not called from inside one of the process's state callbacks.
  ~SqliteStateBroker() override;

  NotifyHandle Subscribe(Hive hive, std::u16string_view key, std::u16string_view valueName,
                         uint32_t mask, StateCallback callback) override;
  void Close(NotifyHandle handle) override;

  class Watcher;

 private:
  explicit SqliteStateBroker(std::shared_ptr<Watcher> watcher);

  std::shared_ptr<Watcher> watcher_;
  std::mutex mu_;
  std::set<NotifyHandle> mine_;  // handles of this broker; others share the watcher
};

}  // namespace zorvex::platform
