// State notifications: the same subscribe / change / close rules on both brokers, then what
// is particular to each (synchronous delivery in memory; one watcher thread, bursts and other
// processes for SQLite).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/base/text.h"
#include "platform/notify/device_state_broker.h"
#include "platform/notify/memory_state_broker.h"
#include "platform/notify/sqlite_state_broker.h"
#include "platform/registry/device_registry.h"
#include "platform/registry/memory_registry.h"
#include "platform/registry/sqlite_registry.h"
#include "platform/registry/volatile_registry.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace zorvex::platform {
namespace {

using test::After;
using test::kPatience;

constexpr uint32_t kCalling = 0x00020000, kTalking = 0x20000000;
constexpr std::u16string_view kPhone = u"System\\State\\Phone";

std::vector<uint8_t> Word(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

struct Event {
  std::string tag;
  uint32_t value;
  std::vector<uint8_t> data;
  std::thread::id thread;
};

// Collects callbacks; lets the test wait for the n-th one.
class Recorder {
 public:
  StateCallback Callback(std::string tag) {
    return [this, tag](uint32_t value, std::span<const uint8_t> data) {
      Add({tag, value, {data.begin(), data.end()}, std::this_thread::get_id()});
    };
  }
  void Add(Event e) {
    std::lock_guard lock(mu_);
    events_.push_back(std::move(e));
    cv_.notify_all();
  }
  bool WaitUntil(const std::function<bool(const std::vector<Event>&)>& done) {
    std::unique_lock lock(mu_);
    return cv_.wait_until(lock, After(kPatience), [&] { return done(events_); });
  }
  bool WaitFor(size_t count) {
    return WaitUntil([&](const auto& events) { return events.size() >= count; });
  }
  std::vector<Event> events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  std::vector<std::pair<std::string, uint32_t>> Seen() {
    std::vector<std::pair<std::string, uint32_t>> out;
    for (const auto& e : events()) out.emplace_back(e.tag, e.value);
    return out;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Event> events_;
};

// A broker with a registry to write through: for SQLite a second connection, as another
// program of the device would have.
class BrokerContract : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "Memory") {
      auto memory = std::make_unique<MemoryRegistry>();
      broker = std::make_unique<MemoryStateBroker>(*memory);
      writer = std::move(memory);
    } else if (GetParam() == "Sqlite") {
      std::string error;
      auto db = dir.path() / "registry.db";
      writer = SqliteRegistry::Open(db, &error);
      ASSERT_TRUE(writer) << error;
      broker = SqliteStateBroker::Open(db, &error);
      ASSERT_TRUE(broker) << error;
    } else {
      // As every program of a device: the phone's state in the volatile store.
      std::string error;
      auto db = dir.path() / "registry.db";
      writer = DeviceRegistry::Open(db, &error);
      ASSERT_TRUE(writer) << error;
      broker = DeviceStateBroker::Open(db, &error);
      ASSERT_TRUE(broker) << error;
    }
    ASSERT_EQ(writer->CreateKey(Hive::LocalMachine, kPhone), RegResult::Ok);
  }
  void TearDown() override {
    broker.reset();
    writer.reset();
    std::string error;
    if (GetParam() == "Device") {
      EXPECT_TRUE(ClearVolatileState(dir.path(), &error)) << error;
    }
  }

  void SetStatus(uint32_t v, std::u16string_view name = u"Status") {
    ASSERT_EQ(writer->SetValue(Hive::LocalMachine, kPhone, name, RegType::Dword, Word(v)),
              RegResult::Ok);
  }

  test::TempDir dir;
  std::unique_ptr<Registry> writer;
  std::unique_ptr<StateBroker> broker;
  Recorder rec;
};

