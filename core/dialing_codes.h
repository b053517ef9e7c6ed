// The set of dialing codes a country table holds, kept beside the table so that finding the
// country of a number costs one look-up per digit of the longest code (five at most) instead
// of a walk over every country.
#pragma once

#include <array>
#include <cstdint>

namespace zorvex {

class DialingCodeSet {
 public:
  static constexpr uint32_t kMaxCode = 0xFFFF;  // dialing codes are 16-bit
  static constexpr size_t kMaxCodeDigits = 5;

  void Add(uint32_t code) {
    if (code <= kMaxCode) bits_[code / 64] |= uint64_t{1} << (code % 64);
  }
  bool Contains(uint32_t code) const {
    return code <= kMaxCode && (bits_[code / 64] >> (code % 64) & 1) != 0;
  }
  void Clear() { bits_.fill(0); }

 private:
  std::array<uint64_t, (kMaxCode + 1) / 64> bits_{};
};

// Records that carry a country dialing code (the full and the service's reduced country
// records) get the set; the tables of other records carry nothing extra.
template <typename Record>
concept HasDialingCode = requires(const Record& r) {
  r.dialingCode;
};

}  // namespace zorvex
