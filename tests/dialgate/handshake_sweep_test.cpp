// Dialgate's half of the "MyMade" handshake with the registry failing at each write it meets:
// a call is placed only when the handshake that lets it through (own call, in progress) is in
// the registry at the moment of dialing, so the service never takes Dialgate's own call over.
#include <gtest/gtest.h>

#include <vector>

#include "core/registry_schema.h"
#include "dialgate/place_call.h"
#include "platform/calllog/memory_calllog.h"
#include "platform/faults/faulty_registry.h"
#include "platform/registry/memory_registry.h"
#include "platform/secrets/sodium_secrets.h"
#include "tests/support/fake_phone.h"
#include "tests/support/fault_sweep.h"

namespace zorvex::test {
namespace {

using platform::FaultyRegistry;
using platform::MemoryRegistry;

// Forwards to the phone and notes "MyMade" as the service would read it at each dial.
class HandshakeWitness : public platform::Phone {
 public:
  HandshakeWitness(platform::Phone& phone, platform::Registry& shared)
      : phone_(phone), shared_(shared) {}
  std::vector<uint32_t> myMadeAtDial;

  int32_t MakeCall(std::u16string_view s) override {
    myMadeAtDial.push_back(schema::ReadOr(shared_, schema::kMyMade));
    return phone_.MakeCall(s);
  }
  int32_t KeyEvent(uint8_t vk, uint32_t flags) override { return phone_.KeyEvent(vk, flags); }
  int32_t HangUp() override { return phone_.HangUp(); }
  int32_t Continue() override { return phone_.Continue(); }
  int32_t SetNetworkOperator(std::u16string_view op) override {
    return phone_.SetNetworkOperator(op);
  }
  std::optional<platform::PhoneStatus> Status() override { return phone_.Status(); }

 private:
  platform::Phone& phone_;
  platform::Registry& shared_;
};

// A failed write of "PlacedNumber" or "MyMade" = 3 must keep the call from being placed: the
// service would take Dialgate's own call over and start a second Dialgate with the whole dial
// string. PlaceCall then says so, and its caller tells the user.
TEST(HandshakeSweepTest, NoCallIsPlacedWithoutItsHandshakeInTheRegistry) {
  for (int length : kFaultLengths) {
    FaultPlan plan;
    std::unique_ptr<MemoryRegistry> shared;
    std::unique_ptr<platform::ManualClock> clock;
    std::unique_ptr<platform::MemoryCallLog> callLog;
    std::unique_ptr<platform::FakePhone> phone;
    std::unique_ptr<HandshakeWitness> witness;
    std::unique_ptr<FaultyRegistry> reg;
    platform::MemorySecrets secrets;
    PlaceResult result = PlaceResult::Placed;
    SweepFaults(
        plan, FaultOp::RegistryWrite, length,
        [&] {
          witness.reset();
          phone.reset();
          shared = std::make_unique<MemoryRegistry>();
          clock = std::make_unique<platform::ManualClock>();
          callLog = std::make_unique<platform::MemoryCallLog>();
          phone = std::make_unique<platform::FakePhone>(*shared, *callLog, *clock);
          witness = std::make_unique<HandshakeWitness>(*phone, *shared);
          reg = std::make_unique<FaultyRegistry>(*shared, plan);
        },
        [&] {
          platform::Env env{.registry = reg.get(),
                            .clock = clock.get(),
                            .secrets = &secrets,
                            .phone = witness.get()};
          result = PlaceCall(env, u"0800555,1234", nullptr);
        },
        [&](const SweepRun& run) {
          for (uint32_t myMade : witness->myMadeAtDial) {
            EXPECT_EQ(myMade, schema::kMyMadeOwnCall | schema::kMyMadeInProgress)
                << "a call was placed without its handshake";
          }
          // A call not placed is reported as such, never as placed.
          EXPECT_EQ(result == PlaceResult::Placed, !witness->myMadeAtDial.empty());
          if (!run.faulted) {
            EXPECT_EQ(witness->myMadeAtDial.size(), 1u);
          }
        });
  }
}

}  // namespace
}  // namespace zorvex::test
