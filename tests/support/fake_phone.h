// A phone for tests: the phone program's own radio, driven by a ManualClock instead of the
// system clock. It keeps "Status" and "Caller Number" in the given registry and writes ended
// calls to the given call log exactly as the device's phone does.
//
// Time moves only when the clock sleeps (the radio catches up after every SleepMs) or when a
// request arrives. Every dial string asked for is recorded, whether the call was placed or not.
#pragma once

#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "device/phone/radio.h"
#include "platform/base/clock.h"
#include "platform/calllog/calllog.h"
#include "platform/phone/phone.h"
#include "platform/registry/registry.h"

namespace zorvex::platform {

class FakePhone : public Phone {
 public:
  struct DialRequest {
    std::u16string dialString;
    FileTime at = 0;
    int32_t result = kPhoneOk;
  };

  // The clock must outlive every sleep that should move the phone; the phone may go first.
  FakePhone(Registry& registry, CallLog& callLog, ManualClock& clock);
  ~FakePhone() override;

  int32_t MakeCall(std::u16string_view dialString) override;
  int32_t KeyEvent(uint8_t virtualKey, uint32_t flags) override;
  int32_t HangUp() override;
  int32_t Continue() override;
  int32_t SendTones(std::u16string_view tones) override;
  int32_t SetNetworkOperator(std::u16string_view mccMnc) override;
  std::optional<PhoneStatus> Status() override;

  // How calls behave from now on: connect delay (default 1500 ms) and the chance in percent
  // that a call never connects (default 0). The random choice is seeded, so runs repeat.
  void SetConnectDelayMs(uint32_t ms);
  void SetFailurePercent(uint32_t percent);

  std::vector<DialRequest> Requests() const;
  std::vector<std::u16string> Dialed() const;  // the dial strings alone
  // Key events in order (virtual key, flags).
  std::vector<std::pair<uint8_t, uint32_t>> Keys() const;

 private:
  struct Shared {
    std::recursive_mutex mu;  // a state callback may act on the phone while it writes
    std::unique_ptr<phone::Radio> radio;
    std::mt19937 random{20260101};
  };
  std::shared_ptr<Shared> shared_;
  ManualClock& clock_;
  std::vector<DialRequest> requests_;
  std::vector<std::pair<uint8_t, uint32_t>> keys_;
};

}  // namespace zorvex::platform
