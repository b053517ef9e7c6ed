/*
 * Sends each registry call to one of two SqliteRegistry stores: the disk store opened from
 * registryDb, or the volatile store opened with it. StoreOf picks the store for each key through
 * IsVolatileKey on the normalized path. For HKLM keys above the state key (the hive itself or
 * "system"), KeyExists, DeleteKey, ListValues, ListSubkeys and DisplayPath also consult the
 * volatile store and merge the two answers. Writes pass their result through Noted, which counts
 * failures process-wide. A batch of writes or a set of reads must resolve to one store, which
 * CommonStore finds.
 */
#include "platform/registry/device_registry.h"

#include <algorithm>

#include "platform/base/text.h"
#include "platform/registry/volatile_registry.h"

namespace zorvex::platform {

std::unique_ptr<DeviceRegistry> DeviceRegistry::Open(const std::filesystem::path& registryDb,
                                                     std::string* error) {
  auto disk = SqliteRegistry::Open(registryDb, error);
  if (!disk) return nullptr;
  // The volatile store is opened with the disk store, so the disk must open first. If either
  // fails, the call returns nullptr and the disk store already opened is released with its
  // unique_ptr.
  auto state = OpenVolatileRegistry(*disk, error);
  if (!state) return nullptr;
  return std::unique_ptr<DeviceRegistry>(new DeviceRegistry(std::move(disk), std::move(state)));
}

// Only Failed is counted; NotFound and Ok pass through uncounted. Reads such as QueryValue and
// ListValues do not go through this at all.
RegResult DeviceRegistry::Noted(RegResult result) {
  if (result == RegResult::Failed) NoteRegistryFailure();
  return result;
}

SqliteRegistry& DeviceRegistry::StoreOf(Hive hive, std::u16string_view key) {
  // The choice rests on the normalized path, so differing case or stray separators never send one
  // key to two stores.
  return IsVolatileKey(hive, NormalizeKeyPath(key)) ? *state_ : *disk_;
}

// Example: HKLM with "\System\" normalizes to "system" and gives true. HKLM "System\State" gives
// false, and so does any key of another hive.
bool DeviceRegistry::AboveState(Hive hive, std::u16string_view key) {
  if (hive != Hive::LocalMachine) return false;
  auto norm = NormalizeKeyPath(key);
  return norm.empty() || norm == u"system";
}

RegResult DeviceRegistry::CreateKey(Hive hive, std::u16string_view key) {
  return Noted(StoreOf(hive, key).CreateKey(hive, key));
}

bool DeviceRegistry::KeyExists(Hive hive, std::u16string_view key) {
  if (StoreOf(hive, key).KeyExists(hive, key)) return true;
  // A key above the state key can be present in the volatile store alone, so a miss in the disk
  // store is checked there too.
  return AboveState(hive, key) && state_->KeyExists(hive, key);
}

RegResult DeviceRegistry::QueryValue(Hive hive, std::u16string_view key, std::u16string_view name,
                                     RegValue* out) {
  return StoreOf(hive, key).QueryValue(hive, key, name, out);
}

RegResult DeviceRegistry::SetValue(Hive hive, std::u16string_view key, std::u16string_view name,
                                   RegType type, std::span<const uint8_t> data) {
  return Noted(StoreOf(hive, key).SetValue(hive, key, name, type, data));
}

RegResult DeviceRegistry::DeleteValue(Hive hive, std::u16string_view key,
                                      std::u16string_view name) {
  return Noted(StoreOf(hive, key).DeleteValue(hive, key, name));
}

RegResult DeviceRegistry::DeleteKey(Hive hive, std::u16string_view key) {
  // The store StoreOf picks (the disk, for keys above the state key) is asked first. For keys
  // above the state key the volatile store is asked as well, even when the disk failed.
  RegResult disk = StoreOf(hive, key).DeleteKey(hive, key);
  if (!AboveState(hive, key)) return Noted(disk);
  RegResult state = state_->DeleteKey(hive, key);
  // Failed if either store failed, Ok if either deleted something, else NotFound. Example:
  // "System" present only in the volatile store gives disk NotFound and state Ok, so Ok.
  if (disk == RegResult::Failed || state == RegResult::Failed) return Noted(RegResult::Failed);
  return disk == RegResult::Ok || state == RegResult::Ok ? RegResult::Ok : RegResult::NotFound;
}

RegResult DeviceRegistry::ListValues(Hive hive, std::u16string_view key,
                                     std::vector<RegValue>* out) {
  RegResult r = StoreOf(hive, key).ListValues(hive, key, out);
  // "System" may exist only in the volatile store (it holds no values there).
  if (r == RegResult::NotFound && AboveState(hive, key) && state_->KeyExists(hive, key)) {
    return RegResult::Ok;
  }
  return r;
}

RegResult DeviceRegistry::ListSubkeys(Hive hive, std::u16string_view key,
                                      std::vector<std::u16string>* out) {
  RegResult r = StoreOf(hive, key).ListSubkeys(hive, key, out);
  // A Failed disk listing is returned at once; *out stays as the disk store left it.
  if (!AboveState(hive, key) || r == RegResult::Failed) return r;
  std::vector<std::u16string> more;
  RegResult state = state_->ListSubkeys(hive, key, &more);
  // A failed volatile listing also discards the disk names, so the caller never receives a partial
  // list.
  if (state == RegResult::Failed) {
    out->clear();
    return state;
  }
  // The key needs to exist in only one of the stores for the merged listing to be Ok.
  if (r != RegResult::Ok && state != RegResult::Ok) return RegResult::NotFound;
  // Both stores may hold "System"; each name once, in the order of folded names.
  for (auto& name : more) {
    // Names are deduplicated without regard to case. Disk names are already in *out, so the disk's
    // spelling wins when both stores hold one name.
    bool known = std::any_of(out->begin(), out->end(),
                             [&](const std::u16string& n) { return EqualsNoCase(n, name); });
    if (!known) out->push_back(std::move(name));
  }
  // Appending the volatile names breaks the order each store returned, so the list is sorted again
  // by folded name.
  std::sort(out->begin(), out->end(), [](const std::u16string& a, const std::u16string& b) {
    return FoldCase(a) < FoldCase(b);
  });
  return RegResult::Ok;
}

RegResult DeviceRegistry::DisplayPath(Hive hive, std::u16string_view key, std::u16string* out) {
  RegResult r = StoreOf(hive, key).DisplayPath(hive, key, out);
  // Only NotFound falls back to the volatile store; a Failed disk read is returned as is.
  if (r == RegResult::NotFound && AboveState(hive, key)) r = state_->DisplayPath(hive, key, out);
  return r;
}

RegResult DeviceRegistry::Flush(Hive hive, std::u16string_view key) {
  return Noted(StoreOf(hive, key).Flush(hive, key));
}

template <typename Items>
SqliteRegistry* DeviceRegistry::CommonStore(const Items& items) {
  SqliteRegistry* store = nullptr;
  for (const auto& item : items) {
    SqliteRegistry* of = &StoreOf(item.hive, item.key);
    if (store != nullptr && of != store) return nullptr;
    store = of;
  }
  // Example: writes to "Software\X" and "System\State\Y" resolve to different stores and give
  // nullptr. An empty span gives the disk store, so an empty batch is handed to the disk.
  return store != nullptr ? store : disk_.get();
}

RegResult DeviceRegistry::Apply(std::span<const RegWrite> batch, uint32_t maxWaitMs) {
  SqliteRegistry* store = CommonStore(batch);
  // A batch refused for spanning both stores is counted as a failure, the same as one that could
  // not commit.
  if (store == nullptr) return Noted(RegResult::Failed);
  return Noted(store->Apply(batch, maxWaitMs));
}

RegResult DeviceRegistry::QueryValues(std::span<RegRead> reads) {
  SqliteRegistry* store = CommonStore(reads);
  if (store == nullptr) {
    // Every read is marked Failed, as the contract requires when the reads cannot be answered;
    // this is not counted through Noted.
    for (RegRead& r : reads) r.result = RegResult::Failed;
    return RegResult::Failed;
  }
  return store->QueryValues(reads);
}

}  // namespace zorvex::platform
