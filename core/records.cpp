#include "core/records.h"

#include <algorithm>
#include <cstring>

namespace zorvex {
namespace {

[[noreturn]] void Corrupted() { throw CTableException(kTableDataCorrupted, u""); }

// Table lines are short: the scans below are plain loops, cheaper than a library call each.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The offset of the first c at or after from, or npos.
size_t Find(std::string_view s, char c, size_t from = 0) {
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

uint16_t Read16(std::string_view s, size_t pos = 0) {
  return static_cast<uint16_t>(ReadNumber(s, pos).value);
}

// The offsets of the first two ";" of a line; a line with fewer is corrupted.
struct Separators {
  size_t first;
  size_t second;
};

Separators FindTwoSeparators(std::string_view line) {
  size_t first = Find(line, ';');
  if (first == std::string_view::npos) Corrupted();
  size_t second = Find(line, ';', first + 1);
  if (second == std::string_view::npos) Corrupted();
  return {first, second};
}

std::string_view Between(std::string_view line, Separators s) {
  return line.substr(s.first + 1, s.second - s.first - 1);
}

template <size_t N>
void AssignField(FieldText<N>& field, std::string_view text) {
  if (!field.Assign(text)) Corrupted();
}

}  // namespace

void ParseCountry(std::string_view text, CountryRecord& out) {
  Separators s = FindTwoSeparators(text);
  out.id = Read16(text);
  AssignField(out.name, Between(text, s));
  out.dialingCode = Read16(text, s.second + 1);
}

void ParseNetworkProvider(std::string_view text, NetworkProviderRecord& out) {
  // "%d;%d;": two numbers with one ";" directly behind the first; the final ";" is optional.
  Number op = ReadNumber(text);
  if (!op.hasDigits || op.end >= text.size() || text[op.end] != ';') Corrupted();
  Number country = ReadNumber(text, op.end + 1);
  if (!country.hasDigits) Corrupted();
  out.operatorCode = op.value;
  out.countryCode = country.value;
}

bool IsSafeFileStem(std::string_view stem) {
  if (stem.empty() || stem.find("..") != std::string_view::npos) return false;
  for (char c : stem) {
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

void ParseCardProvider(std::string_view text, CardProviderRecord& out) {
  Separators s = FindTwoSeparators(text);
  out.id = Read16(text);
  std::string_view stem = Between(text, s);
  // Table text must never steer a path: a stem that is not a plain file name is malformed.
  if (!IsSafeFileStem(stem)) Corrupted();
  AssignField(out.stem, stem);
  AssignField(out.displayName, text.substr(s.second + 1));
}

void ParseAccessNumber(std::string_view text, AccessNumberRecord& out) {
  Separators s = FindTwoSeparators(text);
  out.countryCode = Read16(text);
  AssignField(out.number, Between(text, s));
  out.comment.reset();
  // Behind the second ";" the text up to the first blank is ignored; a comment is a "(" right
  // after that blank and runs to the next ")", which must then be there.
  std::string_view rest = text.substr(s.second + 1);
  size_t blank = std::min(Find(rest, ' '), Find(rest, '\t'));
  if (blank == std::string_view::npos || blank + 1 >= rest.size() || rest[blank + 1] != '(') {
    return;
  }
  size_t open = blank + 1;
  size_t close = Find(rest, ')', open + 1);
  if (close == std::string_view::npos) Corrupted();
  std::string_view comment = rest.substr(open + 1, close - open - 1);
  if (comment.size() > 63) Corrupted();
  out.comment.emplace(comment);
}

void ParseCountryCode(std::string_view text, CountryCodeRecord& out) {
  Separators s = FindTwoSeparators(text);
  out.dialingCode = Read16(text, s.second + 1);
}

const CountryRecord* FindCountry(const RecordTable<CountryRecord>& countries, uint32_t id) {
  for (const auto& c : countries) {
    if (c->id == id) return c;
  }
  return nullptr;
}

uint16_t CountryDialingCode(const RecordTable<CountryRecord>& countries, uint32_t id) {
  const CountryRecord* c = FindCountry(countries, id);
  return c ? c->dialingCode : 0;
}

std::vector<const CountryRecord*> CountriesWithDialingCode(
    const RecordTable<CountryRecord>& countries, uint32_t dialingCode) {
  std::vector<const CountryRecord*> found;
  for (const auto& c : countries) {
    if (c->dialingCode == dialingCode) found.push_back(c);
  }
  return found;
}

int32_t NetworkCountryCode(const RecordTable<NetworkProviderRecord>& networks,
                           int32_t operatorCode) {
  if (operatorCode == 0) return 0;
  for (const auto& n : networks) {
    if (n->operatorCode == operatorCode) return n->countryCode;
  }
  return 0;
}

const CardProviderRecord* FindCardProvider(const RecordTable<CardProviderRecord>& providers,
                                           uint32_t id) {
  for (const auto& p : providers) {
    if (p->id == id) return p;
  }
  return nullptr;
}

std::vector<const AccessNumberRecord*> AccessNumbersFor(
    const RecordTable<AccessNumberRecord>& numbers, uint32_t dialingCode) {
  std::vector<const AccessNumberRecord*> found;
  for (const auto& n : numbers) {
    if (n->countryCode == dialingCode) found.push_back(n);
  }
  return found;
}

std::u16string AccessNumberDisplay(const AccessNumberRecord& record) {
  std::string text = record.number.str();
  if (record.comment) text += " (" + *record.comment + ")";
  std::u16string shown = platform::AnsiToUtf16(text);
  if (shown.size() > kAccessNumberDisplayChars) shown.resize(kAccessNumberDisplayChars);
  return shown;
}

std::u16string_view AccessNumberDialablePart(std::u16string_view shown) {
  while (!shown.empty() && (shown.back() == u' ' || shown.back() == u'\t')) shown.remove_suffix(1);
  if (!shown.ends_with(u')')) return shown;
  // A comment holds no ")", so it opens at the first " (" behind any earlier ")".
  size_t earlierClose = shown.substr(0, shown.size() - 1).rfind(u')');
  size_t from = earlierClose == std::u16string_view::npos ? 0 : earlierClose + 1;
  size_t open = shown.find(u" (", from);
  if (open == std::u16string_view::npos) return shown;
  return shown.substr(0, open);
}

std::u16string AccessNumberFileName(const CardProviderRecord& provider) {
  return provider.stem.ToUtf16() + u".dat";
}

std::u16string AccessNumberFilePath(std::u16string_view installDir,
                                    const CardProviderRecord& provider) {
  return JoinDataPath(installDir, AccessNumberFileName(provider));
}

std::u16string AccessNumberFilePath(platform::Registry& registry,
                                    const CardProviderRecord& provider) {
  return ResolveDataPath(registry, AccessNumberFileName(provider));
}

void ReferenceTables::EnsureCountries(platform::FileSystem& files, platform::Registry& registry) {
  if (countries.empty())
    countries.Load(files, ResolveDataPath(registry, kCountryFile), ParseCountry);
}

void ReferenceTables::EnsureNetworks(platform::FileSystem& files, platform::Registry& registry) {
  if (networks.empty()) {
    networks.Load(files, ResolveDataPath(registry, kNetworkProvidersFile), ParseNetworkProvider);
  }
}

void ReferenceTables::EnsureCardProviders(platform::FileSystem& files,
                                          platform::Registry& registry) {
  if (cardProviders.empty()) {
    cardProviders.Load(files, ResolveDataPath(registry, kCardProvidersFile), ParseCardProvider);
  }
}

void ReferenceTables::EnsureAccessNumbers(platform::FileSystem& files, platform::Registry& registry,
                                          const CardProviderRecord& provider) {
  accessNumbers.EnsureLoaded(files, AccessNumberFilePath(registry, provider), ParseAccessNumber);
}

void ReferenceTables::Clear() {
  countries.Clear();
  networks.Clear();
  cardProviders.Clear();
  accessNumbers.Clear();
}

}  // namespace zorvex
