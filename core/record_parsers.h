// The parsers of the table records, defined here so that a table's load loop inlines the
// parser of its record kind (one call per line otherwise). Include it where a table is loaded
// (RecordTable::Load finds ParseRecord here) or a line is parsed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/line_window.h"
#include "core/record_types.h"
#include "core/table_file.h"

namespace zorvex {
namespace parsing {

[[noreturn]] inline void Corrupted() { throw CTableException(kTableDataCorrupted, u""); }

// Table lines are short: the scans below are plain loops, cheaper than a library call each.
inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The offset of the first c at or after from, or npos.
inline size_t Find(std::string_view s, char c, size_t from = 0) {
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] == c) return i;
  }
  return std::string_view::npos;
}

// A decimal number the way atoi and "%d" read it: white space skipped, an optional sign, then
// digits up to the first non-digit. Overflow wraps modulo 2^32 instead of being undefined.
struct Number {
  int32_t value = 0;
  bool hasDigits = false;
  size_t end = 0;  // offset behind the last byte read
};

// The digits of a word whose top n bytes are digit values 0..9 (the bytes below them zero),
// combined pairwise: 2, 4, 8 digits. Each step is v * 10 + (v >> 8) and the like, written as
// one multiplication: (v * (10 << 8 | 1)) >> 8.
[[gnu::always_inline]] inline uint32_t CombineDigits(uint64_t v) {
  v = ((v * (10 << 8 | 1)) >> 8) & 0x00FF00FF00FF00FFULL;
  v = ((v * (100 << 16 | 1)) >> 16) & 0x0000FFFF0000FFFFULL;
  v = (v * (uint64_t{10000} << 32 | 1)) >> 32;
  return static_cast<uint32_t>(v);
}

// Each byte of word that is not a digit becomes non-zero, each digit zero.
[[gnu::always_inline]] inline uint64_t NotDigits(uint64_t word) {
  constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ULL, kLow = 0x0F0F0F0F0F0F0F0FULL;
  constexpr uint64_t kZeros = 0x3030303030303030ULL, kSixes = 0x0606060606060606ULL;
  // A byte is a digit when its high nibble is 3 and its low nibble below 10.
  return ((word & kHigh) ^ kZeros) | (((word & kLow) + kSixes) & kHigh);
}

// The leading digits of eight bytes of text (at most seven, followed by a non-digit), read as
// one word instead of a byte at a time: a loop over the digits mispredicts its exit on every
// number. False when all eight bytes are digits; the caller's loop then reads the number.
[[gnu::always_inline]] inline bool ReadDigitWord(uint64_t word, uint32_t* value, size_t* count) {
  constexpr uint64_t kZeros = 0x3030303030303030ULL, kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  // Every byte that is no digit leaves a non-zero byte here, which becomes 0x80 below.
  uint64_t notDigit = NotDigits(word);
  uint64_t marks = (((notDigit & kLow7) + kLow7) | notDigit) & ~kLow7;
  if (marks == 0) return false;
  size_t digits =
      static_cast<size_t>(__builtin_ctzll(marks)) / 8;  // little-endian: first byte lowest
  *count = digits;
  if (digits == 0) return true;
  *value = CombineDigits((word - kZeros) << (8 * (8 - digits)));
  return true;
}

