#include "platform/base/clock.h"

#include <gtest/gtest.h>

namespace zorvex::platform {
namespace {

TEST(ManualClock, SleepAdvancesAndRunsHooks) {
  ManualClock clock;
  FileTime start = clock.Now();
  std::vector<FileTime> seen;
  clock.OnSleep([&](FileTime now) { seen.push_back(now); });
  clock.SleepMs(200);
  clock.SleepMs(50);
  EXPECT_EQ(clock.Now() - start, MsToFileTime(250));
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{200, 50}));
  EXPECT_EQ(seen, (std::vector<FileTime>{start + MsToFileTime(200), start + MsToFileTime(250)}));
  clock.Advance(1000);
  EXPECT_EQ(clock.TotalSleptMs(), 250u);
  EXPECT_EQ(clock.Now() - start, MsToFileTime(1250));
}

TEST(SystemClock, NowIsAfter2020InFileTime) {
  SystemClock clock;
  EXPECT_GT(clock.Now(), 132223104000000000LL);  // 2020-01-01
}

}  // namespace
}  // namespace zorvex::platform
