// A registry that forwards every call to another one and fails the writes its FaultPlan says
// (FaultOp::RegistryWrite). A failed write returns RegResult::Failed and changes nothing, as
// a write the real registry cannot commit; reads always go through.
#pragma once

#include "platform/faults/fault_plan.h"
#include "platform/registry/registry.h"

namespace zorvex::platform {

class FaultyRegistry : public Registry {
 public:
  // Both must outlive this registry.
  FaultyRegistry(Registry& target, FaultPlan& plan) : target_(target), plan_(plan) {}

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
  // A batch counts as one write: it fails whole, or goes through whole.
  RegResult Apply(std::span<const RegWrite> batch, uint32_t maxWaitMs) override;
  RegResult QueryValues(std::span<RegRead> reads) override;

 private:
  bool Fails() { return plan_.ShouldFail(FaultOp::RegistryWrite); }
  Registry& target_;
  FaultPlan& plan_;
};

}  // namespace zorvex::platform
