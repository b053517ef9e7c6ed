/*
 * Maps the schema definitions to platform registry calls. Each function uses the override key when
 * one is given, and otherwise the definition's own key. Values defined with no key (the call-kind
 * ones) therefore need one. Reads and deletes open existing keys only, while writes create them.
 * SetOf, DeleteOf and ReadOf build change or query descriptions without touching the registry.
 */
#include "core/registry_schema.h"

namespace zorvex::schema {

// Any call kind other than 0 maps to Local, for example 1 or 7.
const KeyDef& CallKindKeyOf(int callKind) { return callKind == 0 ? kInternationalKey : kLocalKey; }

std::optional<platform::RegKey> OpenKey(platform::Registry& reg, const KeyDef& key) {
  return platform::RegKey::Open(reg, key.hive, key.path);
}

std::optional<platform::RegKey> CreateKey(platform::Registry& reg, const KeyDef& key) {
  return platform::RegKey::Create(reg, key.hive, key.path);
}

std::optional<uint32_t> Read(platform::Registry& reg, const DwordValue& v, TypeCheck check,
                             const KeyDef* key) {
  auto k = OpenKey(reg, key ? *key : *v.key);
  // A missing key reads as a missing value, not as a failure.
  if (!k) return std::nullopt;
  return k->ReadDword(v.name, check);
}

std::optional<std::u16string> Read(platform::Registry& reg, const StringValue& v, TypeCheck check,
                                   const KeyDef* key) {
  auto k = OpenKey(reg, key ? *key : *v.key);
  if (!k) return std::nullopt;
  // Reads with readChars, not maxChars, so the stored protected PIN (up to 255) fits though the
  // PIN itself is at most 15.
  return k->ReadString(v.name, v.readChars, check);
}

// For example, a missing "PhoneSettings" reads as 3.
uint32_t ReadOr(platform::Registry& reg, const DwordValue& v, TypeCheck check, const KeyDef* key) {
  return Read(reg, v, check, key).value_or(v.fallback);
}

bool Write(platform::Registry& reg, const DwordValue& v, uint32_t value, const KeyDef* key) {
  // Creating the key lets a first write succeed. False means the key could not be made or the
  // write failed.
  auto k = CreateKey(reg, key ? *key : *v.key);
  return k && k->WriteDword(v.name, value);
}

bool Write(platform::Registry& reg, const StringValue& v, std::u16string_view text,
           const KeyDef* key) {
  auto k = CreateKey(reg, key ? *key : *v.key);
  return k && k->WriteString(v.name, text);
}

bool Delete(platform::Registry& reg, const StringValue& v, const KeyDef* key) {
  // Opens without creating, so a missing key gives false and adds nothing.
  auto k = OpenKey(reg, key ? *key : *v.key);
  return k && k->DeleteValue(v.name);
}

bool Flush(platform::Registry& reg, const KeyDef& key) {
  auto k = OpenKey(reg, key);
  return k && k->Flush();
}

platform::RegWrite SetOf(const DwordValue& v, uint32_t value, const KeyDef* key) {
  const KeyDef& k = key ? *key : *v.key;
  // DwordBytes encodes the value as the bytes of a Dword entry.
  return platform::RegWrite::Set(k.hive, k.path, v.name, platform::RegType::Dword,
                                 platform::DwordBytes(value));
}

platform::RegWrite SetOf(const StringValue& v, std::u16string_view text, const KeyDef* key) {
  const KeyDef& k = key ? *key : *v.key;
  return platform::RegWrite::Set(k.hive, k.path, v.name, platform::RegType::Sz,
                                 platform::StringBytes(text));
}

platform::RegWrite SetOf(const BinaryValue& v, std::span<const uint8_t> bytes, const KeyDef* key) {
  const KeyDef& k = key ? *key : *v.key;
  return platform::RegWrite::Set(k.hive, k.path, v.name, platform::RegType::Binary, bytes);
}

// The DwordValue serves only to pick this overload; its fields are not read.
std::optional<uint32_t> ValueOf(const platform::RegRead& read, const DwordValue&, TypeCheck check) {
  return platform::DwordOf(read, check);
}

std::optional<std::u16string> ValueOf(const platform::RegRead& read, const StringValue& v,
                                      TypeCheck check) {
  return platform::StringOf(read, v.readChars, check);
}

std::optional<std::vector<uint8_t>> ValueOf(const platform::RegRead& read, const BinaryValue& v,
                                            TypeCheck check) {
  // The definition's size, 128 for "Sequence", is passed to BinaryOf as the limit.
  return platform::BinaryOf(read, v.size, check);
}

}  // namespace zorvex::schema
