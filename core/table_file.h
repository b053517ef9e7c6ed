// Scrambled text table files: loading, lines, errors, and tables of parsed records.
//
// A table file is 8-bit text (the device ANSI code page), one record per line (CR LF or CR),
// fields separated by ";", the whole file XOR-ed with TableScrambleKey. Reading throws
// CTableException; everything else in the product reports by result value.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// One loaded file: the descrambled bytes followed by one zero byte.
class TableFile {
 public:
  // Throws CTableException 2 (cannot open) or 3 (short read) with the path.
  void Load(platform::FileSystem& files, std::u16string_view path);

  // Line walk. Start with cursor = nullptr; each call returns the start of the next line and
  // advances the cursor, or returns nullptr when there are no more lines. The first line is
  // always offered, even for an empty file.
  const char* NextLine(const char*& cursor) const;

  const char* text() const { return text_.data(); }
  uint32_t size() const { return size_; }

 private:
  std::vector<char> text_;
  uint32_t size_ = 0;
};

// A parser fills one record from the start of a line (the text runs on, zero-terminated, to
// the end of the file) or throws CTableException(kTableDataCorrupted, u"").
template <typename Record>
using RecordParser = void (*)(const char* line, Record& out);

template <typename Record>
class RecordTable {
 public:
  // Stores the path, loads the file and appends one record per line. A parser error is
  // re-thrown with the table's path; the records before it stay.
  void Load(platform::FileSystem& files, std::u16string_view path, RecordParser<Record> parse) {
    path_ = std::u16string(path);
    TableFile file;
    file.Load(files, path);
    const char* cursor = nullptr;
    while (const char* line = file.NextLine(cursor)) {
      auto record = std::make_unique<Record>();
      try {
        parse(line, *record);
      } catch (CTableException& e) {
        e.path = path_;
        throw;
      }
      records_.push_back(std::move(record));
    }
  }

  // Clears the table first when it holds records loaded from another path (compared without
  // regard to case); then loads when empty.
  void EnsureLoaded(platform::FileSystem& files, std::u16string_view path,
                    RecordParser<Record> parse);

  void Clear() { records_.clear(); }
  bool empty() const { return records_.empty(); }
  size_t size() const { return records_.size(); }
  const Record& operator[](size_t i) const { return *records_[i]; }
  const std::u16string& path() const { return path_; }

  auto begin() const { return records_.begin(); }
  auto end() const { return records_.end(); }

 private:
  std::vector<std::unique_ptr<Record>> records_;
  std::u16string path_;
};

bool PathsEqualNoCase(std::u16string_view a, std::u16string_view b);

template <typename Record>
void RecordTable<Record>::EnsureLoaded(platform::FileSystem& files, std::u16string_view path,
                                       RecordParser<Record> parse) {
  if (!records_.empty() && !PathsEqualNoCase(path_, path)) Clear();
  if (records_.empty()) Load(files, path, parse);
}

}  // namespace zorvex
