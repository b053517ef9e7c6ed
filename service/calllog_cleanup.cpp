#include "service/calllog_cleanup.h"

#include <optional>

#include "platform/base/clock.h"
#include "platform/calllog/calllog.h"

namespace zorvex {

namespace {

using platform::CallLog;
using platform::FileTime;
using platform::ObjectId;

bool IsSeparator(char16_t c) { return c == u' ' || c == u'(' || c == u')' || c == u'-'; }

bool IsOutgoingEnded(const platform::CallLogRecord& r) {
  constexpr uint32_t kWanted = platform::kCallFlagOutgoing | platform::kCallFlagEnded;
  return r.flags && (*r.flags & kWanted) == kWanted;
}

// Walks the open database and deletes the newest candidate; true when there was one.
bool DeleteNewestMatch(CallLog& log, platform::DatabaseHandle db, std::u16string_view number,
                       FileTime now) {
  if (log.Seek(db, platform::SeekKind::Beginning, 0) == 0) return false;
  std::optional<std::pair<ObjectId, FileTime>> choice;
  platform::CallLogRecord record;
  for (ObjectId id; (id = log.ReadRecord(db, &record)) != 0;
       log.Seek(db, platform::SeekKind::Current, 1)) {
    // A record without a time is never a candidate: its age cannot be told.
    if (!IsOutgoingEnded(record) || !record.time || *record.time > now) continue;
    if (!record.number || !CallLogNumberMatches(number, *record.number)) continue;
    if (!choice || *record.time > choice->second) choice.emplace(id, *record.time);
  }
  return choice && log.DeleteRecord(db, choice->first);
}

}  // namespace

bool CallLogNumberMatches(std::u16string_view given, std::u16string_view entry) {
  if (given.empty()) return false;
  size_t g = 0, e = 0;
  while (true) {
    while (g < given.size() && IsSeparator(given[g])) ++g;
    while (e < entry.size() && IsSeparator(entry[e])) ++e;
    if (g == given.size()) return true;
    if (e == entry.size() || given[g] != entry[e]) return false;
    ++g;
    ++e;
  }
}

uint32_t RemoveCallLogEntry(const platform::Env& env, std::mutex& callLogLock,
                            std::u16string_view number, bool* removed) {
  std::lock_guard lock(callLogLock);
  if (removed) *removed = false;
  CallLog& log = *env.callLog;
  auto volume = log.MountVolume(platform::kCallLogVolume);
  if (!volume) return 0;
  auto db = log.OpenDatabase(*volume, platform::kCallLogDatabase);
  if (db != platform::kInvalidDatabase) {
    log.FlushVolume(*volume);
    bool deleted = DeleteNewestMatch(log, db, number, env.clock->Now());
    if (removed) *removed = deleted;
    log.CloseDatabase(db);
  }
  log.UnmountVolume(*volume);
  return 0;
}

}  // namespace zorvex