// Each write that is expected to call back is waited for before the next one, so that the
// SQLite broker cannot merge them; a write expected to stay silent is followed by one that
// calls back, whose value shows whether the silent one slipped through.
TEST_P(BrokerContract, CallsBackOnEveryChangeOfAMaskedBit) {
  SetStatus(kCalling);  // the baseline
  auto h = broker->Subscribe(Hive::LocalMachine, u"\\SYSTEM\\state\\phone", u"STATUS",
                             kCalling | kTalking, rec.Callback("status"));
  ASSERT_NE(h, kNoNotify);

  SetStatus(kCalling | 0x1);  // unmasked bit only
  SetStatus(kCalling | kTalking);
  ASSERT_TRUE(rec.WaitFor(1));
  SetStatus(0);
  ASSERT_TRUE(rec.WaitFor(2));
  ASSERT_EQ(writer->DeleteValue(Hive::LocalMachine, kPhone, u"Status"), RegResult::Ok);  // 0 too
  SetStatus(kTalking);
  ASSERT_TRUE(rec.WaitFor(3));
  ASSERT_EQ(writer->DeleteValue(Hive::LocalMachine, kPhone, u"Status"), RegResult::Ok);
  ASSERT_TRUE(rec.WaitFor(4));

  using Seen = std::vector<std::pair<std::string, uint32_t>>;
  EXPECT_EQ(
      rec.Seen(),
      (Seen{{"status", kCalling | kTalking}, {"status", 0}, {"status", kTalking}, {"status", 0}}));
  auto events = rec.events();
  EXPECT_EQ(events[1].data, Word(0));   // the value's own bytes
  EXPECT_TRUE(events[3].data.empty());  // deleted: no data
  EXPECT_NE(events[0].thread, std::thread::id());
  broker->Close(h);
}

TEST_P(BrokerContract, ClosedSubscriptionsStayQuiet) {
  auto closed = broker->Subscribe(Hive::LocalMachine, kPhone, u"Status", ~0u, rec.Callback("A"));
  broker->Subscribe(Hive::LocalMachine, kPhone, u"Other", ~0u, rec.Callback("sentinel"));
  // One that closes itself from inside its callback: must neither deadlock nor fire again.
  std::atomic<NotifyHandle> self{kNoNotify};
  self = broker->Subscribe(Hive::LocalMachine, kPhone, u"Status", ~0u,
                           [&](uint32_t v, std::span<const uint8_t>) {
                             broker->Close(self);
                             rec.Add({"self", v, {}, {}});
                           });
  broker->Close(closed);
  broker->Close(closed);  // twice, and a handle never given out: ignored
  broker->Close(987654);

  SetStatus(1);
  ASSERT_TRUE(rec.WaitFor(1));
  SetStatus(2);
  SetStatus(5, u"Other");
  ASSERT_TRUE(rec.WaitFor(2));
  using Seen = std::vector<std::pair<std::string, uint32_t>>;
  EXPECT_EQ(rec.Seen(), (Seen{{"self", 1}, {"sentinel", 5}}));
}

// Close from another thread returns only after a callback in progress has returned. The
// bounded wait below can only miss a fault, never report a false one.
TEST_P(BrokerContract, CloseWaitsForTheCallbackInProgress) {
  std::mutex mu;
  std::condition_variable cv;
  bool entered = false, open = false, finished = false;
  auto h = broker->Subscribe(Hive::LocalMachine, kPhone, u"Status", ~0u,
                             [&](uint32_t, std::span<const uint8_t>) {
                               std::unique_lock lock(mu);
                               entered = true;
                               cv.notify_all();
                               cv.wait(lock, [&] { return open; });
                               finished = true;
                             });
  // The memory broker calls back on the writer's thread, so the write gets its own.
  std::thread writerThread([&] { SetStatus(1); });
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_until(lock, After(kPatience), [&] { return entered; }));
  }
  std::atomic<bool> closeReturned{false};
  bool finishedAtReturn = false;
  std::thread closer([&] {
    broker->Close(h);
    std::lock_guard lock(mu);
    finishedAtReturn = finished;
    closeReturned = true;
    cv.notify_all();
  });
  {
    std::unique_lock lock(mu);
    EXPECT_FALSE(cv.wait_for(lock, std::chrono::milliseconds(100), [&] {
      return closeReturned.load();
    })) << "Close returned while its callback was still running";
    open = true;
    cv.notify_all();
  }
  closer.join();
  writerThread.join();
  EXPECT_TRUE(finishedAtReturn);
}

