// The values a calling-card dial string is composed from, gathered either from the published
// defaults in the registry or from the user's data files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorvex {

struct DialValues {
  std::u16string accessNumber;    // at most 19 characters
  std::u16string accountNumber;   // at most 15 characters
  std::u16string pin;             // plain, at most 15 characters; never logged or printed
  std::vector<uint8_t> sequence;  // the dialing sequence's meaningful bytes; empty: none
  // The home country's dialing code in force: it decides whether "011" is an international
  // prefix (only at home code 1) when the destination is written into the dial string.
  uint32_t homeCode = 0;
  // The card has a PIN that cannot be opened (lost key, tampered value): composing fails
  // rather than dial the card without it.
  bool pinUnreadable = false;
};

}  // namespace zorvex
