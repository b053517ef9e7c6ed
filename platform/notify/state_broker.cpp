/*
 * Extracts a value's leading little-endian word.
 */
#include "platform/notify/state_broker.h"

namespace zorvex::platform {

// Bytes {0x01, 0x02} give 0x0201; empty data gives 0.
uint32_t FirstWord(std::span<const uint8_t> data) {
  uint32_t word = 0;
  for (size_t i = 0; i < 4 && i < data.size(); ++i)
    word |= static_cast<uint32_t>(data[i]) << (8 * i);
  return word;
}

}  // namespace zorvex::platform
