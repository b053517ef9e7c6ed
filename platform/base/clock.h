// Time as the product sees it. Every wait of the product goes through a Clock, so tests run on
// a ManualClock and never sleep for real.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace zorvex::platform {

// 100-nanosecond intervals since 1601-01-01 UTC, the phone's file time.
using FileTime = int64_t;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual FileTime Now() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
};

class SystemClock : public Clock {
 public:
  FileTime Now() override;
  void SleepMs(uint32_t ms) override;
};

// A clock that moves only when told. SleepMs advances the time at once and then runs the
// sleep hooks, so a test can script what the world does while the product waits.
// Safe for concurrent use; hooks run on the sleeping thread, outside the clock's lock.
class ManualClock : public Clock {
 public:
  explicit ManualClock(FileTime start = kDefaultStart) : now_(start) {}

  FileTime Now() override;
  void SleepMs(uint32_t ms) override;

  void Advance(uint32_t ms);
  // Called after every SleepMs with the new time.
  void OnSleep(std::function<void(FileTime now)> hook);
  // Every sleep so far, in milliseconds, in order.
  std::vector<uint32_t> Sleeps() const;
  uint64_t TotalSleptMs() const;

  // 2026-01-01 00:00:00 UTC.
  static constexpr FileTime kDefaultStart = 134116992000000000LL;

 private:
  mutable std::mutex mu_;
  FileTime now_;
  std::vector<uint32_t> sleeps_;
  std::vector<std::function<void(FileTime)>> hooks_;
};

constexpr FileTime MsToFileTime(int64_t ms) { return ms * 10000; }

}  // namespace zorvex::platform
