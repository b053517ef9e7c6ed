#include "tests/support/registry_factories.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/registry/memory_registry.h"
#include "platform/registry/sqlite_registry.h"

namespace zorvex::platform {
namespace {

// A SQLite registry in a fresh temporary directory that goes away with it.
class ScratchSqliteRegistry : public Registry {
 public:
  ScratchSqliteRegistry() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zorvex-registry-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    dir_ = pattern;
    std::string error;
    inner_ = SqliteRegistry::Open(dir_ / "registry.db", &error);
    if (!inner_) throw std::runtime_error(error);
  }
  ~ScratchSqliteRegistry() override {
    inner_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  RegResult CreateKey(Hive h, std::u16string_view k) override { return inner_->CreateKey(h, k); }
  bool KeyExists(Hive h, std::u16string_view k) override { return inner_->KeyExists(h, k); }
  RegResult QueryValue(Hive h, std::u16string_view k, std::u16string_view n,
                       RegValue* out) override {
    return inner_->QueryValue(h, k, n, out);
  }
  RegResult SetValue(Hive h, std::u16string_view k, std::u16string_view n, RegType t,
                     std::span<const uint8_t> d) override {
    return inner_->SetValue(h, k, n, t, d);
  }
  RegResult DeleteValue(Hive h, std::u16string_view k, std::u16string_view n) override {
    return inner_->DeleteValue(h, k, n);
  }
  RegResult DeleteKey(Hive h, std::u16string_view k) override { return inner_->DeleteKey(h, k); }
  std::vector<RegValue> ListValues(Hive h, std::u16string_view k) override {
    return inner_->ListValues(h, k);
  }
  std::vector<std::u16string> ListSubkeys(Hive h, std::u16string_view k) override {
    return inner_->ListSubkeys(h, k);
  }
  std::u16string DisplayPath(Hive h, std::u16string_view k) override {
    return inner_->DisplayPath(h, k);
  }
  RegResult Flush(Hive h, std::u16string_view k) override { return inner_->Flush(h, k); }
  RegResult Apply(std::span<const RegWrite> batch, uint32_t maxWaitMs) override {
    return inner_->Apply(batch, maxWaitMs);
  }
  RegResult QueryValues(std::span<RegRead> reads) override { return inner_->QueryValues(reads); }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<SqliteRegistry> inner_;
};

}  // namespace

std::vector<RegistryFactory> AllRegistryFactories() {
  return {{"Memory", [] { return std::make_unique<MemoryRegistry>(); }},
          {"Sqlite", [] { return std::make_unique<ScratchSqliteRegistry>(); }}};
}

}  // namespace zorvex::platform