// Every change is called back, in order, with its own value, even while the delivering thread
// is held inside a callback: the changes made meanwhile wait for it instead of merging. The
// memory broker delivers on the first writer's thread, so that write gets a thread of its own.
TEST_P(BrokerContract, EveryChangeIsDeliveredInOrderWhileACallbackIsBusy) {
  constexpr uint32_t kChanges = 600;
  std::mutex mu;
  std::condition_variable cv;
  bool entered = false, release = false;
  std::vector<uint32_t> seen;
  broker->Subscribe(Hive::LocalMachine, kPhone, u"Status", ~0u,
                    [&](uint32_t v, std::span<const uint8_t>) {
                      std::unique_lock lock(mu);
                      seen.push_back(v);
                      entered = true;
                      cv.notify_all();
                      cv.wait(lock, [&] { return release; });
                    });
  std::thread first([&] { SetStatus(1); });
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_until(lock, After(kPatience), [&] { return entered; }));
  }
  // Flips back and forth as well as onwards: 2, 1, 3, 1, 4, ... (no two neighbours equal).
  std::vector<uint32_t> want{1};
  for (uint32_t i = 2; want.size() < kChanges; ++i) {
    want.push_back(i);
    if (want.size() < kChanges) want.push_back(1);
  }
  for (size_t i = 1; i < want.size(); ++i) SetStatus(want[i]);
  {
    std::unique_lock lock(mu);
    release = true;
    cv.notify_all();
    ASSERT_TRUE(cv.wait_until(lock, After(kPatience), [&] { return seen.size() >= kChanges; }))
        << seen.size() << " of " << kChanges;
  }
  first.join();
  std::lock_guard lock(mu);
  EXPECT_EQ(seen, want);
}

INSTANTIATE_TEST_SUITE_P(All, BrokerContract, ::testing::Values("Memory", "Sqlite", "Device"),
                         [](const auto& info) { return info.param; });

// --- Memory: deterministic delivery for scenario tests --------------------------------------

TEST(MemoryStateBroker, DeliversBeforeTheWriteReturnsAndNeverNests) {
  MemoryRegistry reg;
  reg.CreateKey(Hive::LocalMachine, kPhone);
  Recorder rec;
  {
    MemoryStateBroker broker(reg);
    broker.Subscribe(Hive::LocalMachine, kPhone, u"Status", kCalling,
                     [&](uint32_t v, std::span<const uint8_t>) {
                       rec.Add({"status-begin", v, {}, std::this_thread::get_id()});
                       // A write from inside a callback is delivered after it returns.
                       reg.SetValue(Hive::LocalMachine, kPhone, u"Other", RegType::Dword, Word(7));
                       rec.Add({"status-end", v, {}, {}});
                     });
    broker.Subscribe(Hive::LocalMachine, kPhone, u"Other", ~0u, rec.Callback("other"));

    reg.SetValue(Hive::LocalMachine, kPhone, u"Status", RegType::Dword, Word(kCalling));
    using Seen = std::vector<std::pair<std::string, uint32_t>>;
    EXPECT_EQ(rec.Seen(),
              (Seen{{"status-begin", kCalling}, {"status-end", kCalling}, {"other", 7}}));
    EXPECT_EQ(rec.events()[0].thread, std::this_thread::get_id());
  }
  // The registry outlives the broker; its hook must then do nothing.
  reg.SetValue(Hive::LocalMachine, kPhone, u"Status", RegType::Dword, Word(0));
  EXPECT_EQ(rec.events().size(), 3u);
}

// --- SQLite: the watcher of a process ------------------------------------------------------

