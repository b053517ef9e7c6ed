// The call log held in memory, for tests: records with any mix of properties, a volume or a
// database that can be made to vanish, and counters that show every mount was unmounted and
// every open database closed.
#pragma once

#include <map>
#include <mutex>

#include "platform/calllog/calllog.h"

namespace zorvex::platform {

class MemoryCallLog : public CallLog {
 public:
  std::optional<VolumeId> MountVolume(std::u16string_view volumePath) override;
  bool UnmountVolume(VolumeId volume) override;
  bool FlushVolume(VolumeId volume) override;
  DatabaseHandle OpenDatabase(VolumeId volume, std::u16string_view name) override;
  bool CloseDatabase(DatabaseHandle db) override;
  ObjectId Seek(DatabaseHandle db, SeekKind kind, int32_t value) override;
  ObjectId ReadRecord(DatabaseHandle db, CallLogRecord* out) override;
  bool DeleteRecord(DatabaseHandle db, ObjectId id) override;
  bool Append(uint32_t flags, std::u16string_view number, FileTime time) override;
  std::optional<std::vector<CallLogEntry>> List() override;

  // Test access.
  ObjectId Add(CallLogRecord record);
  // The records left, in order, with their ids.
  std::vector<std::pair<ObjectId, CallLogRecord>> Records() const;
  // Without the volume nothing mounts; without the database the volume mounts but "clog.db"
  // does not open.
  void SetVolumePresent(bool present);
  void SetDatabasePresent(bool present);

  int Mounts() const;  // successful mounts so far
  int Opens() const;   // successful database opens so far
  int Flushes() const;
  int MountedNow() const;  // mounts not yet unmounted
  int OpenNow() const;     // databases not yet closed
  std::vector<ObjectId> Deleted() const;

 private:
  struct Cursor {
    VolumeId volume;
    ObjectId current = 0;  // 0: before the first or past the last record
  };
  ObjectId FirstFrom(ObjectId after) const;  // first id greater than after, or 0

  mutable std::mutex mu_;
  std::map<ObjectId, CallLogRecord> records_;
  ObjectId nextId_ = 1;
  bool volumePresent_ = true;
  bool databasePresent_ = true;
  std::map<VolumeId, int> volumes_;
  VolumeId nextVolume_ = 1;
  std::map<DatabaseHandle, Cursor> cursors_;
  DatabaseHandle nextDb_ = 1;
  int mounts_ = 0;
  int opens_ = 0;
  int flushes_ = 0;
  std::vector<ObjectId> deleted_;
};

}  // namespace zorvex::platform
