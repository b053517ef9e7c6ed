// Scrambled text table files: loading, lines, errors, and tables of parsed records.
//
// A table file is 8-bit text (the device ANSI code page), one record per line (CR LF or CR),
// fields separated by ";", the whole file XOR-ed with TableScrambleKey. Reading throws
// CTableException; everything else in the product reports by result value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/dialing_codes.h"
#include "core/line_window.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"

namespace zorvex {

// The one key of every table file, shipped or updated.
extern const std::array<uint8_t, 50> TableScrambleKey;

// XOR with the key from offset 0; scrambling and descrambling are the same operation.
void ScrambleTable(std::span<uint8_t> bytes);

enum TableErrorCode : int32_t {
  kTableDataCorrupted = 1,  // a line does not parse
  kTableCannotOpen = 2,     // missing, wrong path
  kTableCannotRead = 3,     // fewer bytes than the file's size were read
};

class CTableException {
 public:
  CTableException(int32_t code, std::u16string path) : code(code), path(std::move(path)) {}
  int32_t code;
  std::u16string path;  // empty while a code-1 error travels from a parser to its loader
};

// The settings applet's text for an error code: "Unable to load file !", "Unable to open
// file !", "Unable to read file !".
std::u16string_view TableErrorMessage(int32_t code);

// Full path of a data file: "InstallDir", a backslash unless it ends with one (or the name
// begins with one), then the name. The name alone when "InstallDir" cannot be read or is empty;
// empty (a file that cannot be opened) when the result would exceed 259 characters.
std::u16string ResolveDataPath(platform::Registry& registry, std::u16string_view name);
// The same rule over a directory the caller already holds (the service reads it once).
std::u16string JoinDataPath(std::u16string_view dir, std::u16string_view name);

// One loaded file: the descrambled bytes, kept as read (the buffer the read filled is
// descrambled and parsed in place; nothing is copied).
class TableFile {
 public:
  // Throws CTableException 2 (cannot open) or 3 (short read, or an interrupted update in the
  // file's directory that cannot be undone: see SettleTableSet) with the path.
  void Load(platform::FileSystem& files, std::u16string_view path);
  // The same over a file's bytes already in hand (a downloaded table), named path in errors:
  // throws CTableException 3 when they are more than a table can hold.
  void LoadBytes(std::vector<uint8_t> bytes, std::u16string_view path);

  // Calls line(std::string_view) for every line in file order. A line ends at a CR (one LF
  // right behind it is skipped) or at the end of the text; a NUL byte also ends the line's
  // text, as in a C string. The first line is always offered, even for an empty file; a final
  // CR LF offers no empty line behind it. Whatever line throws escapes.
  template <typename LineFn>
  void ForEachLine(LineFn&& line) const {
    Walk<false>(line);
  }
  // The same lines, each offered as a WindowedLine<16> or <32> (core/line_window.h) where the
  // line fits that window and the text goes on far enough behind it, else as a
  // std::string_view: line takes all three.
  template <typename LineFn>
  void ForEachLineWindowed(LineFn&& line) const {
    Walk<true>(line);
  }
  // The number of lines ForEachLine offers at most (line ends + 1): what a table reserves.
  size_t LineCountBound() const { return ends_.count + 1; }

  const char* text() const { return reinterpret_cast<const char*>(text_.data()); }
  uint32_t size() const { return size_; }

 private:
  // Takes the bytes just read as the file's text, descrambled in place, and finds its line
  // ends.
  void Adopt(std::vector<uint8_t>&& bytes);

  template <bool kWindowed, typename LineFn>
  void Walk(LineFn& line) const;

