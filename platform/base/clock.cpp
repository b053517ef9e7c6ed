/*
 * Implements the two clocks: SystemClock reads and waits on the host's real time, while
 * ManualClock keeps a mutex-guarded time that only SleepMs and Advance move, recording each sleep
 * and telling the hooks.
 */
#include "platform/base/clock.h"

#include <chrono>
#include <thread>

namespace zorvex::platform {

namespace {
// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDeltaSeconds = 11644473600LL;
}  // namespace

FileTime SystemClock::Now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // Counts 100 ns units since 1970, then adds the 1601-to-1970 gap in the same units; at the host
  // epoch this gives 116444736000000000.
  auto hundredNs = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
  return hundredNs + kEpochDeltaSeconds * 10000000LL;
}

void SystemClock::SleepMs(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

FileTime ManualClock::Now() {
  std::lock_guard lock(mu_);
  return now_;
}

void ManualClock::SleepMs(uint32_t ms) {
  std::vector<std::function<void(FileTime)>> hooks;
  FileTime now;
  {
    std::lock_guard lock(mu_);
    now_ += MsToFileTime(ms);
    sleeps_.push_back(ms);
    // Hooks and time are copied under the lock and called after it is released, so a hook may call
    // Now, Advance or OnSleep without deadlock.
    hooks = hooks_;
    now = now_;
  }
  for (auto& hook : hooks) hook(now);
}

// Moves time without recording a sleep or calling hooks.
void ManualClock::Advance(uint32_t ms) {
  std::lock_guard lock(mu_);
  now_ += MsToFileTime(ms);
}

void ManualClock::OnSleep(std::function<void(FileTime)> hook) {
  std::lock_guard lock(mu_);
  hooks_.push_back(std::move(hook));
}

std::vector<uint32_t> ManualClock::Sleeps() const {
  std::lock_guard lock(mu_);
  return sleeps_;
}

uint64_t ManualClock::TotalSleptMs() const {
  std::lock_guard lock(mu_);
  uint64_t total = 0;
  for (auto s : sleeps_) total += s;
  return total;
}

}  // namespace zorvex::platform
