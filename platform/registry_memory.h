// The registry held in memory, for tests. Behaves like the SQLite registry in every rule
// (case, separators, types); can be told to fail writes.
#pragma once

#include <functional>
#include <map>
#include <mutex>

#include "platform/registry.h"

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
  std::vector<RegValue> ListValues(Hive hive, std::u16string_view key) override;
  std::vector<std::u16string> ListSubkeys(Hive hive, std::u16string_view key) override;
  std::u16string DisplayPath(Hive hive, std::u16string_view key) override;
  RegResult Flush(Hive hive, std::u16string_view key) override;

  // Called after every successful change (set, delete), outside the lock; lets a fake state
  // broker deliver notifications.
  void OnChange(
      std::function<void(Hive, const std::u16string& key, const std::u16string& name)> hook);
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
  void Notify(Hive hive, std::u16string_view key, std::u16string_view name);

  mutable std::mutex mu_;
  Map keys_;
  std::vector<std::function<void(Hive, const std::u16string&, const std::u16string&)>> hooks_;
  bool failWrites_ = false;
  int flushes_ = 0;
};

}  // namespace zorvex::platform