class SqliteBroker : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    writer = SqliteRegistry::Open(db(), &error);
    ASSERT_TRUE(writer) << error;
    ASSERT_EQ(writer->CreateKey(Hive::LocalMachine, kPhone), RegResult::Ok);
  }
  std::string db() const { return (dir.path() / "registry.db").string(); }
  std::unique_ptr<SqliteStateBroker> OpenBroker() {
    std::string error;
    auto b = SqliteStateBroker::Open(db(), &error);
    EXPECT_TRUE(b) << error;
    return b;
  }
  void SetStatus(uint32_t v) {
    ASSERT_EQ(writer->SetValue(Hive::LocalMachine, kPhone, u"Status", RegType::Dword, Word(v)),
              RegResult::Ok);
  }

  test::TempDir dir;
  std::unique_ptr<SqliteRegistry> writer;
};

// Bursts of writes without pause: every value is delivered, the last one of each burst too.
TEST_F(SqliteBroker, TheLastWriteOfABurstIsAlwaysSeen) {
  auto broker = OpenBroker();
  Recorder rec;
  broker->Subscribe(Hive::LocalMachine, kPhone, u"Status", ~0u, rec.Callback("s"));
  for (int burst = 1; burst <= 5; ++burst) {
    const uint32_t last = burst * 1000 + 100;
    for (uint32_t i = burst * 1000 + 1; i <= last; ++i) SetStatus(i);
    ASSERT_TRUE(rec.WaitUntil([&](const auto& events) {
      return !events.empty() && events.back().value == last;
    })) << "burst "
        << burst << " ended at " << (rec.events().empty() ? 0 : rec.events().back().value);
  }
  auto events = rec.events();
  ASSERT_EQ(events.size(), 500u);
  for (size_t i = 1; i < events.size(); ++i) EXPECT_GT(events[i].value, events[i - 1].value);
}

TEST_F(SqliteBroker, BrokersOfAProcessShareOneWatcherThread) {
  auto first = OpenBroker();
  auto second = OpenBroker();
  Recorder rec;
  first->Subscribe(Hive::LocalMachine, kPhone, u"Status", ~0u, rec.Callback("first"));
  auto h = second->Subscribe(Hive::LocalMachine, kPhone, u"Status", ~0u, rec.Callback("second"));
  first->Close(h);  // not its handle: ignored
  SetStatus(3);
  ASSERT_TRUE(rec.WaitFor(2));
  auto events = rec.events();
  EXPECT_EQ(events[0].thread, events[1].thread);
  EXPECT_NE(events[0].thread, std::this_thread::get_id());
  second.reset();  // closes its subscriptions; the first broker goes on
  SetStatus(4);
  ASSERT_TRUE(rec.WaitFor(3));
  EXPECT_EQ(rec.events()[2].tag, "first");
}

// Another process writes as fast as it can while each callback takes a millisecond: every one
// of its values arrives, in the order written.
TEST_F(SqliteBroker, EveryWriteOfAFastProcessReachesASlowCallbackInOrder) {
  constexpr uint32_t kChanges = 1000;
  auto broker = OpenBroker();
  std::mutex mu;
  std::condition_variable cv;
  std::vector<uint32_t> seen;
  broker->Subscribe(Hive::LocalMachine, kPhone, u"Status", ~0u,
                    [&](uint32_t v, std::span<const uint8_t>) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a slow reader
                      std::lock_guard lock(mu);
                      seen.push_back(v);
                      cv.notify_all();
                    });
  test::ChildProcess child({ZORVEX_REGISTRY_HELPER, "count-up", db(), std::to_string(kChanges)});
  ASSERT_EQ(child.Wait(After(kPatience)), 0) << child.err();
  std::unique_lock lock(mu);
  ASSERT_TRUE(cv.wait_until(lock, After(kPatience), [&] { return seen.size() >= kChanges; }))
      << seen.size() << " of " << kChanges;
  std::vector<uint32_t> want(kChanges);
  for (uint32_t i = 0; i < kChanges; ++i) want[i] = i + 1;
  EXPECT_EQ(seen, want);
}

