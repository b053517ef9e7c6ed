// Whole-window byte comparisons over table text, for loading at speed.
//
// A line of a table is short: the parsers of the common record kinds find every separator of a
// line at once, as bits of one comparison of a 16- or 32-byte window at the line's start, instead
// of walking the line once per field (each walk's exit is mispredicted on almost every line). The
// window reads past the line's end, so it is offered only where the text continues far enough
// (TableFile::ForEachLineWindowed); every other line goes through the plain parsers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvex {

// The kBytes (16 or 32) at a position of the text, compared a whole window at a time.
template <size_t kWidth>
class LineWindow {
  static_assert(kWidth == 16 || kWidth == 32);

 public:
  static constexpr size_t kBytes = kWidth;
  // Bytes a caller guarantees readable from the window's start: the window itself, and a word
  // read at any offset inside it (a number's digits are read eight bytes at a time).
  static constexpr size_t kReadable = kBytes + 8;

  explicit LineWindow(const char* at) : at_(at) {
#if defined(__SSE2__)
    lo_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    if constexpr (kWidth == 32) hi_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
#endif
  }

  // Bit i is set when byte i of the window is c.
  uint32_t Matches(char c) const {
#if defined(__SSE2__)
    const __m128i k = _mm_set1_epi8(c);
    return Bits(_mm_cmpeq_epi8(lo_, k), _mm_cmpeq_epi8(hi_, k));
#else
    uint32_t bits = 0;
    for (size_t i = 0; i < kBytes; ++i) bits |= static_cast<uint32_t>(at_[i] == c) << i;
    return bits;
#endif
  }

  // Bit i is set when byte i of the window is a decimal digit.
  uint32_t Digits() const {
#if defined(__SSE2__)
    // c - '0' taken unsigned is below 10 exactly for a digit: min(d, 9) == d.
    const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
    const __m128i lo = _mm_sub_epi8(lo_, zero), hi = _mm_sub_epi8(hi_, zero);
    return Bits(_mm_cmpeq_epi8(_mm_min_epu8(lo, nine), lo),
                _mm_cmpeq_epi8(_mm_min_epu8(hi, nine), hi));
#else
    uint32_t bits = 0;
    for (size_t i = 0; i < kBytes; ++i) {
      bits |= static_cast<uint32_t>(static_cast<unsigned char>(at_[i] - '0') < 10) << i;
    }
    return bits;
#endif
  }

  // Eight bytes from offset at (at most kBytes) as a little-endian word.
  uint64_t Word(size_t at) const {
    uint64_t word;
    std::memcpy(&word, at_ + at, sizeof word);
    return word;
  }

 private:
#if defined(__SSE2__)
  static uint32_t Bits(__m128i lo, __m128i hi) {
    uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(lo));
    if constexpr (kWidth == 32) bits |= static_cast<uint32_t>(_mm_movemask_epi8(hi)) << 16;
    return bits;
  }
  __m128i lo_, hi_ = _mm_setzero_si128();
#endif
  const char* at_;
};

// A line shorter than its window (its CR not counted) seen through the window at its start.
// The bytes behind the line belong to the following lines and are never part of a field:
// every search is cut at the line's end.
template <size_t kWidth>
struct WindowedLine {
  static constexpr size_t kMaxBytes = kWidth - 1;

  const char* data;
  size_t size;
  LineWindow<kWidth> window;

  std::string_view text() const { return {data, size}; }
  // Bit i is set when text()[i] is c.
  uint32_t Find(char c) const { return window.Matches(c) & Bits(); }
  // Bit i is set when text()[i] is a decimal digit.
  uint32_t Digits() const { return window.Digits() & Bits(); }
  // A bit for every byte of the line.
  uint32_t Bits() const { return (uint32_t{1} << size) - 1; }
};

// The number of set bits. The product is built for every x86-64, whose popcnt instruction is
// not a given: std::popcount would be a library call there.
inline size_t CountBits(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ULL;
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<size_t>((x * 0x0101010101010101ULL) >> 56);
}

// The offset of the lowest set bit; 63 when none is set.
inline size_t LowestBit(uint64_t x) {
  return static_cast<size_t>(__builtin_ctzll(x | uint64_t{1} << 63));
}

// The line ends of a table text: the offset of every CR in order (a table is under 64 KB),
// and whether the text holds a NUL.
struct LineEnds {
  std::unique_ptr<uint16_t[]> offsets;
  size_t count = 0;
  bool hasNul = false;
};

// The CRs among 64 bytes as bits, and whether a NUL is among them.
class Block64 {
 public:
  explicit Block64(const uint8_t* p) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), zero = _mm_setzero_si128();
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    auto bits = [](__m128i eq) {
      return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(eq)));
    };
    crs_ = bits(_mm_cmpeq_epi8(v0, cr)) | bits(_mm_cmpeq_epi8(v1, cr)) << 16 |
           bits(_mm_cmpeq_epi8(v2, cr)) << 32 | bits(_mm_cmpeq_epi8(v3, cr)) << 48;
    const __m128i nuls =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v0, zero), _mm_cmpeq_epi8(v1, zero)),
                     _mm_or_si128(_mm_cmpeq_epi8(v2, zero), _mm_cmpeq_epi8(v3, zero)));
    hasNul_ = _mm_movemask_epi8(nuls) != 0;
#else
    for (int i = 0; i < 64; ++i) {
      crs_ |= static_cast<uint64_t>(p[i] == '\r') << i;
      hasNul_ |= p[i] == 0;
    }
#endif
  }
  uint64_t crs() const { return crs_; }
  bool hasNul() const { return hasNul_; }

 private:
  uint64_t crs_ = 0;
  bool hasNul_ = false;
};

// One pass over the text, 64 bytes at a time. The offsets of a block's CRs are written eight
// at a time whether or not there are eight (the array has room behind the last), so that
// the number of CRs of a block, which varies from block to block, steers no branch but in a
// block of more than eight short lines.
inline LineEnds FindLineEnds(const uint8_t* text, size_t size) {
  constexpr size_t kBatch = 8;
  LineEnds ends;
  ends.offsets.reset(new uint16_t[size + kBatch]);
  uint16_t* out = ends.offsets.get();
  bool hasNul = false;
  auto take = [&](uint64_t crs, size_t base) __attribute__((always_inline)) {
    const size_t n = CountBits(crs);
#pragma GCC unroll 8
    for (size_t k = 0; k < kBatch; ++k) {
      out[k] = static_cast<uint16_t>(base + LowestBit(crs));
      crs &= crs - 1;
    }
    for (size_t k = kBatch; k < n; ++k) {
      out[k] = static_cast<uint16_t>(base + LowestBit(crs));
      crs &= crs - 1;
    }
    out += n;
  };
  size_t base = 0;
  for (; size - base >= 64; base += 64) {
    const Block64 block(text + base);
    hasNul |= block.hasNul();
    take(block.crs(), base);
  }
  if (base < size) {  // the last bytes, with zeros behind them that are not the text's
    uint8_t tail[64];
    std::memset(tail, '\r', sizeof tail);
    std::memcpy(tail, text + base, size - base);
    hasNul |= std::memchr(tail, 0, size - base) != nullptr;
    take(Block64(tail).crs() & ((uint64_t{1} << (size - base)) - 1), base);
  }
  ends.count = static_cast<size_t>(out - ends.offsets.get());
  ends.hasNul = hasNul;
  return ends;
}

}  // namespace zorvex