[[gnu::always_inline]] inline Number ReadNumber(std::string_view s, size_t pos = 0) {
  const char* const begin = s.data();
  const char* const end = begin + s.size();
  const char* p = begin + pos;
  Number n;
  uint32_t value = 0;
  size_t count = 0;
  // The eight bytes from p; near the end of a line of at least eight bytes, its last eight
  // moved down so that zero bytes (non-digits) stand behind its end.
  const size_t left = static_cast<size_t>(end - p);
  uint64_t word = 0;
  if (left >= 8) {
    std::memcpy(&word, p, sizeof word);
  } else if (s.size() >= 8 && left != 0) {
    std::memcpy(&word, end - 8, sizeof word);
    word >>= 8 * (8 - left);
  }
  if (word != 0 && ReadDigitWord(word, &value, &count) && count != 0) {
    n.value = static_cast<int32_t>(value);
    n.hasDigits = true;
    n.end = static_cast<size_t>(p + count - begin);
    return n;
  }
  while (p != end && IsSpace(*p)) ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* digits = p;
  uint32_t magnitude = 0;
  while (p != end && static_cast<unsigned char>(*p - '0') < 10) {
    magnitude = magnitude * 10u + static_cast<uint32_t>(*p++ - '0');
  }
  n.hasDigits = p != digits;
  n.value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
  n.end = static_cast<size_t>(p - begin);
  return n;
}

inline uint16_t Read16(std::string_view s, size_t pos = 0) {
  return static_cast<uint16_t>(ReadNumber(s, pos).value);
}

// The offsets of the first two ";" of a line; a line with fewer is corrupted.
struct Separators {
  size_t first;
  size_t second;
};

inline Separators FindTwoSeparators(std::string_view line) {
  size_t first = Find(line, ';');
  if (first == std::string_view::npos) Corrupted();
  size_t second = Find(line, ';', first + 1);
  if (second == std::string_view::npos) Corrupted();
  return {first, second};
}

inline std::string_view Between(std::string_view line, Separators s) {
  return line.substr(s.first + 1, s.second - s.first - 1);
}

template <size_t N>
inline void AssignField(FieldText<N>& field, std::string_view text) {
  if (!field.Assign(text)) Corrupted();
}

// --- The same reads through a line's window (core/line_window.h) ---------------------------

// The bits of the bytes [from, to) of a line.
[[gnu::always_inline]] inline uint32_t Span(size_t from, size_t to) {
  return ((uint32_t{1} << to) - 1) & ~((uint32_t{1} << from) - 1);
}

// The number written in the n bytes (one to eight, all digits) of word's low end.
[[gnu::always_inline]] inline uint32_t DigitsValue(uint64_t word, size_t n) {
  // Digits subtracted byte by byte: a borrow runs only upwards, from bytes past the number.
  return CombineDigits((word - 0x3030303030303030ULL) << (8 * (8 - n)));
}

#if defined(__SSE2__)
// The same in the vector unit, where two numbers are combined side by side and the integer
// unit is left to the separators. A number's digit values are moved to the top of a 64-bit
// lane, as for CombineDigits: by kToTop[n + 1] bits for n digits, where 64 and more (n of 0
// or, wrapping, -1) clear the lane.
alignas(16) inline constexpr uint64_t kToTop[10] = {72, 64, 56, 48, 40, 32, 24, 16, 8, 0};

// The digit values of the n digits at text at the top of the low lane (the bytes behind them
// shifted out; 8 bytes read).
[[gnu::always_inline]] inline __m128i DigitsAtTop(const char* text, size_t n) {
  const __m128i word = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text));
  const __m128i shift = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kToTop[n + 1]));
  return _mm_sll_epi64(_mm_sub_epi8(word, _mm_set1_epi8('0')), shift);
}

// Pairs of digits (a 16-bit lane times 10 << 8 | 1 holds a * 10 + b in its high byte), then
// pairs of pairs: every 32-bit lane holds the number its four bytes write.
[[gnu::always_inline]] inline __m128i CombineDigitLanes(__m128i v) {
  v = _mm_srli_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(10 << 8 | 1)), 8);
  return _mm_madd_epi16(v, _mm_set1_epi32(1 << 16 | 100));
}

// The number of the low 64-bit lane, from its two 32-bit lanes of four digits each.
[[gnu::always_inline]] inline uint32_t LowLaneValue(__m128i lanes) {
  const __m128i high = _mm_mul_epu32(lanes, _mm_set1_epi64x(10000));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi64(high, _mm_srli_epi64(lanes, 32))));
}
#endif

