// The device registry: hives of keys, each key holding named values of a type.
//
// Key paths are "\"-separated and compared without regard to case; a leading "\" is ignored
// and the spelling first written is kept for display. Value names compare the same way; the
// empty name is the key's unnamed value. Implementations: SqliteRegistry (shared by every
// process of a device, sqlite_registry.h), DeviceRegistry (registry.db joined with the
// volatile store, device_registry.h) and MemoryRegistry (tests, memory_registry.h);
// RegistryWrapper (registry_wrapper.h) forwards to another.
// Every operation is safe for concurrent use.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvex::platform {

enum class Hive : int { ClassesRoot = 0, CurrentUser = 1, LocalMachine = 2 };

enum class RegType : uint32_t { None = 0, Sz = 1, Binary = 3, Dword = 4 };

enum class RegResult {
  Ok,
  NotFound,  // the key or the value does not exist
  Failed,    // the store could not be read or written; nothing changed
};

struct RegValue {
  std::u16string name;
  RegType type = RegType::None;
  std::vector<uint8_t> data;
};

// One committed change of a value, as the registries record them for state notifications.
// seq numbers every change of one store in commit order (1, 2, 3, ... without gaps).
struct RegChange {
  uint64_t seq = 0;
  Hive hive = Hive::LocalMachine;
  std::u16string path;  // NormalizeKeyPath of the key
  std::u16string name;  // FoldCase of the value's name
  bool deleted = false;
  // Values over 1 KiB are journaled without their bytes: a watcher reads the value instead.
  bool dataOmitted = false;
  std::vector<uint8_t> data;  // the value's bytes after the change; empty when deleted
};

// One change of a batch that Registry::Apply makes all at once.
struct RegWrite {
  enum class Op {
    Set,     // creates the key (and its parents) when missing, then writes the value
    Delete,  // removes the value when it is there; a value that is not there is no failure
  };
  Op op = Op::Set;
  Hive hive = Hive::CurrentUser;
  std::u16string key;
  std::u16string name;
  RegType type = RegType::None;  // Set only
  std::vector<uint8_t> data;     // Set only

  static RegWrite Set(Hive hive, std::u16string_view key, std::u16string_view name, RegType type,
                      std::span<const uint8_t> data) {
    return {Op::Set,
            hive,
            std::u16string(key),
            std::u16string(name),
            type,
            std::vector<uint8_t>(data.begin(), data.end())};
  }
  static RegWrite Delete(Hive hive, std::u16string_view key, std::u16string_view name) {
    return {Op::Delete, hive, std::u16string(key), std::u16string(name), RegType::None, {}};
  }
};

// One value of a set that Registry::QueryValues reads at one moment.
struct RegRead {
  Hive hive = Hive::CurrentUser;
  std::u16string key;
  std::u16string name;
  RegResult result = RegResult::Failed;  // as QueryValue answers
  RegValue value;                        // when result is Ok

  static RegRead Of(Hive hive, std::u16string_view key, std::u16string_view name) {
    return {hive, std::u16string(key), std::u16string(name), RegResult::Failed, {}};
  }
};

// How long a batch waits by default for another writer to let go of the store.
inline constexpr uint32_t kRegistryWaitMs = 5000;

class Registry {
 public:
  virtual ~Registry() = default;

  // Creates the key and every missing parent. Ok when it exists afterwards.
  virtual RegResult CreateKey(Hive hive, std::u16string_view key) = 0;
  virtual bool KeyExists(Hive hive, std::u16string_view key) = 0;

  virtual RegResult QueryValue(Hive hive, std::u16string_view key, std::u16string_view name,
                               RegValue* out) = 0;
  // The key must exist (NotFound otherwise), as with a key opened before writing.
  virtual RegResult SetValue(Hive hive, std::u16string_view key, std::u16string_view name,
                             RegType type, std::span<const uint8_t> data) = 0;
  virtual RegResult DeleteValue(Hive hive, std::u16string_view key, std::u16string_view name) = 0;
  // Deletes the key with its values and all its subkeys.
  virtual RegResult DeleteKey(Hive hive, std::u16string_view key) = 0;

  // The lookups below answer Ok with *out filled, NotFound when the key does not exist (a
  // hive itself always does), Failed when the store could not be read. *out is empty unless
  // Ok: never a part of a list, so that a caller never acts on what it could not read.
  // The values of a key in the order they were first written.
  virtual RegResult ListValues(Hive hive, std::u16string_view key, std::vector<RegValue>* out) = 0;
  // The names of a key's subkeys (display spelling), ordered by their folded names.
  virtual RegResult ListSubkeys(Hive hive, std::u16string_view key,
                                std::vector<std::u16string>* out) = 0;
  // The display spelling of a key's full path; empty for a hive itself.
  virtual RegResult DisplayPath(Hive hive, std::u16string_view key, std::u16string* out) = 0;

  // Makes every committed write durable (survives power loss, not just a crash).
  virtual RegResult Flush(Hive hive, std::u16string_view key) = 0;

  // Makes the changes of the batch, in order, as one transaction: every other reader sees all
  // of them or none of them, and a process killed at any moment leaves all or none. Ok when
  // all were made. Failed when none was: the store could not be written, a change could not
  // be made (a value of a hive itself), or another writer (of any process) still held the
  // store after maxWaitMs.
  virtual RegResult Apply(std::span<const RegWrite> batch, uint32_t maxWaitMs) = 0;
  // Reads every value of the set at one moment: no change commits between two of the reads.
  // Sets each read's result (and value). Failed, with every result Failed, when the store
  // could not be read; otherwise Ok, whatever each value's own result.
  // A batch and a set of reads lie in one store: DeviceRegistry refuses (Failed) those that
  // span the phone's state and the rest.
  virtual RegResult QueryValues(std::span<RegRead> reads) = 0;
};

// "HKEY_CURRENT_USER" / "HKCU" and friends; nullopt-like false when unknown.
bool ParseHive(std::u16string_view text, Hive* out);
std::u16string HiveName(Hive hive);

// Canonical form of a key path for comparison: folded case, no leading, trailing or doubled
// separators.
std::u16string NormalizeKeyPath(std::u16string_view key);

// The registry failures this process has met: writes the device registry could not commit
// (injected faults included) and device registries that could not be opened. For a program
// that runs code which reports no failure of its own, as a library's self-registration: the
// count before and after says whether all of its writes went in.
uint64_t RegistryFailuresInProcess();
void NoteRegistryFailure();

}  // namespace zorvex::platform
