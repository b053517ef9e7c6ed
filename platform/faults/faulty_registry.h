// A registry that forwards every call to another one and fails the calls its FaultPlan says:
//   RegistryWrite  a write returns RegResult::Failed and changes nothing, as a write the real
//                  registry cannot commit.
//   RegistryList   listing a key's values or subkeys returns Failed with nothing listed, as
//                  a store that cannot be read.
// Other reads always go through.
#pragma once

#include "platform/faults/fault_plan.h"
#include "platform/registry/registry_wrapper.h"

namespace zorvex::platform {

class FaultyRegistry : public RegistryWrapper {
 public:
  // Both must outlive this registry.
  FaultyRegistry(Registry& target, FaultPlan& plan) : RegistryWrapper(target), plan_(plan) {}

  RegResult CreateKey(Hive hive, std::u16string_view key) override;
  RegResult SetValue(Hive hive, std::u16string_view key, std::u16string_view name, RegType type,
                     std::span<const uint8_t> data) override;
  RegResult DeleteValue(Hive hive, std::u16string_view key, std::u16string_view name) override;
  RegResult DeleteKey(Hive hive, std::u16string_view key) override;
  RegResult Flush(Hive hive, std::u16string_view key) override;
  // A batch counts as one write: it fails whole, or goes through whole.
  RegResult Apply(std::span<const RegWrite> batch, uint32_t maxWaitMs) override;
  RegResult ListValues(Hive hive, std::u16string_view key, std::vector<RegValue>* out) override;
  RegResult ListSubkeys(Hive hive, std::u16string_view key,
                        std::vector<std::u16string>* out) override;

 private:
  bool Fails() { return plan_.ShouldFail(FaultOp::RegistryWrite); }
  FaultPlan& plan_;
};

}  // namespace zorvex::platform
