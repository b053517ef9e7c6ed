// What the fuzz targets share: a check that stops the run with a message when a property the
// code promises does not hold (a crash or a sanitizer report stops it anyway).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zorvex::fuzz {

inline void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// The input as text of 16-bit characters (pairs of bytes, little-endian), as device paths and
// registry keys arrive from the tools.
inline std::u16string Utf16Of(const uint8_t* data, size_t size) {
  std::u16string out;
  for (size_t i = 0; i + 1 < size; i += 2) out.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  return out;
}

}  // namespace zorvex::fuzz
