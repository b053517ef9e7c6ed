// The real phone program under faults: killed during a call, a registry held by another
// writer, a client that trickles its request.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/registry_schema.h"
#include "platform/base/text.h"
#include "platform/ipc/line_socket.h"
#include "platform/phone/phone_protocol.h"
#include "platform/process/process.h"
#include "platform/registry/volatile_registry.h"
#include "platform/services/device_services.h"
#include "tests/support/read_all.h"
#include "tests/support/temp_device.h"
#include "tests/support/wait_for.h"

namespace zorvex {
namespace {

using test::WaitFor;

using test::RunOnDevice;
using test::TempDevice;
using test::ToolRun;

class PhoneFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = Tool({"start", "--connect-ms", "600000"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::string error;
    registry_ = platform::OpenDeviceRegistry(dev_.device(), &error);
    ASSERT_TRUE(registry_) << error;
  }
  void TearDown() override { Tool({"stop"}); }
  ToolRun Tool(const std::vector<std::string>& args) {
    return RunOnDevice(dev_, ZORVEX_DEVICE_TOOL, args);
  }
  std::optional<std::u16string> CallerNumber() {
    return schema::Read(*registry_, schema::kCallerNumber);
  }

  TempDevice dev_;
  std::unique_ptr<platform::Registry> registry_;
};

TEST_F(PhoneFaultsTest, PhoneKilledDuringACallClearsItsStateAtStart) {
  const std::string dial = "0800555,4711,1234#";
  ASSERT_EQ(Tool({"phone", "dial", dial}).exitCode, 0);
  ASSERT_EQ(CallerNumber(), platform::Utf8ToUtf16(dial));
  int pid = std::stoi(test::ReadAll(platform::phone_wire::PidPath(dev_.device())));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(WaitFor([&] { return ::kill(pid, 0) != 0; }));
  EXPECT_EQ(CallerNumber(), platform::Utf8ToUtf16(dial)) << "what the killed phone left";

  auto restart = Tool({"start"});
  ASSERT_EQ(restart.exitCode, 0) << restart.out;
  EXPECT_FALSE(CallerNumber());
  EXPECT_EQ(schema::ReadOr(*registry_, schema::kStatus), 0u);
  EXPECT_EQ(Tool({"phone", "status"}).out, "idle\n");
}

// Another process holds the write lock of the store that keeps the phone's state for longer
// than the busy timeout: the dial fails, the tool says so, and no call goes out (nothing in the
// state, nothing in the log).
TEST_F(PhoneFaultsTest, RegistryHeldByAnotherWriterPlacesNoCall) {
  const auto flag = dev_.root() / "locker.out";
  std::string error;
  auto stateDir = platform::VolatileStateDir(dev_.root(), &error);
  ASSERT_TRUE(stateDir) << error;
  auto locker =
      platform::SpawnHostProgram("/usr/bin/env",
                                 {"python3", "-c",
                                  "import sqlite3, sys, time\n"
                                  "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                  "c.execute('BEGIN IMMEDIATE')\n"
                                  "print('locked', flush=True)\n"
                                  "time.sleep(8)\n"
                                  "c.execute('ROLLBACK')\n",
                                  (*stateDir / "state.db").string()},
                                 {}, flag, &error);
  ASSERT_TRUE(locker) << error;
  ASSERT_TRUE(WaitFor([&] { return test::ReadAll(flag).find("locked") != std::string::npos; }))
      << test::ReadAll(flag);

  auto dial = Tool({"phone", "dial", "0800555,4711,1234#"});
  EXPECT_EQ(dial.exitCode, 1) << dial.out;
  EXPECT_NE(dial.out.find("no call was placed"), std::string::npos) << dial.out;
  ASSERT_EQ(locker->Wait(60000), platform::WaitResult::Exited);

  EXPECT_EQ(Tool({"phone", "status"}).out, "idle\n");
  EXPECT_FALSE(CallerNumber());
  EXPECT_EQ(Tool({"calllog", "list"}).out, "");
  // The lock gone, the phone dials again.
  EXPECT_EQ(Tool({"phone", "dial", "5550100"}).exitCode, 0);
}

// A same-user client sends its request one byte every 0.8 s: the other requests are answered
// meanwhile, and the slow one is dropped once its deadline has passed.
TEST_F(PhoneFaultsTest, TricklingClientHoldsUpNoOtherRequest) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = platform::phone_wire::SocketPath(dev_.device()).string();
  ASSERT_LT(path.size(), sizeof(addr.sun_path));
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::atomic<bool> stop{false};
  std::thread trickler([&] {
    for (int i = 0; i < 12 && !stop; ++i) {
      if (::send(fd, "s", 1, MSG_NOSIGNAL) != 1) return;  // dropped by the phone
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }
  });
  for (int i = 0; i < 3; ++i) {
    auto status = Tool({"phone", "status"});
    EXPECT_EQ(status.exitCode, 0) << status.out;
    EXPECT_EQ(status.out, "idle\n");
  }
  // The phone closes the slow client: its end of the socket reads end-of-file.
  platform::ipc::SetIoTimeouts(fd, 30000);
  char c;
  EXPECT_EQ(::recv(fd, &c, 1, 0), 0);
  stop = true;
  trickler.join();
  ::close(fd);
}

}  // namespace
}  // namespace zorvex
