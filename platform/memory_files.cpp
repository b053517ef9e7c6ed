/*
 * Keeps files as byte strings keyed by a normalized path, beside non-file entries that block
 * replaces, renames and locks onto their path, held lock names, read counters and read cut-offs,
 * each touched only under mu_. Put, PutOther, CutReads and FailReplaces shape what the read,
 * replace, rename and lock calls then see; ReadCount and TotalReads count ReadWholeFile's hits.
 */
#include "platform/memory_files.h"

#include "platform/text.h"

namespace zorvex::platform {

// Turns '/' into '\', passes other characters through FoldCase and adds a missing leading '\', so
// "a/b" and "\a\b" share one key and an empty path becomes "\".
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
  // A missing file returns the default ReadResult and is not counted.
  if (it == files_.end()) return r;
  reads_[key]++;
  r.bytes.assign(it->second.begin(), it->second.end());
  r.status = ReadStatus::Ok;
  // Only a cut shorter than the file truncates the copy and reports ShortRead; a cut at least as
  // long leaves an Ok read.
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
    // A file of exactly sizeLimit bytes is already TooLarge; a missing file falls through to
    // ReadWholeFile's not-found result.
    if (it != files_.end() && it->second.size() >= sizeLimit) {
      ReadResult r;
      r.status = ReadStatus::TooLarge;
      return r;
    }
  }
  // Runs after the block's lock is released, since ReadWholeFile takes mu_ itself.
  return ReadWholeFile(devicePath);
}

bool MemoryFileSystem::ReplaceFile(std::u16string_view devicePath, std::span<const uint8_t> data) {
  // An armed fault fails the write before locking and leaves the stored file unchanged.
  if (faults_.ShouldFail(FaultOp::FileWrite)) return false;
  std::lock_guard lock(mu_);
  if (others_.count(Key(devicePath))) return false;  // a rename cannot replace a directory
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
  return files_.erase(Key(devicePath)) + others_.erase(Key(devicePath)) > 0;
}

bool MemoryFileSystem::AnyEntry(std::u16string_view devicePath) {
  std::lock_guard lock(mu_);
  return files_.count(Key(devicePath)) > 0 || others_.count(Key(devicePath)) > 0;
}

bool MemoryFileSystem::RenameEntry(std::u16string_view from, std::u16string_view to) {
  std::lock_guard lock(mu_);
  const std::u16string f = Key(from), t = Key(to);
  // An existing target of either kind refuses the rename, so renaming a path onto itself fails
  // too.
  if (files_.count(t) || others_.count(t)) return false;
  if (auto it = files_.find(f); it != files_.end()) {
    files_[t] = std::move(it->second);
    files_.erase(f);
    return true;
  }
  // With no file at the source, a non-file entry moves instead; false when neither exists.
  return others_.erase(f) > 0 && others_.insert(t).second;
}

namespace {

// Frees its name from the held set under the file system's mutex when destroyed; since it holds
// references to both, it must not outlive that MemoryFileSystem.
class MemoryLock : public FileLock {
 public:
  MemoryLock(std::mutex& mu, std::set<std::u16string>& held, std::u16string key)
      : mu_(mu), held_(held), key_(std::move(key)) {}
  ~MemoryLock() override {
    std::lock_guard lock(mu_);
    held_.erase(key_);
  }

 private:
  std::mutex& mu_;
  std::set<std::u16string>& held_;
  std::u16string key_;
};

}  // namespace

std::unique_ptr<FileLock> MemoryFileSystem::Lock(std::u16string_view lockFile, uint32_t,
                                                 bool* busy) {
  std::lock_guard lock(mu_);
  const std::u16string key = Key(lockFile);
  // busy reports only a held lock; a non-file entry fails with busy false. The uint32_t argument
  // is unused, so the call never waits.
  if (busy) *busy = locks_.count(key) > 0;
  if (locks_.count(key) || others_.count(key)) return nullptr;
  locks_.insert(key);
  files_.try_emplace(key);  // the lock file stays, as on a disk
  return std::make_unique<MemoryLock>(mu_, locks_, key);
}

void MemoryFileSystem::PutOther(std::u16string_view devicePath) {
  std::lock_guard lock(mu_);
  files_.erase(Key(devicePath));
  others_.insert(Key(devicePath));
}

bool MemoryFileSystem::IsOther(std::u16string_view devicePath) const {
  std::lock_guard lock(mu_);
  return others_.count(Key(devicePath)) > 0;
}

bool MemoryFileSystem::Locked(std::u16string_view lockFile) const {
  std::lock_guard lock(mu_);
  return locks_.count(Key(lockFile)) > 0;
}

void MemoryFileSystem::Put(std::u16string_view devicePath, std::string_view bytes) {
  std::lock_guard lock(mu_);
  others_.erase(Key(devicePath));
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