// The offset of the next ";" at or after bit `from` of semicolons (line.Find(';')), or the
// line's size when there is none.
template <size_t W>
[[gnu::always_inline]] inline size_t NextOrEnd(const WindowedLine<W>& line, uint32_t semicolons,
                                               size_t from) {
  const uint32_t ahead = (semicolons | uint32_t{1} << line.size) >> from;
  return from + static_cast<size_t>(__builtin_ctz(ahead));
}

// Read16(line.text(), from): a field of one to eight digits up to the next ";" or the line's
// end is read from one word (ReadNumber at from reads the same: the byte behind the field is
// no digit); anything else the plain way.
template <size_t W>
[[gnu::always_inline]] inline uint16_t Read16(const WindowedLine<W>& line, uint32_t semicolons,
                                              size_t from) {
  const size_t to = NextOrEnd(line, semicolons, from), n = to - from;
  if (n - 1 < 8 && (line.Digits() & Span(from, to)) == Span(from, to)) {
#if defined(__SSE2__)
    return static_cast<uint16_t>(LowLaneValue(CombineDigitLanes(DigitsAtTop(line.data + from, n))));
#else
    return static_cast<uint16_t>(DigitsValue(line.window.Word(from), n));
#endif
  }
  return Read16(line.text(), from);
}

// FindTwoSeparators(line.text()) from line.Find(';').
[[gnu::always_inline]] inline Separators FindTwoSeparators(uint32_t semicolons) {
  if ((semicolons & (semicolons - 1)) == 0) Corrupted();  // fewer than two
  const size_t first = static_cast<size_t>(__builtin_ctz(semicolons));
  semicolons &= semicolons - 1;
  return {first, static_cast<size_t>(__builtin_ctz(semicolons))};
}

// The numbers of a network line of digits and ";" only, "op;code;id": an operator code of
// `op` digits (one to eight), a dialing code of `code` digits (one to four) and a country id of
// idField - 1 digits (at most four; no id when idField is 0 or 1), each number ending at a ";"
// or the line's end. Needs 24 bytes readable from text (a 16-byte window).
[[gnu::always_inline]] inline void NetworkNumbers(const char* text, uint32_t op, uint32_t code,
                                                  uint32_t idField, NetworkProviderRecord& out) {
#if defined(__SSE2__)
  // The three read together: the operator code in the low lane, the dialing code in the top
  // half of the high lane and the country id in its bottom half.
  const __m128i codeAndId =
      _mm_or_si128(DigitsAtTop(text + op + 1, code),
                   _mm_srli_epi64(DigitsAtTop(text + op + code + 2, idField - size_t{1}), 32));
  const __m128i lanes = CombineDigitLanes(_mm_unpacklo_epi64(DigitsAtTop(text, op), codeAndId));
  out.operatorCode = static_cast<int32_t>(LowLaneValue(lanes));
  out.countryCode = _mm_extract_epi16(lanes, 6);  // under 10000: each in its lane's low half
  out.countryId = static_cast<uint16_t>(_mm_extract_epi16(lanes, 4));
#else
  auto number = [&](size_t at, size_t n) -> uint32_t {
    if (n == 0) return 0;
    uint64_t word;
    std::memcpy(&word, text + at, sizeof word);
    return DigitsValue(word, n);
  };
  out.operatorCode = static_cast<int32_t>(number(0, op));
  out.countryCode = static_cast<int32_t>(number(op + 1, code));
  out.countryId = static_cast<uint16_t>(number(op + code + 2, idField == 0 ? 0 : idField - 1));
#endif
}

}  // namespace parsing

inline void ParseCountry(std::string_view text, CountryRecord& out) {
  parsing::Separators s = parsing::FindTwoSeparators(text);
  out.id = parsing::Read16(text);
  parsing::AssignField(out.name, parsing::Between(text, s));
  out.dialingCode = parsing::Read16(text, s.second + 1);
}

