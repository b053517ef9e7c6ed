#include "core/table_file.h"

#include <cstring>

#include "core/registry_schema.h"
#include "core/table_swap.h"
#include "platform/base/text.h"

namespace zorvex {

// Line offsets are 16-bit in the format: a file of this many bytes or more cannot be a table.
constexpr uint64_t kTableBytesLimit = 65536;

const std::array<uint8_t, 50> TableScrambleKey = {
    0x14, 0x71, 0x35, 0xC1, 0x8E, 0x88, 0xA1, 0xCC, 0xEB, 0xBA, 0x80, 0xDA, 0x7A,
    0x29, 0x9E, 0x41, 0x10, 0x9B, 0xE5, 0xAC, 0x0D, 0x77, 0x81, 0xDB, 0x4F, 0xC7,
    0x94, 0x6A, 0xBA, 0xE9, 0x51, 0x09, 0xA5, 0xA9, 0xD4, 0x6F, 0x94, 0x70, 0xFD,
    0x24, 0xD5, 0x9C, 0x59, 0x22, 0x26, 0x71, 0x7D, 0x32, 0x8C, 0xB2};

void ScrambleTable(std::span<uint8_t> bytes) {
  // Whole blocks of the key, then the remainder: the same as key[i % 50] byte by byte.
  const size_t n = TableScrambleKey.size();
  size_t i = 0;
  for (; i + n <= bytes.size(); i += n) {
    for (size_t k = 0; k < n; ++k) bytes[i + k] ^= TableScrambleKey[k];
  }
  for (size_t k = 0; i + k < bytes.size(); ++k) bytes[i + k] ^= TableScrambleKey[k];
}

std::u16string_view TableErrorMessage(int32_t code) {
  switch (code) {
    case kTableDataCorrupted:
      return u"Unable to load file !";
    case kTableCannotOpen:
      return u"Unable to open file !";
    case kTableCannotRead:
      return u"Unable to read file !";
  }
  return u"Unable to load file !";
}

std::u16string JoinDataPath(std::u16string_view dir, std::u16string_view name) {
  constexpr size_t kMaxPath = 259;
  std::u16string path(dir);
  if (!path.empty() && path.back() != u'\\' && (name.empty() || name.front() != u'\\')) {
    path.push_back(u'\\');
  }
  path.append(name);
  if (path.size() > kMaxPath) return {};
  return path;
}

std::u16string ResolveDataPath(platform::Registry& registry, std::u16string_view name) {
  auto dir = schema::Read(registry, schema::kInstallDir);
  if (!dir || dir->empty()) return std::u16string(name);
  return JoinDataPath(*dir, name);
}

bool PathsEqualNoCase(std::u16string_view a, std::u16string_view b) {
  return platform::EqualsNoCase(a, b);
}

void TableFile::Adopt(std::vector<uint8_t>&& bytes) {
  text_ = std::move(bytes);
  ScrambleTable(text_);
  size_ = static_cast<uint32_t>(text_.size());
  ends_ = FindLineEnds(text_.data(), text_.size());
}

void TableFile::Load(platform::FileSystem& files, std::u16string_view path) {
  text_.clear();
  size_ = 0;
  ends_ = LineEnds();
  if (path.empty()) throw CTableException(kTableCannotOpen, std::u16string(path));
  // A table is read only from a whole set: what an interrupted update left is undone first.
  if (std::string why; !SettleTableSet(files, path, &why)) {
    throw CTableException(kTableCannotRead, std::u16string(path));
  }
  // Line offsets are 16-bit in the format: a larger file cannot be a table and is refused from
  // its size, unread.
  platform::ReadResult r = files.ReadSmallFile(path, kTableBytesLimit);
  if (r.status == platform::ReadStatus::CannotOpen) {
    throw CTableException(kTableCannotOpen, std::u16string(path));
  }
  if (r.status != platform::ReadStatus::Ok) {
    throw CTableException(kTableCannotRead, std::u16string(path));
  }
  Adopt(std::move(r.bytes));
}

void TableFile::LoadBytes(std::vector<uint8_t> bytes, std::u16string_view path) {
  text_.clear();
  size_ = 0;
  ends_ = LineEnds();
  if (bytes.size() >= kTableBytesLimit) {
    throw CTableException(kTableCannotRead, std::u16string(path));
  }
  Adopt(std::move(bytes));
}

}  // namespace zorvex
