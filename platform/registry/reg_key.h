// A key of the registry opened the way the product opens keys, with reads that behave as the
// product expects: a value that is missing, longer than the reader's buffer, or a string
// without its terminator inside the buffer reads as missing (nullopt), so that the reader's
// default applies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace zorvex::platform {

// Whether a read accepts a value of another type than the one asked for. The call-time dialog
// is strict; the service and the applet take the stored bytes whatever the type.
enum class TypeCheck { Lenient, Strict };

// The read rules of RegKey for a value already read (as Registry::QueryValues gives them):
// nullopt for a read that found nothing, and as RegKey's reads below.
std::optional<uint32_t> DwordOf(const RegRead& read, TypeCheck check = TypeCheck::Lenient);
std::optional<std::u16string> StringOf(const RegRead& read, size_t maxChars,
                                       TypeCheck check = TypeCheck::Lenient);
std::optional<std::vector<uint8_t>> BinaryOf(const RegRead& read, size_t maxBytes,
                                             TypeCheck check = TypeCheck::Lenient);
// The bytes RegKey writes for a double word and for a string (with its terminating zero).
std::vector<uint8_t> DwordBytes(uint32_t value);
std::vector<uint8_t> StringBytes(std::u16string_view text);

class RegKey {
 public:
  // An existing key, or nullopt.
  static std::optional<RegKey> Open(Registry& registry, Hive hive, std::u16string_view path);
  // The key, created with its parents when missing; nullopt when it cannot be created.
  static std::optional<RegKey> Create(Registry& registry, Hive hive, std::u16string_view path);

  // Exactly 4 bytes read as a little-endian 32-bit word.
  std::optional<uint32_t> ReadDword(std::u16string_view name,
                                    TypeCheck check = TypeCheck::Lenient) const;
  // A string read into a buffer of maxChars + 1 UTF-16 characters: longer data, or no
  // terminating zero inside it, reads as missing. Returns the text before the terminator.
  std::optional<std::u16string> ReadString(std::u16string_view name, size_t maxChars,
                                           TypeCheck check = TypeCheck::Lenient) const;
  // Binary data of at most maxBytes.
  std::optional<std::vector<uint8_t>> ReadBinary(std::u16string_view name, size_t maxBytes,
                                                 TypeCheck check = TypeCheck::Lenient) const;

  // Writes are not checked by the product; the result is returned for tools and tests.
  bool WriteDword(std::u16string_view name, uint32_t value) const;
  // Written with its terminating zero: (length + 1) * 2 bytes.
  bool WriteString(std::u16string_view name, std::u16string_view text) const;
  bool WriteBinary(std::u16string_view name, std::span<const uint8_t> data) const;
  bool DeleteValue(std::u16string_view name) const;
  bool Flush() const;

  Hive hive() const { return hive_; }
  const std::u16string& path() const { return path_; }
  Registry& registry() const { return *registry_; }

 private:
  RegKey(Registry& registry, Hive hive, std::u16string_view path)
      : registry_(&registry), hive_(hive), path_(path) {}
  Registry* registry_;
  Hive hive_;
  std::u16string path_;
};

}  // namespace zorvex::platform
