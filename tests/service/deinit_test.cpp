// Stopping the service while a status callback is in the middle of a take-over and a clean-up
// worker is in the middle of its call-log search: ZVS_Deinit returns only after both are done,
// so neither touches a lock or an environment that has gone.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "platform/notify/state_broker_wrapper.h"
#include "service/exports.h"
#include "tests/service/service_fixture.h"

namespace zorvex::test {
namespace {

class EventLog {
 public:
  void Add(std::string event) {
    std::lock_guard lock(mu_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> Events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  // Position of an event, or -1.
  int IndexOf(const std::string& event) const {
    auto all = Events();
    auto it = std::find(all.begin(), all.end(), event);
    return it == all.end() ? -1 : static_cast<int>(it - all.begin());
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> events_;
};

// Tells when the service starts closing its subscription.
class WatchedBroker : public platform::StateBrokerWrapper {
 public:
  WatchedBroker(platform::StateBroker& inner, std::latch& closing)
      : StateBrokerWrapper(inner), closing_(closing) {}
  void Close(platform::NotifyHandle handle) override {
    closing_.count_down();
    StateBrokerWrapper::Close(handle);
  }

 private:
  std::latch& closing_;
};

// Holds the clean-up worker inside its call-log search until released.
class HeldCallLog : public platform::MemoryCallLog {
 public:
  HeldCallLog(std::thread::id testThread, std::latch& entered, std::latch& release, EventLog& log)
      : testThread_(testThread), entered_(entered), release_(release), log_(log) {}
  std::optional<platform::VolumeId> MountVolume(std::u16string_view path) override {
    if (std::this_thread::get_id() != testThread_) {
      entered_.count_down();
      release_.wait();
    }
    return MemoryCallLog::MountVolume(path);
  }
  bool UnmountVolume(platform::VolumeId volume) override {
    bool ok = MemoryCallLog::UnmountVolume(volume);
    if (std::this_thread::get_id() != testThread_) log_.Add("worker done");
    return ok;
  }

 private:
  std::thread::id testThread_;
  std::latch& entered_;
  std::latch& release_;
  EventLog& log_;
};

class LoggedProcesses : public RecordingProcesses {
 public:
  explicit LoggedProcesses(EventLog& log) : log_(log) {}
  std::unique_ptr<platform::Process> Create(std::u16string_view module, std::u16string_view cmd,
                                            std::string* error) override {
    log_.Add("dialgate started");
    return RecordingProcesses::Create(module, cmd, error);
  }

 private:
  EventLog& log_;
};

TEST(DeinitTest, WaitsForTheCallbackInProgressAndTheRunningWorker) {
  ServiceWorld world;
  EventLog events;
  std::latch closing(1), workerIn(1), releaseWorker(1), callbackIn(1), releaseCallback(1);
  WatchedBroker broker(world.broker, closing);
  HeldCallLog callLog(std::this_thread::get_id(), workerIn, releaseWorker, events);
  LoggedProcesses processes(events);
  platform::Env env = world.env;
  env.broker = &broker;
  env.callLog = &callLog;
  env.processes = &processes;

  std::atomic<bool> holdTakeOver{false};
  world.clock.OnSleep([&](platform::FileTime) {
    if (holdTakeOver.exchange(false)) {
      callbackIn.count_down();
      releaseCallback.wait();
    }
  });

  UseEnvironment(&env);
  world.SetDword(schema::kEnable, 1);
  ASSERT_EQ(ZVS_Init(0), 1u);

  // Dialgate's calling-card call: let through, then ended, which starts the clean-up worker.
  world.SetString(schema::kPlacedNumber, *world.secrets.Protect(u"0800555,1"));
  world.SetDword(schema::kMyMade, 3);
  ASSERT_EQ(world.phone.MakeCall(u"0800555,1"), platform::kPhoneOk);
  callLog.Append(platform::kCallFlagOutgoing | platform::kCallFlagEnded, u"0800555,1",
                 world.clock.Now());
  world.SetDword(schema::kMyMade, 2);
  ASSERT_EQ(world.phone.HangUp(), platform::kPhoneOk);
  workerIn.wait();

  // A new call whose take-over is held at its first wait.
  holdTakeOver = true;
  std::thread caller([&] { world.phone.MakeCall(u"+4930123456"); });
  callbackIn.wait();

  std::thread stopper([&] {
    ZVS_Deinit(1);
    events.Add("deinit returned");
  });
  closing.wait();
  events.Add("released");
  releaseCallback.count_down();
  releaseWorker.count_down();
  caller.join();
  stopper.join();
  UseEnvironment(nullptr);

  int released = events.IndexOf("released");
  int deinit = events.IndexOf("deinit returned");
  ASSERT_GE(released, 0);
  EXPECT_GT(events.IndexOf("dialgate started"), released);
  EXPECT_GT(events.IndexOf("worker done"), released);
  EXPECT_GT(deinit, events.IndexOf("dialgate started"));
  EXPECT_GT(deinit, events.IndexOf("worker done"));
  EXPECT_TRUE(callLog.Records().empty());
  EXPECT_EQ(callLog.MountedNow(), 0);

  // Stopped for good: a later status change reaches nobody.
  world.phone.HangUp();
  world.phone.MakeCall(u"+4930123456");
  EXPECT_EQ(processes.Started().size(), 1u);
}

}  // namespace
}  // namespace zorvex::test
