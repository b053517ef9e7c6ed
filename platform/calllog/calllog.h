// The phone's call log: the database "clog.db" on the database volume "\pim.vol".
//
// The cleanup reaches it the way the phone's database API does: mount the volume (existing
// volumes only), open the database by name, seek, read the current record's properties with
// its object id, delete by object id, close, unmount. The phone appends an entry at the end of
// every outgoing call; the device tool lists the entries.
//
// Implementations: SqliteCallLog (the device's pim.vol file, calllog_sqlite.h) and
// MemoryCallLog (tests, calllog_memory.h). Every operation is safe for concurrent use; a
// database handle is used by one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/clock.h"

namespace zorvex::platform {

using VolumeId = uint32_t;       // 0: not mounted
using DatabaseHandle = int32_t;  // kInvalidDatabase: not open
using ObjectId = uint32_t;       // 0: no record

constexpr DatabaseHandle kInvalidDatabase = -1;

// The volume and the database that hold the phone's call log.
inline constexpr std::u16string_view kCallLogVolume = u"\\pim.vol";
inline constexpr std::u16string_view kCallLogDatabase = u"clog.db";

// Property identifiers of a call-log record: the low word names the type (3 a 32-bit integer,
// 0x1F a UTF-16 string, 0x40 a file time).
constexpr uint32_t kPropCallFlags = 0x00040003;
constexpr uint32_t kPropCallNumber = 0x0006001F;
constexpr uint32_t kPropCallTime = 0x00020040;

// Flags of an outgoing call as the phone records it.
constexpr uint32_t kCallFlagOutgoing = 0x1;
constexpr uint32_t kCallFlagEnded = 0x4;

// How Seek moves: to the first record (value ignored), or value records on from the current.
enum class SeekKind : uint32_t { Beginning = 2, Current = 8 };

// The properties of one record; a property the record does not carry is nullopt.
struct CallLogRecord {
  std::optional<uint32_t> flags;
  std::optional<std::u16string> number;
  std::optional<FileTime> time;
};

// An entry as written by the phone and listed by the tools.
struct CallLogEntry {
  ObjectId id = 0;
  uint32_t flags = 0;
  std::u16string number;
  FileTime time = 0;
};

class CallLog {
 public:
  virtual ~CallLog() = default;

  // Mounts an existing volume by its device path; nullopt when it does not exist or cannot be
  // read. Each mount must be unmounted.
  virtual std::optional<VolumeId> MountVolume(std::u16string_view volumePath) = 0;
  virtual bool UnmountVolume(VolumeId volume) = 0;
  // Makes the volume's committed changes durable and brings in those of other processes.
  virtual bool FlushVolume(VolumeId volume) = 0;

  // Opens a database of a mounted volume by name (case does not matter); kInvalidDatabase when
  // there is none. Each open database must be closed.
  virtual DatabaseHandle OpenDatabase(VolumeId volume, std::u16string_view name) = 0;
  virtual bool CloseDatabase(DatabaseHandle db) = 0;

  // Moves the current position; returns the object id of the record it lands on, 0 when there
  // is none (an empty database, or moving past the last record). Records come in the order
  // they were written.
  virtual ObjectId Seek(DatabaseHandle db, SeekKind kind, int32_t value) = 0;
  // Reads the flags, number and time of the current record without moving; returns its object
  // id, 0 when the position is past the last record.
  virtual ObjectId ReadRecord(DatabaseHandle db, CallLogRecord* out) = 0;
  virtual bool DeleteRecord(DatabaseHandle db, ObjectId id) = 0;

  // The phone's side: appends an entry to "clog.db" (creating the volume when it is missing);
  // false when it cannot be written.
  virtual bool Append(uint32_t flags, std::u16string_view number, FileTime time) = 0;
  // Every entry of "clog.db" in the order written; nullopt when the log cannot be read (a
  // missing volume reads as an empty log).
  virtual std::optional<std::vector<CallLogEntry>> List() = 0;
};

}  // namespace zorvex::platform
