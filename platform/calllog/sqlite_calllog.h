// The call-log volume of a device: the file pim.vol, an SQLite database that holds the
// volume's databases ("clog.db") as rows of one records table. Object ids are row ids, never
// reused, so an id read by one process still names the same record in another.
//
// A mount is one connection whose statements are prepared once; a walk from Seek(Beginning)
// steps one statement from record to record, so it reads one consistent state in one read
// transaction (ended by the last record, a delete, a flush, close or unmount). Appends share
// one connection that stays open. The volume's files are owner-only; a deleted entry is
// overwritten and the WAL emptied after it, so no dial string lingers in the files.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/calllog/calllog.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zorvex::platform {

class SqliteCallLog : public CallLog {
 public:
  // volumeFile: the host file that stands for "\pim.vol" (Device::PimVolume()).
  explicit SqliteCallLog(std::filesystem::path volumeFile);
  ~SqliteCallLog() override;
  SqliteCallLog(const SqliteCallLog&) = delete;
  SqliteCallLog& operator=(const SqliteCallLog&) = delete;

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

  // Creates the volume file (owner-only: the log holds whole dial strings) with an empty
  // "clog.db"; an existing volume is kept as it is. False with a message in *error.
  static bool CreateVolume(const std::filesystem::path& volumeFile, std::string* error);

 private:
  struct Volume;
  struct Open {
    VolumeId volume;
    std::string name;     // the database's name as stored
    int64_t current = 0;  // row id of the current record; 0 before the first / past the last
    sqlite3_stmt* walk = nullptr;  // owned; stands on `current` while onCurrent
    bool onCurrent = false;
  };
  // All require mu_.
  Volume* Find(VolumeId volume);
  void EndWalks(VolumeId volume);
  bool StepWalk(Open& open);  // false past the last record

  std::filesystem::path file_;
  std::mutex mu_;
  std::map<VolumeId, std::unique_ptr<Volume>> volumes_;
  VolumeId nextVolume_ = 1;
  std::map<DatabaseHandle, Open> open_;
  DatabaseHandle nextDb_ = 1;

  std::mutex appendMu_;
  std::unique_ptr<Volume> appender_;
  ino_t appenderInode_ = 0;
  dev_t appenderDevice_ = 0;
};

}  // namespace zorvex::platform