inline void ParseNetworkProvider(std::string_view text, NetworkProviderRecord& out) {
  // "%d;%d;": two numbers with one ";" directly behind the first; the final ";" is optional.
  parsing::Number op = parsing::ReadNumber(text);
  if (!op.hasDigits || op.end >= text.size() || text[op.end] != ';') parsing::Corrupted();
  parsing::Number country = parsing::ReadNumber(text, op.end + 1);
  if (!country.hasDigits) parsing::Corrupted();
  out.operatorCode = op.value;
  out.countryCode = country.value;
  // Behind that ";" the country's id may follow; anything else there names no country.
  out.countryId = 0;
  if (country.end < text.size() && text[country.end] == ';') {
    parsing::Number id = parsing::ReadNumber(text, country.end + 1);
    if (id.hasDigits && id.value > 0 && id.value <= 0xFFFF) {
      out.countryId = static_cast<uint16_t>(id.value);
    }
  }
}

inline void ParseCardProvider(std::string_view text, CardProviderRecord& out) {
  parsing::Separators s = parsing::FindTwoSeparators(text);
  out.id = parsing::Read16(text);
  std::string_view stem = parsing::Between(text, s);
  // Table text must never steer a path: a stem that is not a plain file name is malformed.
  if (!IsSafeFileStem(stem)) parsing::Corrupted();
  parsing::AssignField(out.stem, stem);
  parsing::AssignField(out.displayName, text.substr(s.second + 1));
}

inline void ParseAccessNumber(std::string_view text, AccessNumberRecord& out) {
  parsing::Separators s = parsing::FindTwoSeparators(text);
  out.countryCode = parsing::Read16(text);
  parsing::AssignField(out.number, parsing::Between(text, s));
  out.comment.reset();
  // Behind the second ";" the text up to the first blank is ignored; a comment is a "(" right
  // after that blank and runs to the next ")", which must then be there.
  std::string_view rest = text.substr(s.second + 1);
  size_t blank = std::min(parsing::Find(rest, ' '), parsing::Find(rest, '\t'));
  if (blank == std::string_view::npos || blank + 1 >= rest.size() || rest[blank + 1] != '(') {
    return;
  }
  size_t open = blank + 1;
  size_t close = parsing::Find(rest, ')', open + 1);
  if (close == std::string_view::npos) parsing::Corrupted();
  std::string_view comment = rest.substr(open + 1, close - open - 1);
  if (comment.size() > 63) parsing::Corrupted();
  out.comment.emplace(comment);
}

inline void ParseCountryCode(std::string_view text, CountryCodeRecord& out) {
  parsing::Separators s = parsing::FindTwoSeparators(text);
  out.dialingCode = parsing::Read16(text, s.second + 1);
}

