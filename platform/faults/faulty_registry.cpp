#include "platform/faults/faulty_registry.h"

namespace zorvex::platform {

RegResult FaultyRegistry::CreateKey(Hive hive, std::u16string_view key) {
  return Fails() ? RegResult::Failed : target_.CreateKey(hive, key);
}

bool FaultyRegistry::KeyExists(Hive hive, std::u16string_view key) {
  return target_.KeyExists(hive, key);
}

RegResult FaultyRegistry::QueryValue(Hive hive, std::u16string_view key, std::u16string_view name,
                                     RegValue* out) {
  return target_.QueryValue(hive, key, name, out);
}

RegResult FaultyRegistry::SetValue(Hive hive, std::u16string_view key, std::u16string_view name,
                                   RegType type, std::span<const uint8_t> data) {
  return Fails() ? RegResult::Failed : target_.SetValue(hive, key, name, type, data);
}

RegResult FaultyRegistry::DeleteValue(Hive hive, std::u16string_view key,
                                      std::u16string_view name) {
  return Fails() ? RegResult::Failed : target_.DeleteValue(hive, key, name);
}

RegResult FaultyRegistry::DeleteKey(Hive hive, std::u16string_view key) {
  return Fails() ? RegResult::Failed : target_.DeleteKey(hive, key);
}

std::vector<RegValue> FaultyRegistry::ListValues(Hive hive, std::u16string_view key) {
  return target_.ListValues(hive, key);
}

std::vector<std::u16string> FaultyRegistry::ListSubkeys(Hive hive, std::u16string_view key) {
  return target_.ListSubkeys(hive, key);
}

std::u16string FaultyRegistry::DisplayPath(Hive hive, std::u16string_view key) {
  return target_.DisplayPath(hive, key);
}

RegResult FaultyRegistry::Flush(Hive hive, std::u16string_view key) {
  return Fails() ? RegResult::Failed : target_.Flush(hive, key);
}

RegResult FaultyRegistry::Apply(std::span<const RegWrite> batch, uint32_t maxWaitMs) {
  return Fails() ? RegResult::Failed : target_.Apply(batch, maxWaitMs);
}

RegResult FaultyRegistry::QueryValues(std::span<RegRead> reads) {
  return target_.QueryValues(reads);
}

}  // namespace zorvex::platform