  std::vector<uint8_t> text_;
  uint32_t size_ = 0;
  // Found once: neither counting nor walking the lines scans the text again.
  LineEnds ends_;
};

template <bool kWindowed, typename LineFn>
void TableFile::Walk(LineFn& line) const {
  // Everything the loop reads is held in locals: a line's callee could otherwise be thought
  // to change this object, and each line would read them anew.
  const char* const text = this->text();
  const size_t size = size_;
  const uint16_t* const crs = ends_.offsets.get();
  const size_t count = ends_.count;
  const bool hasNul = ends_.hasNul;
  if (size == 0) {
    line(std::string_view());
    return;
  }
  // The lines are independent of each other: each one's end is read from the list, not found
  // behind the line before, so the work on several lines overlaps.
  size_t start = 0, i = 0;
  if constexpr (kWindowed) {
    // While a whole window (and the byte behind a CR) is left behind every line's start; a NUL
    // would end a line's text before its CR, so a text with one goes the plain way.
    for (; !hasNul && i < count && size - start >= LineWindow<32>::kReadable; ++i) {
      const size_t end = crs[i], length = end - start;
      if (length <= WindowedLine<16>::kMaxBytes) {
        line(static_cast<const WindowedLine<16>&>(
            WindowedLine<16>{text + start, length, LineWindow<16>(text + start)}));
      } else if (length <= WindowedLine<32>::kMaxBytes) {
        line(static_cast<const WindowedLine<32>&>(
            WindowedLine<32>{text + start, length, LineWindow<32>(text + start)}));
      } else {
        line(std::string_view(text + start, length));
      }
      start = end + 1 + (end + 1 < size && text[end + 1] == '\n');  // one LF behind the CR
    }
    if (start >= size) return;
  }
  for (;; ++i) {
    const size_t end = i < count ? crs[i] : size;
    const char* nul =
        hasNul ? static_cast<const char*>(std::memchr(text + start, 0, end - start)) : nullptr;
    line(std::string_view(text + start, (nul != nullptr ? nul - text : end) - start));
    if (i == count) return;
    size_t next = end + 1;
    if (next < size && text[next] == '\n') ++next;
    if (next >= size) return;
    start = next;
  }
}

bool PathsEqualNoCase(std::u16string_view a, std::u16string_view b);

// A parser fills one record from one line (without its line end) or throws
// CTableException(kTableDataCorrupted, u"").
template <typename Record>
using RecordParser = void (*)(std::string_view line, Record& out);

// The records of one table file, stored side by side in file order. Iterating yields a pointer
// to each record. Tables of country records also keep the set of their dialing codes, always
// in step with the records (built while loading, emptied by Clear).
template <typename Record>
class RecordTable {
 public:
  // Stores the path, loads the file and appends one record per line, each parsed by the parser
  // of the record kind (ParseRecord, inlined into the loop; the common kinds read a line
  // through its window where the text allows). A parser error is re-thrown with the table's
  // path; the records before it stay.
  void Load(platform::FileSystem& files, std::u16string_view path) {
    LoadLines<true>(
        files, path, [](const auto& line, Record& out) __attribute__((always_inline)) {
          ParseRecord(line, out);
        });
  }
  // The same with another parser: a RecordParser or any callable taking (line, Record&).
  template <typename Parse>
  void Load(platform::FileSystem& files, std::u16string_view path, Parse&& parse) {
    LoadLines<false>(files, path, parse);
  }
  // The same over a file's bytes already in hand (TableFile::LoadBytes), named path.
  template <typename Parse>
  void LoadBytes(std::vector<uint8_t> bytes, std::u16string_view path, Parse&& parse) {
    path_ = std::u16string(path);
    TableFile file;
    file.LoadBytes(std::move(bytes), path);
    ParseLines<false>(file, parse);
  }

  // Clears the table first when it holds records loaded from another path (compared without
  // regard to case); then loads when empty.
  void EnsureLoaded(platform::FileSystem& files, std::u16string_view path) {
    if (!records_.empty() && !PathsEqualNoCase(path_, path)) Clear();
    if (records_.empty()) Load(files, path);
  }
  void EnsureLoaded(platform::FileSystem& files, std::u16string_view path,
                    RecordParser<Record> parse);

  void Clear() {
    records_.clear();
    if constexpr (HasDialingCode<Record>) codes_.Clear();
  }
  bool empty() const { return records_.empty(); }
  size_t size() const { return records_.size(); }
  const Record& operator[](size_t i) const { return records_[i]; }
  const std::u16string& path() const { return path_; }

  // Every dialing code of the records held (country tables only).
  const DialingCodeSet& dialingCodes() const requires HasDialingCode<Record> { return codes_; }

  class Iterator {
   public:
    using value_type = const Record*;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    explicit Iterator(const Record* at) : at_(at) {}
    const Record* operator*() const { return at_; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const Iterator&) const = default;

   private:
    const Record* at_ = nullptr;
  };
  Iterator begin() const { return Iterator(records_.data()); }
  Iterator end() const { return Iterator(records_.data() + records_.size()); }

 private:
  template <bool kWindowed, typename Parse>
  void LoadLines(platform::FileSystem& files, std::u16string_view path, Parse&& parse) {
    path_ = std::u16string(path);
    TableFile file;
    file.Load(files, path);
    ParseLines<kWindowed>(file, parse);
  }

  template <bool kWindowed, typename Parse>
  void ParseLines(const TableFile& file, Parse&& parse) {
    // Counted first, so the records are stored in one block and never moved while loading;
    // each line is parsed straight into its place.
    const size_t first = records_.size();
    records_.resize(first + file.LineCountBound());
    Record* const block = records_.data() + first;
    Record* next = block;
    auto store = [&](const auto& line) __attribute__((always_inline)) {
      parse(line, *next);
      if constexpr (HasDialingCode<Record>) codes_.Add(next->dialingCode);
      ++next;
    };
    try {
      if constexpr (kWindowed) {
        file.ForEachLineWindowed(store);
      } else {
        file.ForEachLine(store);
      }
    } catch (CTableException& e) {
      records_.resize(first + static_cast<size_t>(next - block));
      e.path = path_;
      throw;
    } catch (...) {
      // No half-parsed or unparsed record stays.
      records_.resize(first + static_cast<size_t>(next - block));
      throw;
    }
    records_.resize(first + static_cast<size_t>(next - block));
  }

  struct NoCodes {};
  std::vector<Record> records_;
  std::u16string path_;
  [[no_unique_address]] std::conditional_t<HasDialingCode<Record>, DialingCodeSet, NoCodes> codes_;
};

template <typename Record>
void RecordTable<Record>::EnsureLoaded(platform::FileSystem& files, std::u16string_view path,
                                       RecordParser<Record> parse) {
  if (!records_.empty() && !PathsEqualNoCase(path_, path)) Clear();
  if (records_.empty()) Load(files, path, parse);
}

}  // namespace zorvex
