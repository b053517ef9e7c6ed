/*
 * Records what a file held when read or written, so that a save can compare it with a fresh read
 * and refuse to overwrite another program's change.
 */
#include "core/store_files.h"

#include <algorithm>

namespace zorvex {

bool FileImage::Matches(const FileImage& now) const {
  if (present != now.present) return false;
  if (whole && now.whole) return bytes == now.bytes;
  // A short read tells only its first bytes: what both hold must agree.
  const size_t common = std::min(bytes.size(), now.bytes.size());
  // A whole read that is shorter than the other read means the length changed. A whole 4-byte
  // image against a 10-byte read fails. A short 4-byte image against a whole 10-byte read compares
  // only the 4 bytes.
  if (whole && bytes.size() < now.bytes.size()) return false;
  if (now.whole && now.bytes.size() < bytes.size()) return false;
  return std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(common),
                    now.bytes.begin());
}

FileImage ReadImage(platform::FileSystem& files, std::u16string_view path,
                    platform::ReadResult* read) {
  platform::ReadResult r = files.ReadWholeFile(path);
  FileImage image;
  image.present = r.status != platform::ReadStatus::CannotOpen || files.AnyEntry(path);
  image.whole = r.status == platform::ReadStatus::Ok;
  image.bytes = r.bytes;
  if (read) *read = std::move(r);
  return image;
}

FileImage WrittenImage(const std::vector<uint8_t>* bytes) {
  FileImage image;
  if (bytes) {
    image.present = image.whole = true;
    image.bytes = *bytes;
  }
  return image;
}

std::u16string StoreLockPath(std::u16string_view path) { return std::u16string(path) + u".lock"; }

}  // namespace zorvex
