// Removing a call-log entry: which entry goes, which stay, and that the lock, the volume and
// the database are given back on every path.
#include "service/calllog_cleanup.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/calllog/memory_calllog.h"

namespace zorvex {
namespace {

using platform::CallLogRecord;
using platform::FileTime;
using platform::MsToFileTime;
using platform::ObjectId;

// A call log that notes whether the caller held the lock while it mounted and unmounted.
class LockCheckingCallLog : public platform::MemoryCallLog {
 public:
  // Keeps a reference to the fixture's mutex, which is declared before this log so it is built
  // first.
  explicit LockCheckingCallLog(std::mutex& lock) : lock_(lock) {}
  std::optional<platform::VolumeId> MountVolume(std::u16string_view path) override {
    // The flag is true when try_lock fails, that is, when the code under test holds the lock
    // during the mount.
    heldAtMount = !TryLock();
    return MemoryCallLog::MountVolume(path);
  }
  bool UnmountVolume(platform::VolumeId v) override {
    heldAtUnmount = !TryLock();
    return MemoryCallLog::UnmountVolume(v);
  }
  bool heldAtMount = false;
  bool heldAtUnmount = false;

 private:
  // Returns true only if the mutex was free, and releases it at once so the caller's view of the
  // lock is unchanged.
  bool TryLock() {
    if (!lock_.try_lock()) return false;
    lock_.unlock();
    return true;
  }
  std::mutex& lock_;
};

class CleanupTest : public ::testing::Test {
 protected:
  CleanupTest() : log_(lock_) {
    env_.callLog = &log_;
    env_.clock = &clock_;
  }

  // An outgoing ended call `ageMs` before now (negative: in the future).
  ObjectId Add(std::u16string number, int64_t ageMs, uint32_t flags = 0x5) {
    // A record aged 3000 ms is stamped 3000 ms before the manual clock's now; a negative age
    // stamps it after now.
    return log_.Add(CallLogRecord{flags, std::move(number), clock_.Now() - MsToFileTime(ageMs)});
  }
  // Each removal must report 0, hold the lock across the mount and the unmount, and leave the lock
  // free with nothing mounted or open.
  void Remove(std::u16string_view number) {
    EXPECT_EQ(RemoveCallLogEntry(env_, lock_, number), 0u);
    EXPECT_TRUE(log_.heldAtMount);
    EXPECT_TRUE(log_.heldAtUnmount);
    ExpectAllGivenBack();
  }
  void ExpectAllGivenBack() {
    EXPECT_TRUE(lock_.try_lock()) << "the call-log lock was not released";
    lock_.unlock();
    EXPECT_EQ(log_.MountedNow(), 0);
    EXPECT_EQ(log_.OpenNow(), 0);
  }
  std::vector<ObjectId> Left() const {
    std::vector<ObjectId> out;
    for (const auto& [id, r] : log_.Records()) out.push_back(id);
    return out;
  }

