// Small scrambled table files for the dialing tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/table_file.h"
#include "platform/files/memory_files.h"

namespace zorvex::testing_tables {

// The rows joined with CR LF and scrambled, as a shipped table file holds them.
inline std::string Scrambled(const std::vector<std::string>& rows) {
  std::string text;
  for (const auto& row : rows) text += row + "\r\n";
  std::vector<uint8_t> bytes(text.begin(), text.end());
  ScrambleTable(bytes);
  return std::string(bytes.begin(), bytes.end());
}

inline void PutTable(platform::MemoryFileSystem& files, std::u16string_view path,
                     const std::vector<std::string>& rows) {
  files.Put(path, Scrambled(rows));
}

}  // namespace zorvex::testing_tables
