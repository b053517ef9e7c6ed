/*
 * Keeps a whole device file system in memory for tests. files_ maps each case-folded,
 * backslash-separated key to its bytes, and dirs_ holds directories made explicitly. A directory
 * also exists implicitly while any file key lies beneath it. others_ holds names set by PutOther
 * that are neither file nor directory. One mutex, mu_, guards all of it. Test hooks (Put,
 * PutOther, CutReads, SetCapacity) shape what later calls see, and ReadCount and TotalReads report
 * how many reads each key had.
 */
#include "platform/files/memory_files.h"

#include "platform/base/text.h"

namespace zorvex::platform {

std::u16string MemoryFileSystem::Key(std::u16string_view devicePath) {
  std::u16string k;
  // Each '/' becomes '\' and every other character goes through FoldCase. "a/b" and "\a\b"
  // therefore share a key, as do spellings that FoldCase maps alike. A trailing backslash is kept
  // here; callers strip it where it matters.
  for (char16_t c : devicePath) k.push_back(c == u'/' ? u'\\' : FoldCase(c));
  if (k.empty() || k[0] != u'\\') k.insert(k.begin(), u'\\');
  return k;
}

namespace {

// These two overloads let FirstBeneath walk both the set dirs_ and the map files_.
const std::u16string& KeyOf(const std::u16string& key) { return key; }
template <typename Value>
const std::u16string& KeyOf(const std::pair<const std::u16string, Value>& entry) {
  return entry.first;
}

// The first key beneath the directory key (which ends without a backslash), or end().
template <typename Keyed>
auto FirstBeneath(Keyed& keyed, std::u16string dir) {
  while (dir.size() > 1 && dir.back() == u'\\') dir.pop_back();
  // The root is its own prefix; "\a" becomes "\a\". lower_bound gives the smallest key at or after
  // the prefix, and it counts only if it starts with the prefix. With keys "\a\x" and "\ab", "\a"
  // finds "\a\x"; "\ab" alone would not match, lacking the backslash.
  std::u16string prefix = dir == u"\\" ? dir : dir + u"\\";
  auto it = keyed.lower_bound(prefix);
  if (it != keyed.end() && KeyOf(*it).compare(0, prefix.size(), prefix) != 0) it = keyed.end();
  return it;
}

bool Failed(FileError error) {
  SetLastFileError(error);
  return false;
}

bool Succeeded() {
  SetLastFileError(FileError::None);
  return true;
}

}  // namespace

bool MemoryFileSystem::Refused(std::u16string_view devicePath) {
  size_t start = 0;
  // Running while start <= size also checks the last component after the final separator, so
  // "a\.." is refused. Only a component that is exactly ".." is refused: "a..b" passes.
  while (start <= devicePath.size()) {
    size_t end = devicePath.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = devicePath.size();
    if (devicePath.substr(start, end - start) == u"..") return true;
    start = end + 1;
  }
  return devicePath.find(u'\0') != std::u16string_view::npos;
}

std::u16string MemoryFileSystem::ParentOf(const std::u16string& key) {
  size_t slash = key.find_last_of(u'\\');
  // "\a\b" gives "\a". "\a", with its slash at index 0, gives the root, as does a key with no
  // backslash at all.
  return slash == 0 || slash == std::u16string::npos ? u"\\" : key.substr(0, slash);
}

bool MemoryFileSystem::IsDirectory(const std::u16string& key) const {
  std::u16string k = key;
  while (k.size() > 1 && k.back() == u'\\') k.pop_back();
  // Root, an explicitly made directory, or any file beneath it. A directory that exists only
  // through its files disappears when its last file goes.
  return k == u"\\" || dirs_.count(k) > 0 || FirstBeneath(files_, k) != files_.end();
}

void MemoryFileSystem::AddDirectories(std::u16string key) {
  while (key.size() > 1 && key.back() == u'\\') key.pop_back();
  // Records every ancestor short of the root: "\a\b" inserts "\a\b" and then "\a".
  for (; key != u"\\"; key = ParentOf(key)) dirs_.insert(key);
}

ReadResult MemoryFileSystem::ReadWholeFile(std::u16string_view devicePath) {
  if (Refused(devicePath)) return {};
  std::lock_guard lock(mu_);
  auto key = Key(devicePath);
  ReadResult r;
  auto it = files_.find(key);
  if (it == files_.end()) return r;
  // Counted only when the file exists, so reads of missing names leave ReadCount unchanged.
  reads_[key]++;
  r.bytes.assign(it->second.begin(), it->second.end());
  r.status = ReadStatus::Ok;
  // A cut from CutReads shortens the result to that many bytes and reports ShortRead. A cut at or
  // past the file's size leaves the read Ok.
  if (auto cut = cuts_.find(key); cut != cuts_.end() && cut->second < r.bytes.size()) {
    r.bytes.resize(cut->second);
    r.status = ReadStatus::ShortRead;
  }
  return r;
}

ReadResult MemoryFileSystem::ReadSmallFile(std::u16string_view devicePath, uint64_t sizeLimit) {
  if (Refused(devicePath)) return {};
  {
    std::lock_guard lock(mu_);
    auto it = files_.find(Key(devicePath));
    // A size equal to the limit is already TooLarge. The lock is released before ReadWholeFile
    // takes it again, because std::mutex cannot be taken twice by one thread. A missing file falls
    // through and returns CannotOpen.
    if (it != files_.end() && it->second.size() >= sizeLimit) {
      ReadResult r;
      r.status = ReadStatus::TooLarge;
      return r;
    }
  }
  return ReadWholeFile(devicePath);
}

// Sums every stored file on each call and needs mu_ held. The old bytes of a file being replaced
// still count: with capacity 10 and a 6-byte file, replacing it with 5 bytes gives 11 > 10, so
// DiskFull.
bool MemoryFileSystem::Fits(uint64_t extra) const {
  if (capacity_ == UINT64_MAX) return true;
  uint64_t used = 0;
  for (const auto& [key, bytes] : files_) used += bytes.size();
  return used + extra <= capacity_;
}

bool MemoryFileSystem::ReplaceFile(std::u16string_view devicePath, std::span<const uint8_t> data) {
  if (Refused(devicePath)) return Failed(FileError::NoPermission);
  std::lock_guard lock(mu_);
  auto key = Key(devicePath);
  if (!IsDirectory(ParentOf(key))) return Failed(FileError::Missing);
  // A rename cannot replace a directory, a link or a FIFO.
  if (IsDirectory(key) || others_.count(key)) return Failed(FileError::InTheWay);
  if (!Fits(data.size())) return Failed(FileError::DiskFull);
  // One assignment under mu_, so a concurrent reader sees either the old bytes or the new ones.
  files_[key] = std::string(data.begin(), data.end());
  return Succeeded();
}

bool MemoryFileSystem::Exists(std::u16string_view devicePath) {
  if (Refused(devicePath)) return false;
  std::lock_guard lock(mu_);
  auto key = Key(devicePath);
  return files_.count(key) > 0 || IsDirectory(key);
}

bool MemoryFileSystem::CreateDirectories(std::u16string_view devicePath) {
  if (Refused(devicePath)) return Failed(FileError::NoPermission);
  std::lock_guard lock(mu_);
  auto key = Key(devicePath);
  while (key.size() > 1 && key.back() == u'\\') key.pop_back();
  // Walks from the key up toward the root. A file or other entry anywhere on that path is
  // InTheWay, and nothing is added in that case.
  for (auto k = key; k != u"\\"; k = ParentOf(k)) {
    if (files_.count(k) || others_.count(k)) return Failed(FileError::InTheWay);
  }
  AddDirectories(key);
  return Succeeded();
}

bool MemoryFileSystem::RemoveFile(std::u16string_view devicePath) {
  if (Refused(devicePath)) return Failed(FileError::NoPermission);
  std::lock_guard lock(mu_);
  auto key = Key(devicePath);
  // Both erases always run, because + is used rather than ||. A file or an other entry is removed,
  // never a directory.
  return files_.erase(key) + others_.erase(key) > 0 ? Succeeded() : Failed(FileError::Missing);
}

bool MemoryFileSystem::AnyEntry(std::u16string_view devicePath) {
  if (Refused(devicePath)) return false;
  std::lock_guard lock(mu_);
  // Unlike Exists, this counts others_. Unlike Exists, it does not count directories.
  return files_.count(Key(devicePath)) > 0 || others_.count(Key(devicePath)) > 0;
}

bool MemoryFileSystem::RenameEntry(std::u16string_view from, std::u16string_view to) {
  if (Refused(from) || Refused(to)) return false;
  std::lock_guard lock(mu_);
  const std::u16string f = Key(from), t = Key(to);
  // A target already taken in any form, a directory included, refuses. Renaming to the same key,
  // such as a change of case only, therefore returns false.
  if (files_.count(t) || others_.count(t) || IsDirectory(t)) return false;
  if (auto it = files_.find(f); it != files_.end()) {
    files_[t] = std::move(it->second);
    files_.erase(f);
    return true;
  }
  // The erase must succeed first; the insert then cannot fail, since t was checked to be absent.
  return others_.erase(f) > 0 && others_.insert(t).second;
}

namespace {

// Gives back a name taken by MemoryFileSystem::Lock. It holds references into that file system, so
// it must not outlive it.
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

// Never waits: maxWaitMs is ignored, and a name already held returns nullptr at once.
std::unique_ptr<FileLock> MemoryFileSystem::Lock(std::u16string_view lockFile, uint32_t,
                                                 bool* busy) {
  if (busy) *busy = false;
  if (Refused(lockFile)) return nullptr;
  std::lock_guard lock(mu_);
  const std::u16string key = Key(lockFile);
  // busy reports only a holder. A refused name, a directory or a missing parent also returns
  // nullptr but leaves busy false.
  if (busy) *busy = locks_.count(key) > 0;
  if (locks_.count(key) || others_.count(key) || IsDirectory(key)) return nullptr;
  if (!IsDirectory(ParentOf(key))) return nullptr;
  locks_.insert(key);
  // try_emplace keeps any bytes already there and otherwise makes an empty file.
  files_.try_emplace(key);  // the lock file stays, as on a disk
  return std::make_unique<MemoryLock>(mu_, locks_, key);
}

void MemoryFileSystem::PutOther(std::u16string_view devicePath) {
  std::lock_guard lock(mu_);
  // The name stops being a file and becomes an other entry.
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

bool MemoryFileSystem::RenameFile(std::u16string_view from, std::u16string_view to) {
  if (Refused(from) || Refused(to)) return Failed(FileError::NoPermission);
  std::lock_guard lock(mu_);
  auto source = files_.find(Key(from));
  auto target = Key(to);
  if (source == files_.end()) {
    return Failed(IsDirectory(Key(from)) || others_.count(Key(from)) ? FileError::InTheWay
                                                                     : FileError::Missing);
  }
  if (!IsDirectory(ParentOf(target))) return Failed(FileError::Missing);
  if (IsDirectory(target) || others_.count(target)) return Failed(FileError::InTheWay);
  // The same key, as when only the case differs, succeeds with nothing moved.
  if (source->first == target) return Succeeded();
  // The bytes are moved out before the erase, which invalidates source.
  std::string bytes = std::move(source->second);
  files_.erase(source);
  files_[target] = std::move(bytes);
  return Succeeded();
}

bool MemoryFileSystem::AppendToFile(std::u16string_view devicePath, std::span<const uint8_t> data) {
  if (Refused(devicePath)) return Failed(FileError::NoPermission);
  std::lock_guard lock(mu_);
  auto key = Key(devicePath);
  if (!IsDirectory(ParentOf(key))) return Failed(FileError::Missing);
  if (IsDirectory(key) || others_.count(key)) return Failed(FileError::InTheWay);
  if (!Fits(data.size())) return Failed(FileError::DiskFull);
  // operator[] makes an empty entry when the file is missing, so append also creates.
  files_[key].append(data.begin(), data.end());
  return Succeeded();
}

bool MemoryFileSystem::RemoveDirectory(std::u16string_view devicePath) {
  if (Refused(devicePath)) return Failed(FileError::NoPermission);
  std::lock_guard lock(mu_);
  auto key = Key(devicePath);
  while (key.size() > 1 && key.back() == u'\\') key.pop_back();
  // The name goes first, whether it was a file or a directory. Then every file and made directory
  // beneath it goes, each pass taking the first key under the prefix again. Success is reported
  // even when nothing was there.
  files_.erase(key);
  dirs_.erase(key);
  for (auto it = FirstBeneath(files_, key); it != files_.end(); it = FirstBeneath(files_, key)) {
    files_.erase(it);
  }
  for (auto it = FirstBeneath(dirs_, key); it != dirs_.end(); it = FirstBeneath(dirs_, key)) {
    dirs_.erase(it);
  }
  return Succeeded();
}

class MemoryFileSystem::HeldLock : public DirectoryLock {
 public:
  HeldLock(MemoryFileSystem& files, std::u16string key) : files_(files), key_(std::move(key)) {}
  ~HeldLock() override {
    // Released under mu_ and then every waiter is woken; each rechecks the set in its wait
    // predicate.
    std::lock_guard lock(files_.mu_);
    files_.lockedDirectories_.erase(key_);
    files_.unlocked_.notify_all();
  }

 private:
  MemoryFileSystem& files_;
  std::u16string key_;
};

std::unique_ptr<DirectoryLock> MemoryFileSystem::LockDirectory(std::u16string_view devicePath) {
  auto key = Key(devicePath);
  while (key.size() > 1 && key.back() == u'\\') key.pop_back();
  std::unique_lock lock(mu_);
  // Waits until no holder has the key. A thread that already holds it would wait here forever.
  unlocked_.wait(lock, [&] { return !lockedDirectories_.count(key); });
  lockedDirectories_.insert(key);
  return std::make_unique<HeldLock>(*this, key);
}

void MemoryFileSystem::SetCapacity(uint64_t bytes) {
  std::lock_guard lock(mu_);
  capacity_ = bytes;
}

void MemoryFileSystem::Put(std::u16string_view devicePath, std::string_view bytes) {
  std::lock_guard lock(mu_);
  // Parents are made explicitly, so they stay directories even after this file is removed.
  AddDirectories(ParentOf(Key(devicePath)));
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

void MemoryFileSystem::CutReads(std::u16string_view devicePath, size_t bytes) {
  std::lock_guard lock(mu_);
  // Applies to every later ReadWholeFile of this key.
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
  // The sum of every key's read count.
  for (auto& [k, v] : reads_) n += v;
  return n;
}

}  // namespace zorvex::platform
