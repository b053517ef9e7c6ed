// The real phone program on a temporary device, driven through zorvex-device: a call with
// pauses from dialing to the call log, telephony over the socket, one phone per device, and
// nothing it shows carrying the tones.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/registry_schema.h"
#include "platform/base/text.h"
#include "platform/phone/phone_protocol.h"
#include "platform/phone/telephony_client.h"
#include "platform/services/device_services.h"
#include "tests/support/read_all.h"
#include "tests/support/temp_device.h"

namespace zorvex {
namespace {

using test::RunOnDevice;
using test::TempDevice;
using test::ToolRun;

// Waits (generously) until the tool's output satisfies pred; returns the last output.
template <typename Pred>
std::string WaitForOutput(const TempDevice& dev, const std::vector<std::string>& args, Pred pred) {
  // Polls the tool every 25 ms for up to 20 s and returns the first output that both exits with 0
  // and satisfies pred; a failed run is retried rather than matched.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  ToolRun r;
  do {
    r = RunOnDevice(dev, ZORVEX_DEVICE_TOOL, args);
    if (r.exitCode == 0 && pred(r.out)) return r.out;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  } while (std::chrono::steady_clock::now() < deadline);
  // The failure is nonfatal, so the test goes on and still gets the last output, which the callers
  // add to shown_ for the tone check at the end.
  ADD_FAILURE() << "gave up waiting; last output: " << r.out;
  return r.out;
}

// When s is shorter than prefix, compare looks at all of s and cannot return 0, so the result is
// false; an empty prefix always matches.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

class PhoneProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 300 ms connect delay lets a dialed call reach talking well inside the 20 s that
    // WaitForOutput allows.
    auto r = RunOnDevice(dev_, ZORVEX_DEVICE_TOOL, {"start", "--connect-ms", "300"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    ASSERT_NE(r.out.find("phone: started"), std::string::npos) << r.out;
  }
  void TearDown() override {
    auto r = RunOnDevice(dev_, ZORVEX_DEVICE_TOOL, {"stop"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
  }
  ToolRun Tool(const std::vector<std::string>& args) {
    auto r = RunOnDevice(dev_, ZORVEX_DEVICE_TOOL, args);
    // Every output that goes through Tool is collected here; output read through WaitForOutput
    // skips Tool, so the test appends it to shown_ itself.
    shown_ += r.out;
    return r;
  }

  TempDevice dev_;
  std::string shown_;  // everything the tool printed
};

TEST_F(PhoneProgramTest, CallWithPausesFromDialToCallLog) {
  // The tones are the 12 characters after the number: "*9797#" after the "," pause, then "*8686#"
  // after the "W". The status therefore counts tones=12, then tones=6 while the W waits, then
  // tones=0.
  const std::string dial = "5550100,*9797#W*8686#";
  ASSERT_EQ(Tool({"phone", "dial", dial}).exitCode, 0);

  // The phone state holds the whole dial string while the call is set up.
  {
    std::string error;
    auto registry = platform::OpenDeviceRegistry(dev_.device(), &error);
    ASSERT_TRUE(registry) << error;
    EXPECT_EQ(schema::Read(*registry, schema::kCallerNumber), platform::Utf8ToUtf16(dial));
    // While the call is being set up, the status word has at least one bit of kStatusActiveMask
    // set.
    EXPECT_NE(schema::ReadOr(*registry, schema::kStatus) & schema::kStatusActiveMask, 0u);
  }
  // A second dial while a call is in progress fails with exit 1 and leaves the first call alone.
  auto busy = Tool({"phone", "dial", "5550199"});
  EXPECT_EQ(busy.exitCode, 1);
  EXPECT_NE(busy.out.find("in progress"), std::string::npos) << busy.out;

  // Connected, then the "," pause before the first tones, then the "W".
  shown_ += WaitForOutput(dev_, {"phone", "status"}, [](const std::string& out) {
    // The prefix matches once the call is connected and sits in the "," pause, before any of the
    // 12 tones has played.
    return StartsWith(out, "talking 5550100 tones=12 wait=pause");
  });
  shown_ += WaitForOutput(dev_, {"phone", "status"}, [](const std::string& out) {
    // The first six tones have played and the "W" holds the other six until the continue.
    return out == "talking 5550100 tones=6 wait=continue\n";
  });
  auto json = Tool({"phone", "status", "--json"});
  EXPECT_EQ(json.out,
            "{\"state\":\"talking\",\"number\":\"5550100\",\"tones\":6,\"wait\":\"continue\","
            "\"network\":\"\"}\n");
  {
    std::string error;
    auto registry = platform::OpenDeviceRegistry(dev_.device(), &error);
    ASSERT_TRUE(registry) << error;
    // Once connected and waiting, the status word equals kStatusTalking exactly, with no other
    // bits set.
    EXPECT_EQ(schema::ReadOr(*registry, schema::kStatus), schema::kStatusTalking);
  }

  // The continue releases the "W", and the six tones left then play until none remain.
  ASSERT_EQ(Tool({"phone", "continue"}).exitCode, 0);
  shown_ += WaitForOutput(dev_, {"phone", "status"}, [](const std::string& out) {
    return out == "talking 5550100 tones=0 wait=none\n";
  });
  // With no wait left, a continue fails with exit 1.
  EXPECT_EQ(Tool({"phone", "continue"}).exitCode, 1);  // nothing waits any more
  ASSERT_EQ(Tool({"phone", "hangup"}).exitCode, 0);
  EXPECT_EQ(Tool({"phone", "status"}).out, "idle\n");
  {
    std::string error;
    auto registry = platform::OpenDeviceRegistry(dev_.device(), &error);
    ASSERT_TRUE(registry) << error;
    EXPECT_EQ(schema::ReadOr(*registry, schema::kStatus), 0u);
    EXPECT_EQ(schema::Read(*registry, schema::kCallerNumber), std::nullopt);
  }

  auto list = Tool({"calllog", "list"});
  ASSERT_EQ(list.exitCode, 0);
  // The single line shows that the hangup logged the call exactly once.
  ASSERT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1) << list.out;
  // The listing keeps the whole dial string, tones included, with flags 5; the JSON form below
  // carries the same flags and number.
  EXPECT_NE(list.out.find("Z 5 " + dial + "\n"), std::string::npos) << list.out;
  auto listJson = Tool({"calllog", "list", "--json"});
  EXPECT_NE(listJson.out.find("\"flags\":5,\"number\":\"" + dial + "\""), std::string::npos)
      << listJson.out;

  // Neither the phone's own output nor anything the tool showed about the phone (the call
  // log listing aside, which is the one place that keeps the whole string) has the tones. The
  // log names the call without its digits: a card dialed without a pause puts its PIN there.
  std::string phoneLog = test::ReadAll(dev_.device().RunDir() / "phone.log");
  // The count 7 is the length of "5550100", so the log names the call without its digits.
  EXPECT_NE(phoneLog.find("calling a number of 7 characters"), std::string::npos) << phoneLog;
  EXPECT_EQ(phoneLog.find("5550100"), std::string::npos) << phoneLog;
  // shown_ is cut where the call log listing begins, which drops that listing and everything
  // printed after it; if "Z 5 " were absent, find gives npos and substr keeps the whole text.
  for (const std::string& text : {phoneLog, shown_.substr(0, shown_.find("Z 5 "))}) {
    EXPECT_EQ(text.find("9797"), std::string::npos) << text;
    EXPECT_EQ(text.find("8686"), std::string::npos) << text;
  }
}

TEST_F(PhoneProgramTest, EndKeyEndsACallBeingSetUp) {
  // A 600000 ms connect delay keeps the call in the calling state, and 0 percent failures means it
  // cannot fail on its own first.
  ASSERT_EQ(Tool({"phone", "config", "--connect-ms", "600000", "--failure-percent", "0"}).exitCode,
            0);
  ASSERT_EQ(Tool({"phone", "dial", "0800123"}).exitCode, 0);
  EXPECT_EQ(Tool({"phone", "status"}).out, "calling 0800123 tones=0 wait=none\n");
  ASSERT_EQ(Tool({"phone", "end"}).exitCode, 0);
  EXPECT_EQ(Tool({"phone", "status"}).out, "idle\n");
  // A call ended before it connected is still logged, with flags 5.
  EXPECT_NE(Tool({"calllog", "list"}).out.find(" 5 0800123\n"), std::string::npos);
}

TEST_F(PhoneProgramTest, TelephonyAnswersTheCellularLineAndItsOperator) {
  ASSERT_EQ(Tool({"phone", "network", "26201"}).exitCode, 0);
  EXPECT_EQ(Tool({"phone", "network"}).out, "26201\n");

  platform::TelephonyClient tel(dev_.device());
  platform::LineApp app = 0;
  uint32_t count = 0, version = platform::kLineApiVersion2_0;
  ASSERT_EQ(tel.Initialize(u"Orvane Line", &app, &count, &version), platform::kLineOk);
  std::optional<uint32_t> cellular;
  for (uint32_t id = 0; id < count; ++id) {
    platform::LineDevCaps probe, caps;
    // The first query, made with the minimum size, only reports neededSize; the second query, made
    // with that size, returns the line name.
    ASSERT_EQ(tel.GetDevCaps(app, id, version, platform::kLineDevCapsFirstSize, &probe), 0);
    EXPECT_TRUE(probe.lineName.empty());  // the name only fits a buffer of neededSize
    ASSERT_EQ(tel.GetDevCaps(app, id, version, probe.neededSize, &caps), 0);
    // The cellular line is found by its name, not by a fixed id.
    if (caps.lineName == u"Cellular Line") cellular = id;
  }
  ASSERT_TRUE(cellular);
  platform::LineHandle line = 0;
  ASSERT_EQ(tel.Open(app, *cellular, &line, version, 0, platform::kLinePrivilegeOwner,
                     platform::kLineMediaDataModem),
            platform::kLineOk);
  platform::LineOperator op;
  ASSERT_EQ(tel.GetCurrentOperator(line, &op), platform::kLineOk);
  EXPECT_EQ(op.numericName, u"26201");

  ASSERT_EQ(Tool({"phone", "network", "none"}).exitCode, 0);
  // After "network none" the operator query fails on the line that is still open.
  EXPECT_EQ(tel.GetCurrentOperator(line, &op), platform::kLineFailed);
  EXPECT_EQ(tel.Close(line), platform::kLineOk);
  EXPECT_EQ(tel.Shutdown(app), platform::kLineOk);
}

TEST_F(PhoneProgramTest, OnePhonePerDeviceAndStopCleansUp) {
  // Running the phone program directly while one is already running on this device exits with 1.
  auto second = RunOnDevice(dev_, ZORVEX_PHONE_PROGRAM, {});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.out.find("already running"), std::string::npos) << second.out;
  auto again = Tool({"start"});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_NE(again.out.find("already running"), std::string::npos) << again.out;
  EXPECT_NE(Tool({"status"}).out.find("phone running "), std::string::npos);

  // A call in progress when the phone stops is ended and logged.
  ASSERT_EQ(Tool({"phone", "dial", "5550100"}).exitCode, 0);
  // Stopping with a call in progress must end the call and log it, which the call log check below
  // confirms.
  ASSERT_EQ(Tool({"stop"}).exitCode, 0);
  auto status = Tool({"status"}).out;
  EXPECT_NE(status.find("phone stopped\n"), std::string::npos) << status;
  // Stop removes both the socket and the pid file.
  EXPECT_FALSE(std::filesystem::exists(platform::phone_wire::SocketPath(dev_.device())));
  EXPECT_FALSE(std::filesystem::exists(platform::phone_wire::PidPath(dev_.device())));
  EXPECT_NE(Tool({"calllog", "list"}).out.find(" 5 5550100\n"), std::string::npos);
  auto down = Tool({"phone", "status"});
  EXPECT_EQ(down.exitCode, 1);
  EXPECT_NE(down.out.find("not running"), std::string::npos) << down.out;
  // Restarting the phone here lets TearDown's stop, which expects exit 0, succeed.
  SetUp();  // TearDown stops it again
}

TEST(PhoneToolUsage, BadArgumentsAreUsageErrors) {
  TempDevice dev;
  const std::vector<std::vector<std::string>> rows = {
      {"phone"},
      {"phone", "dial"},
      {"phone", "dial", "1", "2"},
      {"phone", "network", "12"},
      {"phone", "config", "--connect-ms", "x", "--failure-percent", "0"},
      {"phone", "fly"},
      {"calllog"},
      {"calllog", "list", "--bogus"},
      {"start", "extra"},
  };
  for (const auto& args : rows) {
    // These run on a fresh device where no phone was started, and each row must fail with usage
    // exit code 2 and the tool's name as the prefix.
    auto r = RunOnDevice(dev, ZORVEX_DEVICE_TOOL, args);
    EXPECT_EQ(r.exitCode, 2) << args[0] << " " << (args.size() > 1 ? args[1] : "") << ": " << r.out;
    EXPECT_TRUE(StartsWith(r.out, "zorvex-device: ")) << r.out;
  }
}

}  // namespace
}  // namespace zorvex
