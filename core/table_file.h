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
#include "platform/files.h"
#include "platform/registry.h"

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

  // Calls line(std::string_view) for every line in file order. A line ends at a CR (one LF
  // right behind it is skipped) or at the end of the text; a NUL byte also ends the line's
  // text, as in a C string. The first line is always offered, even for an empty file; a final
  // CR LF offers no empty line behind it. Whatever line throws escapes.
  template <typename LineFn>
  void ForEachLine(LineFn&& line) const;
  // The number of lines ForEachLine offers at most (line ends + 1): what a table reserves.
  size_t LineCountBound() const { return carriageReturns_.size() + 1; }

  const char* text() const { return reinterpret_cast<const char*>(text_.data()); }
  uint32_t size() const { return size_; }

 private:
  // Takes the bytes just read as the file's text, descrambled in place.
  void Adopt(std::vector<uint8_t>&& bytes);

  // Finds every CR of the text once, so that neither counting nor walking the lines scans it
  // again.
  void FindCarriageReturns();

  std::vector<uint8_t> text_;
  uint32_t size_ = 0;
  // The offset of every CR in order; a table file is under 64 KB, so 16 bits hold each.
  std::vector<uint16_t> carriageReturns_;
};

template <typename LineFn>
void TableFile::ForEachLine(LineFn&& line) const {
  const char* const text = this->text();
  const size_t size = size_;
  if (size == 0) {
    line(std::string_view());
    return;
  }
  // The next NUL at or after the line start; rare, so it is searched for again only once passed.
  const char* nul = static_cast<const char*>(std::memchr(text, 0, size));
  const size_t ends = carriageReturns_.size();
  size_t start = 0;
  for (size_t i = 0;; ++i) {
    const size_t end = i < ends ? carriageReturns_[i] : size;
    if (nul != nullptr && nul < text + start) {
      nul = static_cast<const char*>(std::memchr(text + start, 0, size - start));
    }
    const size_t textEnd =
        nul != nullptr && nul < text + end ? static_cast<size_t>(nul - text) : end;
    line(std::string_view(text + start, textEnd - start));
    if (i == ends) return;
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
  // of the record kind (ParseRecord, inlined into the loop). A parser error is re-thrown with
  // the table's path; the records before it stay.
  void Load(platform::FileSystem& files, std::u16string_view path) {
    Load(files, path, [](std::string_view line, Record& out) { ParseRecord(line, out); });
  }
  // The same with another parser: a RecordParser or any callable taking (line, Record&).
  template <typename Parse>
  void Load(platform::FileSystem& files, std::u16string_view path, Parse&& parse) {
    path_ = std::u16string(path);
    TableFile file;
    file.Load(files, path);
    // Counted first, so the records are stored in one block and never moved while loading;
    // each line is parsed straight into its place.
    const size_t first = records_.size();
    records_.resize(first + file.LineCountBound());
    size_t loaded = first;
    try {
      file.ForEachLine([&](std::string_view line) __attribute__((always_inline)) {
        parse(line, records_[loaded]);
        if constexpr (HasDialingCode<Record>) codes_.Add(records_[loaded].dialingCode);
        ++loaded;
      });
    } catch (CTableException& e) {
      records_.resize(loaded);
      e.path = path_;
      throw;
    } catch (...) {
      records_.resize(loaded);  // no half-parsed or unparsed record stays
      throw;
    }
    records_.resize(loaded);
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
