#include "tests/support/registry_factories.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/registry/device_registry.h"
#include "platform/registry/memory_registry.h"
#include "platform/registry/registry_wrapper.h"
#include "platform/registry/sqlite_registry.h"
#include "platform/registry/volatile_registry.h"

namespace zorvex::platform {
namespace {

// A fresh temporary directory that goes away with the registry made in it (first).
class ScratchRegistry : public RegistryWrapper {
 public:
  ScratchRegistry() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zorvex-registry-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    dir_ = pattern;
  }
  ~ScratchRegistry() override {
    registry_.reset();
    disk_.reset();
    std::string error;
    if (volatile_) ClearVolatileState(dir_, &error);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A SQLite registry of its own.
  static std::unique_ptr<Registry> Sqlite() {
    auto r = std::make_unique<ScratchRegistry>();
    r->Hold(SqliteRegistry::Open(r->db(), &r->error_));
    return r;
  }
  // The volatile store beside a device's registry.db, on tmpfs.
  static std::unique_ptr<Registry> Volatile() {
    auto r = std::make_unique<ScratchRegistry>();
    r->disk_ = SqliteRegistry::Open(r->db(), &r->error_);
    if (!r->disk_) throw std::runtime_error(r->error_);
    r->volatile_ = true;
    r->Hold(OpenVolatileRegistry(*r->disk_, &r->error_));
    return r;
  }
  // The registry every program of a device opens: registry.db and the volatile store.
  static std::unique_ptr<Registry> Device() {
    auto r = std::make_unique<ScratchRegistry>();
    r->volatile_ = true;
    r->Hold(DeviceRegistry::Open(r->db(), &r->error_));
    return r;
  }

 private:
  std::filesystem::path db() const { return dir_ / "registry.db"; }
  void Hold(std::unique_ptr<Registry> registry) {
    if (!registry) throw std::runtime_error(error_);
    registry_ = std::move(registry);
    SetTarget(*registry_);
  }

  std::filesystem::path dir_;
  std::string error_;
  std::unique_ptr<SqliteRegistry> disk_;
  std::unique_ptr<Registry> registry_;
  bool volatile_ = false;
};

}  // namespace

std::vector<RegistryFactory> AllRegistryFactories() {
  return {{"Memory", [] { return std::make_unique<MemoryRegistry>(); }},
          {"Sqlite", &ScratchRegistry::Sqlite},
          {"Volatile", &ScratchRegistry::Volatile},
          {"Device", &ScratchRegistry::Device}};
}

}  // namespace zorvex::platform
