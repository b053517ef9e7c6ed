// What every phone promises its callers, run over each implementation: the client of the
// device's phone program (over the simulated radio, and over oFono with its AT modem) and the
// FakePhone the unit tests use. A fake that answered otherwise would let a test pass on behaviour
// no device has.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/base/clock.h"
#include "platform/calllog/memory_calllog.h"
#include "platform/phone/phone.h"
#include "platform/phone/phone_client.h"
#include "platform/registry/memory_registry.h"
#include "tests/support/fake_phone.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/wait_for.h"

namespace zorvex::platform {
namespace {

// One phone under test and how to let its call connect.
class Subject {
 public:
  virtual ~Subject() = default;
  virtual Phone& phone() = 0;
  // Lets time pass until the phone is in that state; false when it never gets there. A phone
  // may act on a request after answering it (oFono): callers follow the state.
  virtual bool WaitUntil(CallState state) = 0;
};

class FakeSubject : public Subject {
 public:
  Phone& phone() override { return phone_; }
  bool WaitUntil(CallState state) override {
    clock_.SleepMs(2000);  // past the fake's connect delay
    auto s = phone_.Status();
    return s && s->state == state;
  }

 private:
  MemoryRegistry registry_;
  MemoryCallLog callLog_;
  ManualClock clock_;
  FakePhone phone_{registry_, callLog_, clock_};
};

// A device made by the device tool with the phone it names, its programs started; the client
// of its phone program asks the phone.
class DeviceSubject : public Subject {
 public:
  explicit DeviceSubject(std::vector<std::string> create) {
    root_ = scratch_.path() / "device";
    auto made = Tool(create);
    EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
    auto started = Tool({"start"});
    EXPECT_EQ(started.exitCode, 0) << started.out << started.err;
    phone_ = std::make_unique<PhoneClient>(Device(root_));
  }
  ~DeviceSubject() override { Tool({"stop"}); }
  Phone& phone() override { return *phone_; }
  bool WaitUntil(CallState state) override {
    return test::WaitFor(std::chrono::seconds(20), [&] {
      auto s = phone_->Status();
      return s && s->state == state;
    });
  }

 private:
  test::ToolRun Tool(const std::vector<std::string>& args) {
    return test::RunTool(ZORVEX_DEVICE_TOOL, args, scratch_.path(), {},
                         {{"ZORVEX_DEVICE", root_.string()}});
  }
  test::TempDir scratch_;
  std::filesystem::path root_;
  std::unique_ptr<PhoneClient> phone_;
};

struct Implementation {
  const char* name;
  std::function<std::unique_ptr<Subject>()> make;
  bool choosesOperator = true;  // false: the network is the modem's, a good code is refused
};
void PrintTo(const Implementation& i, std::ostream* os) { *os << i.name; }

const Implementation kImplementations[] = {
    {"Fake", [] { return std::make_unique<FakeSubject>(); }},
    {"Radio", [] { return std::make_unique<DeviceSubject>(std::vector<std::string>{"create"}); }},
    {"Ofono",
     [] {
       return std::make_unique<DeviceSubject>(
           std::vector<std::string>{"create", "--phone", "ofono"});
     },
     false},
};

class PhoneContract : public ::testing::TestWithParam<Implementation> {
 protected:
  void SetUp() override { subject_ = GetParam().make(); }
  Phone& phone() { return subject_->phone(); }
  PhoneStatus Status() {
    auto s = phone().Status();
    EXPECT_TRUE(s) << "the phone cannot be reached";
    return s.value_or(PhoneStatus{});
  }

  std::unique_ptr<Subject> subject_;
};

TEST_P(PhoneContract, WithoutACallOrWithBadInputEveryRequestIsRefused) {
  EXPECT_EQ(Status().state, CallState::Idle);
  struct Case {
    const char* what;
    std::function<int32_t(Phone&)> request;
    int32_t expected;
  } cases[] = {
      {"hang up", [](Phone& p) { return p.HangUp(); }, kPhoneNoCall},
      {"continue", [](Phone& p) { return p.Continue(); }, kPhoneNoCall},
      {"tones", [](Phone& p) { return p.SendTones(u"1"); }, kPhoneNoCall},
      {"empty dial string", [](Phone& p) { return p.MakeCall(u""); }, kPhoneBadRequest},
      {"short operator", [](Phone& p) { return p.SetNetworkOperator(u"1234"); }, kPhoneBadRequest},
      {"operator with a letter", [](Phone& p) { return p.SetNetworkOperator(u"2620a"); },
       kPhoneBadRequest},
  };
  for (const Case& c : cases) EXPECT_EQ(c.request(phone()), c.expected) << c.what;
  EXPECT_EQ(Status().state, CallState::Idle);
}

TEST_P(PhoneContract, ACallShowsOnlyTheNumberItDialsAndEndsOnHangUp) {
  const uint32_t endsBefore = Status().endRequests;
  ASSERT_EQ(phone().MakeCall(u"5550100,1234#"), kPhoneOk);
  PhoneStatus calling = Status();
  EXPECT_NE(calling.state, CallState::Idle);
  EXPECT_EQ(calling.number, u"5550100");  // never the tones
  EXPECT_EQ(phone().MakeCall(u"5550199"), kPhoneBusy);

  ASSERT_TRUE(subject_->WaitUntil(CallState::Talking));
  EXPECT_EQ(Status().number, u"5550100");
  EXPECT_EQ(phone().SendTones(u"12x"), kPhoneBadRequest);
  EXPECT_EQ(phone().SendTones(u"9,9"), kPhoneOk);
  EXPECT_GT(Status().tonesLeft, 0u);

  ASSERT_EQ(phone().HangUp(), kPhoneOk);
  ASSERT_TRUE(subject_->WaitUntil(CallState::Idle));
  PhoneStatus after = Status();
  EXPECT_EQ(after.state, CallState::Idle);
  EXPECT_EQ(after.number, u"");
  EXPECT_EQ(after.endRequests, endsBefore + 1);
  EXPECT_EQ(phone().HangUp(), kPhoneNoCall);
}

TEST_P(PhoneContract, TheOperatorSetIsTheOperatorShownOrTheRequestIsRefusedWithAReason) {
  for (std::u16string code : {u"26201", u"310260", u""}) {
    if (!GetParam().choosesOperator) {
      EXPECT_EQ(phone().SetNetworkOperator(code), kPhoneRefused);
      EXPECT_FALSE(phone().LastError().empty());
      continue;
    }
    ASSERT_EQ(phone().SetNetworkOperator(code), kPhoneOk);
    EXPECT_EQ(Status().network, code);
  }
}

INSTANTIATE_TEST_SUITE_P(Implementations, PhoneContract, ::testing::ValuesIn(kImplementations),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvex::platform
