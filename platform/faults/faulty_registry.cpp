#include "platform/faults/faulty_registry.h"

namespace zorvex::platform {

RegResult FaultyRegistry::CreateKey(Hive hive, std::u16string_view key) {
  return Fails() ? RegResult::Failed : RegistryWrapper::CreateKey(hive, key);
}

RegResult FaultyRegistry::SetValue(Hive hive, std::u16string_view key, std::u16string_view name,
                                   RegType type, std::span<const uint8_t> data) {
  return Fails() ? RegResult::Failed : RegistryWrapper::SetValue(hive, key, name, type, data);
}

RegResult FaultyRegistry::DeleteValue(Hive hive, std::u16string_view key,
                                      std::u16string_view name) {
  return Fails() ? RegResult::Failed : RegistryWrapper::DeleteValue(hive, key, name);
}

RegResult FaultyRegistry::DeleteKey(Hive hive, std::u16string_view key) {
  return Fails() ? RegResult::Failed : RegistryWrapper::DeleteKey(hive, key);
}

RegResult FaultyRegistry::Flush(Hive hive, std::u16string_view key) {
  return Fails() ? RegResult::Failed : RegistryWrapper::Flush(hive, key);
}

RegResult FaultyRegistry::Apply(std::span<const RegWrite> batch, uint32_t maxWaitMs) {
  return Fails() ? RegResult::Failed : RegistryWrapper::Apply(batch, maxWaitMs);
}

RegResult FaultyRegistry::ListValues(Hive hive, std::u16string_view key,
                                     std::vector<RegValue>* out) {
  if (!plan_.ShouldFail(FaultOp::RegistryList)) return RegistryWrapper::ListValues(hive, key, out);
  out->clear();
  return RegResult::Failed;
}

RegResult FaultyRegistry::ListSubkeys(Hive hive, std::u16string_view key,
                                      std::vector<std::u16string>* out) {
  if (!plan_.ShouldFail(FaultOp::RegistryList)) return RegistryWrapper::ListSubkeys(hive, key, out);
  out->clear();
  return RegResult::Failed;
}

}  // namespace zorvex::platform
