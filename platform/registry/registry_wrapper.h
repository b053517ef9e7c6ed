// Forwards every call to another registry: a test double or a fault injector derives from it
// and overrides only what it changes, so a method added to Registry is added here once.
#pragma once

#include "platform/registry/registry.h"

namespace zorvex::platform {

class RegistryWrapper : public Registry {
 public:
  // target must outlive the wrapper.
  explicit RegistryWrapper(Registry& target) : target_(&target) {}

  RegResult CreateKey(Hive h, std::u16string_view k) override { return target_->CreateKey(h, k); }
  bool KeyExists(Hive h, std::u16string_view k) override { return target_->KeyExists(h, k); }
  RegResult QueryValue(Hive h, std::u16string_view k, std::u16string_view n,
                       RegValue* out) override {
    return target_->QueryValue(h, k, n, out);
  }
  RegResult SetValue(Hive h, std::u16string_view k, std::u16string_view n, RegType t,
                     std::span<const uint8_t> d) override {
    return target_->SetValue(h, k, n, t, d);
  }
  RegResult DeleteValue(Hive h, std::u16string_view k, std::u16string_view n) override {
    return target_->DeleteValue(h, k, n);
  }
  RegResult DeleteKey(Hive h, std::u16string_view k) override { return target_->DeleteKey(h, k); }
  RegResult ListValues(Hive h, std::u16string_view k, std::vector<RegValue>* out) override {
    return target_->ListValues(h, k, out);
  }
  RegResult ListSubkeys(Hive h, std::u16string_view k, std::vector<std::u16string>* out) override {
    return target_->ListSubkeys(h, k, out);
  }
  RegResult DisplayPath(Hive h, std::u16string_view k, std::u16string* out) override {
    return target_->DisplayPath(h, k, out);
  }
  RegResult Flush(Hive h, std::u16string_view k) override { return target_->Flush(h, k); }
  RegResult Apply(std::span<const RegWrite> batch, uint32_t maxWaitMs) override {
    return target_->Apply(batch, maxWaitMs);
  }
  RegResult QueryValues(std::span<RegRead> reads) override { return target_->QueryValues(reads); }

  Registry& target() { return *target_; }

 protected:
  // For a wrapper that owns what it forwards to and can name it only once it is made.
  RegistryWrapper() = default;
  void SetTarget(Registry& target) { target_ = &target; }

 private:
  Registry* target_ = nullptr;
};

}  // namespace zorvex::platform