// The journal holds what a watcher still needs and no more. While nobody watches, nothing is
// journaled. Once a watcher has read a change, its row goes shortly after, and the WAL's old
// pages with it: a removed value (a dial string) is then in no file of the store. A reader
// whose process has ended holds nothing back.
TEST_F(SqliteBroker, TheJournalKeepsOnlyWhatAWatcherStillNeeds) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &raw), SQLITE_OK);
  auto query = [&](const char* sql) {
    sqlite3_stmt* st = nullptr;
    int64_t n = -1;
    if (sqlite3_prepare_v2(raw, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    return n;
  };
  auto rows = [&] { return query("SELECT count(*) FROM reg_journal"); };
  // Read by another process, as a person looking into the files would: an open and close in
  // this one would drop its connections' locks.
  auto inFiles = [&](std::u16string_view text) {
    std::string wide = Utf16ToBytes(text, false);
    for (const char* suffix : {"", "-wal"}) {
      if (test::Run({"/bin/cat", db() + suffix}).out.find(wide) != std::string::npos) return true;
    }
    return false;
  };
  auto setNumber = [&](std::u16string_view number) {
    std::string bytes = Utf16ToBytes(number, true);
    ASSERT_EQ(writer->SetValue(Hive::LocalMachine, kPhone, u"Caller Number", RegType::Sz,
                               std::vector<uint8_t>(bytes.begin(), bytes.end())),
              RegResult::Ok);
  };

  setNumber(u"0800555,1111,2222#");
  SetStatus(kCalling);
  EXPECT_EQ(rows(), 0) << "journaled while nobody watches";

  auto broker = OpenBroker();
  Recorder rec;
  ASSERT_NE(broker->Subscribe(Hive::LocalMachine, kPhone, u"Status", ~0u, rec.Callback("s")),
            kNoNotify);
  // A reader left by a process that has ended.
  test::ChildProcess gone({"/bin/true"});
  ASSERT_EQ(gone.Wait(After(kPatience)), 0);
  std::string dead =
      "INSERT INTO reg_readers(pid, started, seq) VALUES(" + std::to_string(gone.pid()) + ", 1, 0)";
  ASSERT_EQ(sqlite3_exec(raw, dead.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);

  const std::u16string dialString = u"0800555,4711,9876#";
  setNumber(dialString);
  SetStatus(kCalling | kTalking);
  ASSERT_EQ(writer->DeleteValue(Hive::LocalMachine, kPhone, u"Caller Number"), RegResult::Ok);
  SetStatus(0);
  ASSERT_TRUE(rec.WaitUntil(
      [](const auto& events) { return !events.empty() && events.back().value == 0; }));
  EXPECT_EQ(rec.Seen(),
            (std::vector<std::pair<std::string, uint32_t>>{{"s", kCalling | kTalking}, {"s", 0}}));
  auto deadline = After(kPatience);
  bool clean = false;
  while (!(clean = rows() == 0 && query("SELECT count(*) FROM reg_readers") == 1 &&
                   !inFiles(dialString)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(clean) << rows() << " journal rows, " << query("SELECT count(*) FROM reg_readers")
                     << " readers, dial string "
                     << (inFiles(dialString) ? "still in the files" : "gone");
  sqlite3_close(raw);
}

TEST_F(SqliteBroker, AWriteOfOneProcessIsCalledBackInAnother) {
  test::ChildProcess child({ZORVEX_REGISTRY_HELPER, "notify", db(), "7"});
  ASSERT_EQ(child.ReadLine(After(kPatience)), "ready") << child.err();
  SetStatus(7);
  ASSERT_EQ(child.Wait(After(kPatience)), 0)
      << "no callback in the other process; " << child.out() << child.err();
  EXPECT_NE(child.out().find("got 7\n"), std::string::npos) << child.out();
}

}  // namespace
}  // namespace zorvex::platform
