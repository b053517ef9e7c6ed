// A registry that forwards to another and refuses chosen writes, as a store held by another
// writer does (a write that waits out its busy timeout and fails, changing nothing). Reads
// always pass: a locked SQLite registry in WAL mode still answers them.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_wrapper.h"

namespace zorvex::test {

class FailingRegistry : public platform::RegistryWrapper {
 public:
  explicit FailingRegistry(platform::Registry& inner) : RegistryWrapper(inner) {}

  // Every write (value sets and deletions, key creation) fails while set.
  void FailAllWrites(bool fail) {
    std::lock_guard lock(mu_);
    failAll_ = fail;
  }
  // Writes of the value of this name (in any key) fail while it is listed.
  void FailWritesOf(std::u16string_view name, bool fail) {
    std::lock_guard lock(mu_);
    auto key = platform::FoldCase(name);
    if (fail) {
      failing_.insert(key);
    } else {
      failing_.erase(key);
    }
  }
  int Refused() const {
    std::lock_guard lock(mu_);
    return refused_;
  }

  using Hive = platform::Hive;
  using RegResult = platform::RegResult;

  RegResult CreateKey(Hive h, std::u16string_view k) override {
    if (Refuse(u"")) return RegResult::Failed;
    return RegistryWrapper::CreateKey(h, k);
  }
  RegResult SetValue(Hive h, std::u16string_view k, std::u16string_view n, platform::RegType t,
                     std::span<const uint8_t> d) override {
    if (Refuse(n)) return RegResult::Failed;
    return RegistryWrapper::SetValue(h, k, n, t, d);
  }
  RegResult DeleteValue(Hive h, std::u16string_view k, std::u16string_view n) override {
    if (Refuse(n)) return RegResult::Failed;
    return RegistryWrapper::DeleteValue(h, k, n);
  }
  RegResult DeleteKey(Hive h, std::u16string_view k) override {
    if (Refuse(u"")) return RegResult::Failed;
    return RegistryWrapper::DeleteKey(h, k);
  }
  // Refused whole when any of its values is refused, as one transaction is.
  RegResult Apply(std::span<const platform::RegWrite> batch, uint32_t maxWaitMs) override {
    {
      std::lock_guard lock(mu_);
      bool refuse = failAll_;
      for (const auto& w : batch) refuse = refuse || failing_.count(platform::FoldCase(w.name));
      refused_ += refuse ? 1 : 0;
      if (refuse) return RegResult::Failed;
    }
    return RegistryWrapper::Apply(batch, maxWaitMs);
  }

 private:
  bool Refuse(std::u16string_view name) {
    std::lock_guard lock(mu_);
    bool refuse = failAll_ || (!name.empty() && failing_.count(platform::FoldCase(name)));
    refused_ += refuse ? 1 : 0;
    return refuse;
  }

  mutable std::mutex mu_;
  bool failAll_ = false;
  std::set<std::u16string> failing_;
  int refused_ = 0;
};

}  // namespace zorvex::test
