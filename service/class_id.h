// The class identifier under which the service library is known to the shell as the phone's
// context-menu extension, in binary form and in the braced text the registry paths use.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace zorvex {

// The 16 bytes of a class identifier, laid out as the shell passes it.
struct ClassId {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

inline bool SameClassId(const ClassId& a, const ClassId& b) {
  return std::memcmp(&a, &b, sizeof(ClassId)) == 0;
}

inline constexpr ClassId kMenuExtensionClassId{
    0x4D99A542, 0x728E, 0x4844, {0xAE, 0xE9, 0x07, 0xA4, 0xE8, 0xF5, 0x14, 0x05}};
inline constexpr std::u16string_view kMenuExtensionClassText =
    u"{4D99A542-728E-4844-AEE9-07A4E8F51405}";

// Results of the library's COM exports.
inline constexpr int32_t kSOk = 0;
inline constexpr int32_t kClassNotAvailable = static_cast<int32_t>(0x80040111u);

}  // namespace zorvex
