#include "platform/memory_files.h"

#include "platform/text.h"

namespace zorvex::platform {

std::u16string MemoryFileSystem::Key(std::u16string_view devicePath) {
  std::u16string k;
  for (char16_t c : devicePath) k.push_back(c == u'/' ? u'\\' : FoldCase(c));
  if (k.empty() || k[0] != u'\\') k.insert(k.begin(), u'\\');
  return k;
}

ReadResult MemoryFileSystem::ReadWholeFile(std::u16string_view devicePath) {
  std::lock_guard lock(mu_);
  auto key = Key(devicePath);
  ReadResult r;
  auto it = files_.find(key);
  if (it == files_.end()) return r;
  reads_[key]++;
  r.bytes.assign(it->second.begin(), it->second.end());
  r.status = ReadStatus::Ok;
  if (auto cut = cuts_.find(key); cut != cuts_.end() && cut->second < r.bytes.size()) {
    r.bytes.resize(cut->second);
    r.status = ReadStatus::ShortRead;
  }
  return r;
}

ReadResult MemoryFileSystem::ReadSmallFile(std::u16string_view devicePath, uint64_t sizeLimit) {
  {
    std::lock_guard lock(mu_);
    auto it = files_.find(Key(devicePath));
    if (it != files_.end() && it->second.size() >= sizeLimit) {
      ReadResult r;
      r.status = ReadStatus::TooLarge;
      return r;
    }
  }
  return ReadWholeFile(devicePath);
}

bool MemoryFileSystem::ReplaceFile(std::u16string_view devicePath, std::span<const uint8_t> data) {
  if (faults_.ShouldFail(FaultOp::FileWrite)) return false;
  std::lock_guard lock(mu_);
  files_[Key(devicePath)] = std::string(data.begin(), data.end());
  return true;
}

bool MemoryFileSystem::Exists(std::u16string_view devicePath) {
  std::lock_guard lock(mu_);
  return files_.count(Key(devicePath)) > 0;
}

bool MemoryFileSystem::CreateDirectories(std::u16string_view) { return true; }

bool MemoryFileSystem::RemoveFile(std::u16string_view devicePath) {
  std::lock_guard lock(mu_);
  return files_.erase(Key(devicePath)) > 0;
}

void MemoryFileSystem::Put(std::u16string_view devicePath, std::string_view bytes) {
  std::lock_guard lock(mu_);
  files_[Key(devicePath)] = std::string(bytes);
}

std::optional<std::string> MemoryFileSystem::Get(std::u16string_view devicePath) const {
  std::lock_guard lock(mu_);
  auto it = files_.find(Key(devicePath));
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::u16string> MemoryFileSystem::List() const {
  std::lock_guard lock(mu_);
  std::vector<std::u16string> out;
  for (auto& [k, v] : files_) out.push_back(k);
  return out;
}

void MemoryFileSystem::FailReplaces(int skip, int count) {
  faults_.Arm(FaultOp::FileWrite, skip + 1, count);
}

void MemoryFileSystem::CutReads(std::u16string_view devicePath, size_t bytes) {
  std::lock_guard lock(mu_);
  cuts_[Key(devicePath)] = bytes;
}

int MemoryFileSystem::ReadCount(std::u16string_view devicePath) const {
  std::lock_guard lock(mu_);
  auto it = reads_.find(Key(devicePath));
  return it == reads_.end() ? 0 : it->second;
}

int MemoryFileSystem::TotalReads() const {
  std::lock_guard lock(mu_);
  int n = 0;
  for (auto& [k, v] : reads_) n += v;
  return n;
}

}  // namespace zorvex::platform
