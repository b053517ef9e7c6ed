/*
 * Keeps the call log as an ordered map from object id to record, with ids given out from 1 upward,
 * so walking the map walks the records in the order written. A mount or an open is an entry in a
 * map keyed by an increasing id, and each open database carries a cursor holding the current
 * object id. Seek moves that cursor to the next greater id, and ReadRecord settles it on the first
 * record at or after it. One mutex guards every member, and the counters let a test check each
 * mount and open was undone.
 */
#include "platform/calllog/memory_calllog.h"

#include "platform/base/text.h"

namespace zorvex::platform {

std::optional<VolumeId> MemoryCallLog::MountVolume(std::u16string_view volumePath) {
  std::lock_guard lock(mu_);
  // Only the call-log volume path mounts, and case is folded for ASCII letters only, so
  // u"\\PIM.VOL" mounts too.
  if (!volumePresent_ || !EqualsNoCase(volumePath, kCallLogVolume)) return std::nullopt;
  VolumeId id = nextVolume_++;
  volumes_[id] = 0;
  ++mounts_;
  return id;
}

bool MemoryCallLog::UnmountVolume(VolumeId volume) {
  std::lock_guard lock(mu_);
  return volumes_.erase(volume) == 1;
}

bool MemoryCallLog::FlushVolume(VolumeId volume) {
  std::lock_guard lock(mu_);
  if (!volumes_.count(volume)) return false;
  ++flushes_;
  return true;
}

DatabaseHandle MemoryCallLog::OpenDatabase(VolumeId volume, std::u16string_view name) {
  std::lock_guard lock(mu_);
  // Unmounting does not close cursors already open on the volume, but no new open succeeds on it.
  if (!volumes_.count(volume) || !databasePresent_ || !EqualsNoCase(name, kCallLogDatabase)) {
    return kInvalidDatabase;
  }
  DatabaseHandle db = nextDb_++;
  cursors_[db] = Cursor{volume};
  ++opens_;
  return db;
}

bool MemoryCallLog::CloseDatabase(DatabaseHandle db) {
  std::lock_guard lock(mu_);
  return cursors_.erase(db) == 1;
}

// With ids 1, 3 and 7 left, FirstFrom(3) is 7 and FirstFrom(7) is 0, because upper_bound finds the
// first id strictly greater.
ObjectId MemoryCallLog::FirstFrom(ObjectId after) const {
  auto it = records_.upper_bound(after);
  return it == records_.end() ? 0 : it->first;
}

ObjectId MemoryCallLog::Seek(DatabaseHandle db, SeekKind kind, int32_t value) {
  std::lock_guard lock(mu_);
  auto c = cursors_.find(db);
  if (c == cursors_.end()) return 0;
  ObjectId& current = c->second.current;
  if (kind == SeekKind::Beginning) {
    current = FirstFrom(0);
    return current;
  }
  if (value < 0) return 0;  // the log is only walked forwards
  // From id 3 over ids 1, 3 and 7, Seek(Current, 5) steps to 7 and then to 0 and stops;
  // Seek(Current, 0) returns 3 without moving.
  for (int32_t i = 0; i < value && current != 0; ++i) current = FirstFrom(current);
  return current;
}

ObjectId MemoryCallLog::ReadRecord(DatabaseHandle db, CallLogRecord* out) {
  std::lock_guard lock(mu_);
  auto c = cursors_.find(db);
  if (c == cursors_.end() || c->second.current == 0) return 0;
  // A record deleted under the cursor leaves the position on the one after it.
  auto it = records_.lower_bound(c->second.current);
  if (it == records_.end()) return 0;
  // Writes back the id actually read, so a later Seek(Current, 1) continues after it.
  c->second.current = it->first;
  *out = it->second;
  return it->first;
}

bool MemoryCallLog::DeleteRecord(DatabaseHandle db, ObjectId id) {
  std::lock_guard lock(mu_);
  // Any open handle may delete any id; the cursor stays on a deleted id until ReadRecord or Seek
  // moves past it.
  if (!cursors_.count(db) || records_.erase(id) == 0) return false;
  deleted_.push_back(id);
  return true;
}

bool MemoryCallLog::Append(uint32_t flags, std::u16string_view number, FileTime time) {
  // Skips the mount checks, so it succeeds even while the volume or database is marked missing.
  Add(CallLogRecord{flags, std::u16string(number), time});
  return true;
}

std::optional<std::vector<CallLogEntry>> MemoryCallLog::List() {
  std::lock_guard lock(mu_);
  std::vector<CallLogEntry> out;
  for (const auto& [id, r] : records_) {
    out.push_back(
        CallLogEntry{id, r.flags.value_or(0), r.number.value_or(u""), r.time.value_or(0)});
  }
  return out;
}

ObjectId MemoryCallLog::Add(CallLogRecord record) {
  std::lock_guard lock(mu_);
  // Ids only grow, so a deleted id is never given out again.
  ObjectId id = nextId_++;
  records_[id] = std::move(record);
  return id;
}

std::vector<std::pair<ObjectId, CallLogRecord>> MemoryCallLog::Records() const {
  std::lock_guard lock(mu_);
  return {records_.begin(), records_.end()};
}

void MemoryCallLog::SetVolumePresent(bool present) {
  std::lock_guard lock(mu_);
  volumePresent_ = present;
}

void MemoryCallLog::SetDatabasePresent(bool present) {
  std::lock_guard lock(mu_);
  databasePresent_ = present;
}

int MemoryCallLog::Mounts() const {
  std::lock_guard lock(mu_);
  return mounts_;
}

int MemoryCallLog::Opens() const {
  std::lock_guard lock(mu_);
  return opens_;
}

int MemoryCallLog::Flushes() const {
  std::lock_guard lock(mu_);
  return flushes_;
}

int MemoryCallLog::MountedNow() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(volumes_.size());
}

int MemoryCallLog::OpenNow() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(cursors_.size());
}

// Ids in the order they were deleted, from all handles together.
std::vector<ObjectId> MemoryCallLog::Deleted() const {
  std::lock_guard lock(mu_);
  return deleted_;
}

}  // namespace zorvex::platform
