// How the user's stores share their files with other programs: one writer at a time (the
// store's lock, "<file>.lock" beside it), and no save over a file that another program has
// changed since this one loaded it, so that neither program's change is lost unseen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"

namespace zorvex {

// How long the tools wait for another program to finish saving a store.
inline constexpr uint32_t kStoreLockWaitMs = 5000;

// What was at a file's name when it was read.
struct FileImage {
  bool present = false;  // anything at all has the name
  bool whole = false;    // the file was read whole (false for what is no regular file)
  std::vector<uint8_t> bytes;

  // Whether `now` may still be this: the same kind of entry and the same bytes; where either
  // read came up short, the bytes both read agree.
  bool Matches(const FileImage& now) const;
};

// Reads the file; *read (when given) receives the read's result as it came.
FileImage ReadImage(platform::FileSystem& files, std::u16string_view path,
                    platform::ReadResult* read = nullptr);
// The image of a file this program has just written whole, or removed (bytes nullptr).
FileImage WrittenImage(const std::vector<uint8_t>* bytes);

// The lock file of the store at path.
std::u16string StoreLockPath(std::u16string_view path);

}  // namespace zorvex
