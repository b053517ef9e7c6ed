// The applet's printf-style formatter for UTF-16 formats. Arguments are typed values, not a
// C argument list, so a format that asks for more or other arguments than given prints an
// empty text or 0 instead of reading past the arguments.
//
// Conversions: %d %i (signed), %u, %x %X (hexadecimal), %c, %s and %S (text; wide or 8-bit
// arguments alike), %% ; flags '-' and '0' and a width, e.g. "%02d", "%-8s".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zorvex::applet {

struct FormatArg {
  enum class Kind { kSigned, kUnsigned, kWide, kNarrow } kind = Kind::kSigned;
  int64_t s = 0;
  uint64_t u = 0;
  const char16_t* wide = nullptr;
  const char* narrow = nullptr;

  template <typename T>
  requires std::is_integral_v<T> FormatArg(T v) {
    if constexpr (std::is_signed_v<T>) {
      kind = Kind::kSigned, s = v, u = static_cast<uint64_t>(v);
    } else {
      kind = Kind::kUnsigned, u = v, s = static_cast<int64_t>(v);
    }
  }
  FormatArg(const char16_t* text) : kind(Kind::kWide), wide(text) {}
  FormatArg(const char* text) : kind(Kind::kNarrow), narrow(text) {}
};

// Formats into at most maxChars characters (the rest is cut off).
std::u16string FormatWide(std::u16string_view format, const std::vector<FormatArg>& args,
                          size_t maxChars);

}  // namespace zorvex::applet
