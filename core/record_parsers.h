// The parsers of the table records, defined here so that a table's load loop inlines the
// parser of its record kind (one call per line otherwise). Included by core/records.h, after
// the record types; include that header, not this one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/records.h"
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

// The leading digits of eight bytes of text (at most seven, followed by a non-digit), read as
// one word instead of a byte at a time: a loop over the digits mispredicts its exit on every
// number. False when all eight bytes are digits; the caller's loop then reads the number.
[[gnu::always_inline]] inline bool ReadDigitWord(uint64_t word, uint32_t* value, size_t* count) {
  constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ULL, kLow = 0x0F0F0F0F0F0F0F0FULL;
  constexpr uint64_t kZeros = 0x3030303030303030ULL, kSixes = 0x0606060606060606ULL;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  // A byte is a digit when its high nibble is 3 and its low nibble below 10; any other byte
  // leaves a non-zero byte here, which becomes 0x80 below.
  uint64_t notDigit = ((word & kHigh) ^ kZeros) | (((word & kLow) + kSixes) & kHigh);
  uint64_t marks = (((notDigit & kLow7) + kLow7) | notDigit) & ~kLow7;
  if (marks == 0) return false;
  size_t digits =
      static_cast<size_t>(__builtin_ctzll(marks)) / 8;  // little-endian: first byte lowest
  *count = digits;
  if (digits == 0) return true;
  // The digits moved to the top bytes (zeros in front), then combined pairwise: 2, 4, 8 digits.
  uint64_t v = (word - kZeros) << (8 * (8 - digits));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFULL;
  *value = static_cast<uint32_t>(v);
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

}  // namespace zorvex
