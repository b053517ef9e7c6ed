// Small helpers for table tests: put plain table text into a memory file system scrambled, as
// the shipped files are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/table_file.h"
#include "platform/files/memory_files.h"

namespace zorvex::testing {

inline std::string Scrambled(std::string_view plain) {
  std::vector<uint8_t> bytes(plain.begin(), plain.end());
  ScrambleTable(bytes);
  return std::string(bytes.begin(), bytes.end());
}

inline void PutTable(platform::MemoryFileSystem& files, std::u16string_view path,
                     std::string_view plain) {
  files.Put(path, Scrambled(plain));
}

}  // namespace zorvex::testing
