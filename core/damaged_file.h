// A user file that was read only in part (cut short, a record that does not parse, bytes
// behind the last record its header counts) still holds what the reader could not use. A save
// over it first keeps it, as it is, beside itself as "<file>.damaged-<stamp>", so that nothing
// the user had is lost; the stores refuse such a save until the caller accepts it (the tools'
// --accept-damaged, the settings applet's question).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/clock.h"
#include "platform/files/files.h"

namespace zorvex {

// How a store's file was found when it was loaded.
enum class LoadState {
  NotLoaded,
  Missing,  // no file: the first save creates it
  Whole,    // every byte read and used
  Damaged,  // something is there but was read only in part, or is no regular file
};

// The stamp of a kept copy: the UTC time as "YYYYMMDDTHHMMSSZ".
std::u16string DamagedStamp(platform::FileTime now);
// "<path>.damaged-<stamp>".
std::u16string DamagedCopyPath(std::u16string_view path, std::u16string_view stamp);

// Copies the file at path, as it is now, to DamagedCopyPath(path, stamp), or to that name with
// "-2", "-3", ... when it is taken; what cannot be read (a symbolic link, a FIFO) is moved
// there instead. The copy's path, or nullopt when it cannot be kept. Nothing at path needs no
// copy: the empty path. With kept, receives the bytes copied (none for what was moved).
std::optional<std::u16string> KeepDamagedCopy(platform::FileSystem& files, std::u16string_view path,
                                              std::u16string_view stamp,
                                              std::vector<uint8_t>* kept = nullptr);

}  // namespace zorvex
