// Small table files for the tests: plain table text, or rows joined with CR LF, scrambled as the
// shipped files are, put into a memory file system or written to a host file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/table_file.h"
#include "platform/files/memory_files.h"

namespace zorvex::test {

inline std::string Scrambled(std::string_view plain) {
  std::vector<uint8_t> bytes(plain.begin(), plain.end());
  ScrambleTable(bytes);
  return std::string(bytes.begin(), bytes.end());
}

// The rows joined with CR LF and scrambled, as a shipped table file holds them.
inline std::string ScrambledRows(const std::vector<std::string>& rows) {
  std::string text;
  for (const auto& row : rows) text += row + "\r\n";
  return Scrambled(text);
}

// Writes the plain table text scrambled into a host file (a device's tables on disk).
inline void PutHostTable(const std::filesystem::path& file, std::string_view plain) {
  const std::string bytes = Scrambled(plain);
  std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline void PutTable(platform::MemoryFileSystem& files, std::u16string_view path,
                     std::string_view plain) {
  files.Put(path, Scrambled(plain));
}

inline void PutTableRows(platform::MemoryFileSystem& files, std::u16string_view path,
                         const std::vector<std::string>& rows) {
  files.Put(path, ScrambledRows(rows));
}

}  // namespace zorvex::test
