// Forwards every call to another call log: a test double derives from it and overrides only
// what it changes.
#pragma once

#include "platform/calllog/calllog.h"

namespace zorvex::platform {

// Implements every CallLog operation by passing the arguments unchanged to the target log and
// returning its result, so a subclass that overrides one method, say Seek, still uses the target's
// mounts, handles and records for all the others; the wrapper holds only the reference and adds no
// state or locking.
class CallLogWrapper : public CallLog {
 public:
  // target must outlive the wrapper.
  explicit CallLogWrapper(CallLog& target) : target_(target) {}

  std::optional<VolumeId> MountVolume(std::u16string_view volumePath) override {
    return target_.MountVolume(volumePath);
  }
  bool UnmountVolume(VolumeId volume) override { return target_.UnmountVolume(volume); }
  bool FlushVolume(VolumeId volume) override { return target_.FlushVolume(volume); }
  DatabaseHandle OpenDatabase(VolumeId volume, std::u16string_view name) override {
    return target_.OpenDatabase(volume, name);
  }
  bool CloseDatabase(DatabaseHandle db) override { return target_.CloseDatabase(db); }
  ObjectId Seek(DatabaseHandle db, SeekKind kind, int32_t value) override {
    return target_.Seek(db, kind, value);
  }
  ObjectId ReadRecord(DatabaseHandle db, CallLogRecord* out) override {
    return target_.ReadRecord(db, out);
  }
  bool DeleteRecord(DatabaseHandle db, ObjectId id) override {
    return target_.DeleteRecord(db, id);
  }
  bool Append(uint32_t flags, std::u16string_view number, FileTime time) override {
    return target_.Append(flags, number, time);
  }
  std::optional<std::vector<CallLogEntry>> List() override { return target_.List(); }

  // Lets an override reach the wrapped log directly, bypassing the wrapper's other overrides.
  CallLog& target() { return target_; }

 private:
  CallLog& target_;
};

}  // namespace zorvex::platform