  std::mutex lock_;
  LockCheckingCallLog log_;
  platform::ManualClock clock_;
  platform::Env env_;
};

// Both 1000 ms entries are newer than the 3000 ms one; between them reading order decides, so
// tieFirst goes first, then tieSecond, then old.
TEST_F(CleanupTest, NewestMatchGoesFirstAndTiesGoInReadingOrder) {
  ObjectId old = Add(u"5550100", 3000);
  ObjectId tieFirst = Add(u"5550100", 1000);
  ObjectId tieSecond = Add(u"5550100", 1000);
  ObjectId other = Add(u"5550199", 500);

  Remove(u"5550100");
  EXPECT_EQ(log_.Deleted(), (std::vector<ObjectId>{tieFirst}));
  Remove(u"5550100");
  Remove(u"5550100");
  EXPECT_EQ(log_.Deleted(), (std::vector<ObjectId>{tieFirst, tieSecond, old}));
  Remove(u"5550100");  // nothing left to match
  EXPECT_EQ(Left(), (std::vector<ObjectId>{other}));
  EXPECT_EQ(log_.Flushes(), 4);  // every run flushed the volume before searching
}

// The entry stamped 1000 ms after now is skipped, while one stamped exactly now is newer than the
// 2000 ms entry and goes first.
TEST_F(CleanupTest, EntriesStampedAfterTheSearchBeganAreIgnored) {
  ObjectId older = Add(u"5550100", 2000);
  ObjectId future = Add(u"5550100", -1000);
  ObjectId now = Add(u"5550100", 0);  // stamped exactly now still counts

  Remove(u"5550100");
  Remove(u"5550100");
  EXPECT_EQ(log_.Deleted(), (std::vector<ObjectId>{now, older}));
  Remove(u"5550100");
  EXPECT_EQ(Left(), (std::vector<ObjectId>{future}));
}

// Only values with both bits 0x1 and 0x4 set are removed; a missing flags value is never removed.
TEST_F(CleanupTest, OnlyEntriesWithBothFlagBitsAreTouched) {
  const struct {
    std::optional<uint32_t> flags;
    bool removed;
  } rows[] = {{0x5, true},  {0x7, true},  {0xFFFFFFFF, true}, {0x1, false},
              {0x4, false}, {0x0, false}, {0x2, false},       {std::nullopt, false}};
  for (const auto& row : rows) {
    // A fresh log for each row keeps earlier rows' records out of the search.
    platform::MemoryCallLog log;
    env_.callLog = &log;
    log.Add(CallLogRecord{row.flags, u"5550100", clock_.Now() - MsToFileTime(10)});
    RemoveCallLogEntry(env_, lock_, u"5550100");
    EXPECT_EQ(log.Deleted().size(), row.removed ? 1u : 0u) << row.flags.value_or(999);
  }
}

// The record without a time is newer than nothing and still stays, as does the one without a
// number.
TEST_F(CleanupTest, EntriesWithoutNumberOrTimeAreNeverCandidates) {
  ObjectId noNumber = log_.Add(CallLogRecord{0x5, std::nullopt, clock_.Now()});
  ObjectId noTime = log_.Add(CallLogRecord{0x5, u"5550100", std::nullopt});
  Remove(u"5550100");
  EXPECT_EQ(Left(), (std::vector<ObjectId>{noNumber, noTime}));
}

// Separators on either side are skipped, and the given digits must be a prefix of the entry's:
// "5550100" matches "5550100,,1234#" but not the shorter "555010".
TEST(CallLogNumberMatches, SeparatorsAreSkippedAndTheGivenNumberIsAPrefix) {
  const struct {
    std::u16string given, entry;
    bool matches;
  } rows[] = {
      {u"555-0100", u"5550100", true},
      {u"555-0100", u"(555) 0100", true},
      {u"(555) 01-00", u"555 0100", true},
      {u"5550100", u"5550100,,1234#", true},  // the entry goes on with more digits
      {u"555", u"5550100", true},
      {u"5550100", u"555010", false},  // one digit shorter
      {u"5550100", u"5550101", false},
      {u"+445550100", u"00445550100", false},  // "+" is compared as it is
      {u"0800W", u"0800w", false},             // and so is case
      {u"", u"5550100", false},
      {u"5550100", u"", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(CallLogNumberMatches(row.given, row.entry), row.matches)
        << platform::Utf16ToUtf8(row.given) << " vs " << platform::Utf16ToUtf8(row.entry);
  }
}

// The grouped form at 2000 ms is newer than the plain one at 3000 ms; "555010" never matches, so
// it is the only entry left.
TEST_F(CleanupTest, NumberWrittenDifferentlyRemovesTheNewestOfItsForms) {
  ObjectId plain = Add(u"5550100", 3000);
  ObjectId grouped = Add(u"(555) 0100", 2000);
  ObjectId shorter = Add(u"555010", 1000);
  Remove(u"555-0100");
  EXPECT_EQ(log_.Deleted(), (std::vector<ObjectId>{grouped}));
  Remove(u"555-0100");
  EXPECT_EQ(log_.Deleted(), (std::vector<ObjectId>{grouped, plain}));
  EXPECT_EQ(Left(), (std::vector<ObjectId>{shorter}));
}

TEST_F(CleanupTest, EmptyNumberRemovesNothing) {
  for (int i = 0; i < 5; ++i) Add(u"5550100", 100 * i);
  Remove(u"");
  EXPECT_TRUE(log_.Deleted().empty());
  EXPECT_EQ(Left().size(), 5u);
}

// Three runs in turn: empty log, database gone, volume gone; each must end without deleting
// anything and give back all it took.
TEST_F(CleanupTest, MissingVolumeMissingDatabaseOrEmptyLogEndQuietly) {
  Remove(u"5550100");  // empty log
  log_.SetDatabasePresent(false);
  Add(u"5550100", 10);
  Remove(u"5550100");
  EXPECT_EQ(log_.Opens(), 1);
  log_.SetVolumePresent(false);
  // The run with no volume is checked directly, without Remove's lock-at-mount and lock-at-unmount
  // checks.
  EXPECT_EQ(RemoveCallLogEntry(env_, lock_, u"5550100"), 0u);
  ExpectAllGivenBack();
  EXPECT_EQ(log_.Mounts(), 2);
  EXPECT_TRUE(log_.Deleted().empty());
}

// The two runs share one lock and look for different numbers, so each removes only its own entry
// and together they empty the log.
TEST_F(CleanupTest, TwoRunsFromTwoThreadsEachRemoveOneEntry) {
  Add(u"5550100", 2000);
  Add(u"0800123,,4711", 1000);
  std::thread worker([&] { RemoveCallLogEntry(env_, lock_, u"0800123,,4711"); });
  RemoveCallLogEntry(env_, lock_, u"5550100");
  worker.join();
  EXPECT_TRUE(Left().empty());
  ExpectAllGivenBack();
}

}  // namespace
}  // namespace zorvex
