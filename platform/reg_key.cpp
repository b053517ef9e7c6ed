#include "platform/reg_key.h"

#include "platform/text.h"

namespace zorvex::platform {

std::optional<RegKey> RegKey::Open(Registry& registry, Hive hive, std::u16string_view path) {
  if (!registry.KeyExists(hive, path)) return std::nullopt;
  return RegKey(registry, hive, path);
}

std::optional<RegKey> RegKey::Create(Registry& registry, Hive hive, std::u16string_view path) {
  if (registry.CreateKey(hive, path) != RegResult::Ok) return std::nullopt;
  return RegKey(registry, hive, path);
}

std::optional<uint32_t> RegKey::ReadDword(std::u16string_view name, TypeCheck check) const {
  RegValue v;
  if (registry_->QueryValue(hive_, path_, name, &v) != RegResult::Ok) return std::nullopt;
  if (check == TypeCheck::Strict && v.type != RegType::Dword) return std::nullopt;
  if (v.data.size() != 4) return std::nullopt;
  return static_cast<uint32_t>(v.data[0]) | static_cast<uint32_t>(v.data[1]) << 8 |
         static_cast<uint32_t>(v.data[2]) << 16 | static_cast<uint32_t>(v.data[3]) << 24;
}

std::optional<std::u16string> RegKey::ReadString(std::u16string_view name, size_t maxChars,
                                                 TypeCheck check) const {
  RegValue v;
  if (registry_->QueryValue(hive_, path_, name, &v) != RegResult::Ok) return std::nullopt;
  if (check == TypeCheck::Strict && v.type != RegType::Sz) return std::nullopt;
  if (v.data.size() > (maxChars + 1) * 2) return std::nullopt;
  std::u16string text;
  for (size_t i = 0; i + 1 < v.data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(v.data[i] | (v.data[i + 1] << 8));
    if (c == 0) return text;
    text.push_back(c);
  }
  return std::nullopt;  // no terminator inside the buffer
}

std::optional<std::vector<uint8_t>> RegKey::ReadBinary(std::u16string_view name, size_t maxBytes,
                                                       TypeCheck check) const {
  RegValue v;
  if (registry_->QueryValue(hive_, path_, name, &v) != RegResult::Ok) return std::nullopt;
  if (check == TypeCheck::Strict && v.type != RegType::Binary) return std::nullopt;
  if (v.data.size() > maxBytes) return std::nullopt;
  return std::move(v.data);
}

bool RegKey::WriteDword(std::u16string_view name, uint32_t value) const {
  uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return registry_->SetValue(hive_, path_, name, RegType::Dword, bytes) == RegResult::Ok;
}

bool RegKey::WriteString(std::u16string_view name, std::u16string_view text) const {
  std::string bytes = Utf16ToBytes(text, true);
  return registry_->SetValue(hive_, path_, name, RegType::Sz,
                             {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}) ==
         RegResult::Ok;
}

bool RegKey::WriteBinary(std::u16string_view name, std::span<const uint8_t> data) const {
  return registry_->SetValue(hive_, path_, name, RegType::Binary, data) == RegResult::Ok;
}

bool RegKey::DeleteValue(std::u16string_view name) const {
  return registry_->DeleteValue(hive_, path_, name) == RegResult::Ok;
}

bool RegKey::Flush() const { return registry_->Flush(hive_, path_) == RegResult::Ok; }

}  // namespace zorvex::platform
