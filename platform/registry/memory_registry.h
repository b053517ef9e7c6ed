// The registry held in memory, for tests. Behaves like the SQLite registry in every rule
// (case, separators, types); can be told to fail writes.
#pragma once

#include <functional>
#include <map>
#include <mutex>

#include "platform/registry/registry.h"

namespace zorvex::platform {

class MemoryRegistry : public Registry {
 public:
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
  RegResult Flush(Hive hive, std::u16string_view key) override;
  // All or nothing under the one lock; never waits (no other process shares this registry).
  RegResult Apply(std::span<const RegWrite> batch, uint32_t maxWaitMs) override;
  RegResult QueryValues(std::span<RegRead> reads) override;

  // Called after every successful change (set, delete), outside the lock; lets a fake state
  // broker deliver notifications.
  void OnChange(
      std::function<void(Hive, const std::u16string& key, const std::u16string& name)> hook);
  // Called after every committed change of a value (set, delete, and each value of a deleted
  // key), outside the lock, with the change numbered in commit order; hooks of concurrent
  // writers may run out of order. Returns the number of the last change before the hook.
  uint64_t OnCommit(std::function<void(const RegChange&)> hook);
  // The value (as QueryValue) and the number of the last change, read at one moment.
  RegResult QueryValueForWatch(Hive hive, std::u16string_view key, std::u16string_view name,
                               RegValue* out, uint64_t* lastChange);
  // While set, every write fails with Failed and changes nothing.
  void FailWrites(bool fail);
  int FlushCount() const;

 private:
  struct Key {
    std::u16string display;
    std::vector<RegValue> values;
  };
  using Map = std::map<std::pair<int, std::u16string>, Key>;
  Key* Find(Hive hive, std::u16string_view key);
  static Key* FindIn(Map& keys, Hive hive, std::u16string_view key);
  // Creates the key with its parents in keys, keeping the first spelling of each.
  static void CreateIn(Map& keys, Hive hive, std::u16string_view key);
  static RegResult QueryIn(Map& keys, Hive hive, std::u16string_view key, std::u16string_view name,
                           RegValue* out);
  void Notify(Hive hive, std::u16string_view key, std::u16string_view name,
              const std::vector<RegChange>& changes, bool valueWrite);
  RegChange Record(Hive hive, const std::u16string& path, std::u16string_view name,
                   const RegValue* value);  // requires mu_; nullptr: deleted

  mutable std::mutex mu_;
  Map keys_;
  std::vector<std::function<void(Hive, const std::u16string&, const std::u16string&)>> hooks_;
  std::vector<std::function<void(const RegChange&)>> commitHooks_;
  uint64_t seq_ = 0;
  bool failWrites_ = false;
  int flushes_ = 0;
};

}  // namespace zorvex::platform