// The same parsers over a line seen through its window: the same records and the same errors,
// without a walk over the line per field. Card providers' lines, mostly longer than a window,
// take the plain parser.
namespace windowed {

template <size_t W>
[[gnu::always_inline]] inline void ParseCountry(const WindowedLine<W>& line, CountryRecord& out) {
  const uint32_t semicolons = line.Find(';');
  parsing::Separators s = parsing::FindTwoSeparators(semicolons);
  out.id = parsing::Read16(line, semicolons, 0);
  parsing::AssignField(out.name, parsing::Between(line.text(), s));
  out.dialingCode = parsing::Read16(line, semicolons, s.second + 1);
}

template <size_t W>
[[gnu::always_inline]] inline void ParseNetworkProvider(const WindowedLine<W>& line,
                                                        NetworkProviderRecord& out) {
  // A line of digits and ";" only, an operator code of one to eight digits, a dialing code of
  // one to four and a country id of at most four (none when the line ends after the dialing
  // code or has nothing behind its second ";"): the three ";" that end them are found at once
  // and the three numbers read side by side (parsing::NetworkNumbers).
  const uint32_t bits = line.Bits(), end = bits + 1;
  const uint32_t semicolons = line.Find(';');
  const uint32_t second = semicolons & (semicolons - 1), third = second & (second - 1);
  const uint32_t op = static_cast<uint32_t>(__builtin_ctz(semicolons | end));
  const uint32_t code = static_cast<uint32_t>(__builtin_ctz(second | end)) - op - 1;
  // The country id with its ";": 0 when the line ends behind the dialing code.
  const uint32_t idField = static_cast<uint32_t>(__builtin_ctz(third | end)) - op - code - 1;
  if (op - 1 < 8 && code - 1 < 4 && idField <= 5 && (line.Digits() | semicolons) == bits) {
    parsing::NetworkNumbers(line.data, op, code, idField, out);
    return;
  }
  zorvex::ParseNetworkProvider(line.text(), out);  // any other line, and every error, the plain way
}

template <size_t W>
[[gnu::always_inline]] inline void ParseAccessNumber(const WindowedLine<W>& line,
                                                     AccessNumberRecord& out) {
  const uint32_t semicolons = line.Find(';');
  parsing::Separators s = parsing::FindTwoSeparators(semicolons);
  out.countryCode = parsing::Read16(line, semicolons, 0);
  parsing::AssignField(out.number, parsing::Between(line.text(), s));
  out.comment.reset();
  // As above: the first blank behind the second ";", a "(" right after it, the next ")".
  const size_t rest = s.second + 1;
  const uint32_t blanks = (line.Find(' ') | line.Find('\t')) >> rest;
  if (blanks == 0) return;
  const size_t open = rest + static_cast<size_t>(__builtin_ctz(blanks)) + 1;
  if (open >= line.size || line.data[open] != '(') return;
  const uint32_t closes = line.Find(')') >> (open + 1);
  if (closes == 0) parsing::Corrupted();
  const size_t close = open + 1 + static_cast<size_t>(__builtin_ctz(closes));
  out.comment.emplace(line.data + open + 1, close - open - 1);  // a window holds under 64
}

template <size_t W>
[[gnu::always_inline]] inline void ParseCountryCode(const WindowedLine<W>& line,
                                                    CountryCodeRecord& out) {
  const uint32_t semicolons = line.Find(';');
  parsing::Separators s = parsing::FindTwoSeparators(semicolons);
  out.dialingCode = parsing::Read16(line, semicolons, s.second + 1);
}

}  // namespace windowed

// The parser of each record kind, which RecordTable<Record>::Load(files, path) calls.
inline void ParseRecord(std::string_view line, CountryRecord& out) { ParseCountry(line, out); }
inline void ParseRecord(std::string_view line, NetworkProviderRecord& out) {
  ParseNetworkProvider(line, out);
}
inline void ParseRecord(std::string_view line, CardProviderRecord& out) {
  ParseCardProvider(line, out);
}
inline void ParseRecord(std::string_view line, AccessNumberRecord& out) {
  ParseAccessNumber(line, out);
}
inline void ParseRecord(std::string_view line, CountryCodeRecord& out) {
  ParseCountryCode(line, out);
}
template <size_t W>
[[gnu::always_inline]] inline void ParseRecord(const WindowedLine<W>& line, CountryRecord& out) {
  windowed::ParseCountry(line, out);
}
template <size_t W>
[[gnu::always_inline]] inline void ParseRecord(const WindowedLine<W>& line,
                                               NetworkProviderRecord& out) {
  windowed::ParseNetworkProvider(line, out);
}
template <size_t W>
[[gnu::always_inline]] inline void ParseRecord(const WindowedLine<W>& line,
                                               CardProviderRecord& out) {
  ParseCardProvider(line.text(), out);
}
template <size_t W>
[[gnu::always_inline]] inline void ParseRecord(const WindowedLine<W>& line,
                                               AccessNumberRecord& out) {
  windowed::ParseAccessNumber(line, out);
}
template <size_t W>
[[gnu::always_inline]] inline void ParseRecord(const WindowedLine<W>& line,
                                               CountryCodeRecord& out) {
  windowed::ParseCountryCode(line, out);
}

}  // namespace zorvex
