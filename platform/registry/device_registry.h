// The registry of a device as its programs see it: one registry made of two stores. The phone's
// state (HKLM "System\State" and below) is kept in the volatile store on tmpfs
// (registry_volatile.h); everything else in registry.db. Keys above the state key
// ("System") list, report and delete what both stores hold. Same rules as every Registry.
#pragma once

#include <memory>
#include <string>

#include "platform/registry/sqlite_registry.h"

namespace zorvex::platform {

class DeviceRegistry : public Registry {
 public:
  // nullptr with a message in *error when either store cannot be opened.
  static std::unique_ptr<DeviceRegistry> Open(const std::filesystem::path& registryDb,
                                              std::string* error);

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
  // In the one store that holds every key of the batch (or of the reads); Failed when they
  // span both stores, which no transaction covers.
  RegResult Apply(std::span<const RegWrite> batch, uint32_t maxWaitMs) override;
  RegResult QueryValues(std::span<RegRead> reads) override;

 private:
  DeviceRegistry(std::unique_ptr<SqliteRegistry> disk, std::unique_ptr<SqliteRegistry> state)
      : disk_(std::move(disk)), state_(std::move(state)) {}
  // Counts a failed write in RegistryFailuresInProcess.
  static RegResult Noted(RegResult result);
  // The store that holds the key; for keys above the state key, the disk.
  SqliteRegistry& StoreOf(Hive hive, std::u16string_view key);
  // The store that holds every one of the keys; nullptr when they lie in both. Keys above the
  // state key count as the disk's, as for StoreOf.
  template <typename Items>
  SqliteRegistry* CommonStore(const Items& items);
  // True for a key of which the state key is a descendant (the hive itself included).
  static bool AboveState(Hive hive, std::u16string_view key);

  std::unique_ptr<SqliteRegistry> disk_, state_;
};

}  // namespace zorvex::platform
