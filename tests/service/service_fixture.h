// The service's world in one process: the memory registry with its state broker, the phone's
// radio on a manual clock, the call log, the files with a country table, secrets, and a
// Processes that records which program was started with which command line.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/registry_schema.h"
#include "core/table_file.h"
#include "platform/base/clock.h"
#include "platform/base/env.h"
#include "platform/base/program_log.h"
#include "platform/base/text.h"
#include "platform/calllog/memory_calllog.h"
#include "platform/files/memory_files.h"
#include "platform/notify/memory_state_broker.h"
#include "platform/process/process.h"
#include "platform/registry/memory_registry.h"
#include "platform/secrets/sodium_secrets.h"
#include "tests/support/fake_phone.h"
#include "tests/support/table_fixture.h"

namespace zorvex::test {

using platform::Hive;

// One Create call, as the service made it.
struct StartedProgram {
  std::u16string module;
  std::u16string commandLine;
};

// A library made of named entry points of the test itself.
class FakeLibrary : public platform::Library {
 public:
  // Resolves only the names it was given. Any other name gives nullptr.
  explicit FakeLibrary(std::map<std::string, void*> exports) : exports_(std::move(exports)) {}
  void* FindExport(std::string_view name) override {
    auto it = exports_.find(std::string(name));
    return it == exports_.end() ? nullptr : it->second;
  }

 private:
  std::map<std::string, void*> exports_;
};

// Shared by the service's callbacks and workers on other threads, so every member function takes
// the mutex.
class RecordingProcesses : public platform::Processes {
 public:
  std::unique_ptr<platform::Process> Create(std::u16string_view module,
                                            std::u16string_view commandLine,
                                            std::string* error) override {
    std::lock_guard lock(mu_);
    // Every start is recorded, including one made to report failWith.
    started_.push_back({std::u16string(module), std::u16string(commandLine)});
    if (error) *error = failWith;
    return nullptr;  // the service neither checks nor holds the process
  }
  std::unique_ptr<platform::Library> LoadLibrary(std::u16string_view name, std::u16string_view,
                                                 std::string* error) override {
    std::lock_guard lock(mu_);
    loaded_.emplace_back(name);
    // Libraries are found by their case-folded name, so the case of the requested name does not
    // matter. A failed load is still recorded in loaded_.
    auto it = libraries_.find(platform::FoldCase(name));
    if (it == libraries_.end()) {
      if (error) *error = "no such library";
      return nullptr;
    }
    return std::make_unique<FakeLibrary>(it->second);
  }

  void AddLibrary(std::u16string_view name, std::map<std::string, void*> exports) {
    std::lock_guard lock(mu_);
    libraries_[platform::FoldCase(name)] = std::move(exports);
  }
  // Returns a copy taken under the lock, so the test can read it while other threads are still
  // adding to it.
  std::vector<StartedProgram> Started() const {
    std::lock_guard lock(mu_);
    return started_;
  }
  std::vector<std::u16string> Loaded() const {
    std::lock_guard lock(mu_);
    return loaded_;
  }

  // The error every start reports; empty: the program started.
  std::string failWith;

 private:
  mutable std::mutex mu_;
  std::vector<StartedProgram> started_;
  std::vector<std::u16string> loaded_;
  std::map<std::u16string, std::map<std::string, void*>> libraries_;
};

// Countries as the table file holds them (id;name;dialing code), scrambled.
inline std::string ScrambledCountryTable() {
  // Holds both 1 and 1268, so numbers starting 1268 show whether the longest prefix wins.
  return test::Scrambled(
      "1;Germany;49\r\n2;United Kingdom;44\r\n3;United States;1\r\n4;Antigua;1268\r\n");
}

// Declaration order matters: broker and phone are built over registry, callLog and clock, which
// come before them. env points at the members of this object, so the object must outlive anything
// that uses env.
class ServiceWorld {
 public:
  ServiceWorld() : broker(registry), phone(registry, callLog, clock) {
    // The default install directory, so a service with no directory stored finds the table.
    files.Put(u"\\Program Files\\Orvane\\Zorvex\\country.dat", ScrambledCountryTable());
    env.registry = &registry;
    env.broker = &broker;
    env.clock = &clock;
    env.files = &files;
    env.secrets = &secrets;
    env.phone = &phone;
    env.callLog = &callLog;
    env.processes = &processes;
    env.log = &log;
  }

  void SetDword(const schema::DwordValue& v, uint32_t value) {
    // A failing ASSERT here returns only from this helper, not from the test that called it.
    ASSERT_TRUE(schema::Write(registry, v, value));
  }
  void SetString(const schema::StringValue& v, std::u16string_view text) {
    ASSERT_TRUE(schema::Write(registry, v, text));
  }
  std::optional<uint32_t> Dword(const schema::DwordValue& v) { return schema::Read(registry, v); }
  std::optional<std::u16string> String(const schema::StringValue& v) {
    auto k = schema::OpenKey(registry, *v.key);
    // A missing key gives nullopt, the same result as a missing value.
    return k ? k->ReadString(v.name, 259) : std::nullopt;
  }
  std::vector<std::u16string> CallLogNumbers() {
    std::vector<std::u16string> out;
    // Numbers come in the order the log records iterate, and an entry without a number is listed
    // as an empty string.
    for (const auto& [id, r] : callLog.Records()) out.push_back(r.number.value_or(u""));
    return out;
  }

  platform::MemoryRegistry registry;
  platform::MemoryStateBroker broker;
  platform::ManualClock clock;
  platform::MemoryCallLog callLog;
  platform::FakePhone phone;
  platform::MemoryFileSystem files;
  platform::MemorySecrets secrets;
  RecordingProcesses processes;
  platform::MemoryLog log;
  platform::Env env;
};

}  // namespace zorvex::test
