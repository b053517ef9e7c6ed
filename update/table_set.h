// What a published data set may hold: table files only, each a plain name in the
// installation directory, together a complete set that the table reader accepts.
//
// A set is exactly country.dat, providers.dat, manufacturers.dat and the access-number file
// of every card provider that manufacturers.dat lists. Names are lower case so that the
// device and the host spell one file one way; the user's own files are never part of a set.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "update/index.h"

namespace zorvex::update {

// A table file holds less than 64 KiB (its line offsets are 16-bit).
inline constexpr uint64_t kMaxTableFileBytes = 65535;
inline constexpr size_t kMaxSetFiles = 64;
inline constexpr uint64_t kMaxIndexBytes = 64 * 1024;

// True when name may be a file of a set; otherwise *why says what is wrong with it.
bool CheckTableFileName(std::string_view name, std::string* why);

// The index's list before anything is downloaded: good names, no file twice, sizes within
// the cap, not too many files.
bool CheckIndexFiles(const UpdateIndex& index, std::string* why);

// The downloaded set (scrambled, as shipped): every file parses with the table reader and the
// set is complete. *why names the file and what is wrong.
bool CheckTableSet(const std::map<std::string, std::vector<uint8_t>>& scrambled, std::string* why);

}  // namespace zorvex::update
