/*
 * Opens a key by checking or creating it, then answers each read by wrapping QueryValue's answer
 * in a RegRead. That RegRead is decoded by the same DwordOf, StringOf and BinaryOf that batched
 * QueryValues results use, so single and batched reads follow one set of rules. Writes encode with
 * DwordBytes and StringBytes and report only whether the registry answered Ok.
 */
#include "platform/registry/reg_key.h"

#include "platform/base/text.h"

namespace zorvex::platform {

std::optional<RegKey> RegKey::Open(Registry& registry, Hive hive, std::u16string_view path) {
  // Only existence is checked here. If the key is deleted later, reads give nullopt and writes
  // return false.
  if (!registry.KeyExists(hive, path)) return std::nullopt;
  return RegKey(registry, hive, path);
}

std::optional<RegKey> RegKey::Create(Registry& registry, Hive hive, std::u16string_view path) {
  // Both NotFound and Failed give nullopt; the caller cannot tell them apart.
  if (registry.CreateKey(hive, path) != RegResult::Ok) return std::nullopt;
  return RegKey(registry, hive, path);
}

namespace {

// The value of a read, as a query answered it; nullptr when it found nothing usable.
const RegValue* Found(const RegRead& read, RegType type, TypeCheck check) {
  if (read.result != RegResult::Ok) return nullptr;
  // Under Lenient, the stored bytes are used whatever type they were written with.
  if (check == TypeCheck::Strict && read.value.type != type) return nullptr;
  return &read.value;
}

RegRead Query(Registry& registry, Hive hive, const std::u16string& path, std::u16string_view name) {
  RegRead r;  // only the answer matters to the decoding
  r.result = registry.QueryValue(hive, path, name, &r.value);
  return r;
}

}  // namespace

std::optional<uint32_t> DwordOf(const RegRead& read, TypeCheck check) {
  const RegValue* v = Found(read, RegType::Dword, check);
  // Example: bytes 01 02 00 00 give 0x201, that is 513. Data of 3 or 5 bytes reads as missing.
  if (!v || v->data.size() != 4) return std::nullopt;
  return static_cast<uint32_t>(v->data[0]) | static_cast<uint32_t>(v->data[1]) << 8 |
         static_cast<uint32_t>(v->data[2]) << 16 | static_cast<uint32_t>(v->data[3]) << 24;
}

std::optional<std::u16string> StringOf(const RegRead& read, size_t maxChars, TypeCheck check) {
  const RegValue* v = Found(read, RegType::Sz, check);
  // The buffer holds maxChars + 1 UTF-16 units. With maxChars 3 at most 8 bytes pass, and "abc"
  // with its terminator is exactly 8 bytes.
  if (!v || v->data.size() > (maxChars + 1) * 2) return std::nullopt;
  std::u16string text;
  // Units are read little-endian, and an odd trailing byte is ignored. The text ends at the first
  // zero, so any data after it is dropped.
  for (size_t i = 0; i + 1 < v->data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(v->data[i] | (v->data[i + 1] << 8));
    if (c == 0) return text;
    text.push_back(c);
  }
  return std::nullopt;  // no terminator inside the buffer
}

std::optional<std::vector<uint8_t>> BinaryOf(const RegRead& read, size_t maxBytes,
                                             TypeCheck check) {
  const RegValue* v = Found(read, RegType::Binary, check);
  if (!v || v->data.size() > maxBytes) return std::nullopt;
  return v->data;
}

std::vector<uint8_t> DwordBytes(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

std::vector<uint8_t> StringBytes(std::u16string_view text) {
  std::string bytes = Utf16ToBytes(text, true);
  return {bytes.begin(), bytes.end()};
}

std::optional<uint32_t> RegKey::ReadDword(std::u16string_view name, TypeCheck check) const {
  return DwordOf(Query(*registry_, hive_, path_, name), check);
}

std::optional<std::u16string> RegKey::ReadString(std::u16string_view name, size_t maxChars,
                                                 TypeCheck check) const {
  return StringOf(Query(*registry_, hive_, path_, name), maxChars, check);
}

std::optional<std::vector<uint8_t>> RegKey::ReadBinary(std::u16string_view name, size_t maxBytes,
                                                       TypeCheck check) const {
  RegRead r = Query(*registry_, hive_, path_, name);
  // Same rules as BinaryOf, but the bytes are moved out of the local read instead of copied.
  if (!Found(r, RegType::Binary, check) || r.value.data.size() > maxBytes) return std::nullopt;
  return std::move(r.value.data);
}

bool RegKey::WriteDword(std::u16string_view name, uint32_t value) const {
  // SetValue does not create keys, so a key deleted after opening makes this return false.
  return registry_->SetValue(hive_, path_, name, RegType::Dword, DwordBytes(value)) ==
         RegResult::Ok;
}

bool RegKey::WriteString(std::u16string_view name, std::u16string_view text) const {
  return registry_->SetValue(hive_, path_, name, RegType::Sz, StringBytes(text)) == RegResult::Ok;
}

bool RegKey::WriteBinary(std::u16string_view name, std::span<const uint8_t> data) const {
  return registry_->SetValue(hive_, path_, name, RegType::Binary, data) == RegResult::Ok;
}

bool RegKey::DeleteValue(std::u16string_view name) const {
  return registry_->DeleteValue(hive_, path_, name) == RegResult::Ok;
}

bool RegKey::Flush() const { return registry_->Flush(hive_, path_) == RegResult::Ok; }

}  // namespace zorvex::platform
