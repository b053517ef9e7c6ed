// The simulated radio: one outgoing call at a time, driven by the time it is told.
//
// Dialing writes "Caller Number" (the dial string exactly as dialed) and then the calling bit
// of "Status"; after the connect delay the call is either connected (talking bit, calling bit
// cleared) or, by the failure chance, ends without connecting. A connected call plays the
// dial string after the first "," or "W" as tones: "," waits two seconds, "W" waits for
// Continue. Every ended call is written to the call log (flags 0x1 | 0x4, the dial string, the
// time it was dialed) BEFORE "Status" goes idle, so whoever reacts to idle finds the entry.
//
// The digits after the first pause never leave this class except in the call log and in
// "Caller Number", which is deleted when the call ends: status and log messages carry only the
// dialed part and counts.
//
// A call goes out only once "Caller Number" and the calling bit are written: a phone that
// cannot record its call in the state (a registry held by another writer) places none. A state
// write that fails later (idle, talking, the number's deletion) is made again at every Advance
// until it succeeds (StateBehind), so the state never stays wrong.
//
// Not safe for concurrent use; the owner serialises calls. Re-entrant use is safe: a registry
// write may run a state callback that acts on the radio (End key, a new call) before the
// write returns. The phone program drives it with
// the system clock, FakePhone with a ManualClock.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/phone/phone_backend.h"
#include "platform/base/clock.h"
#include "platform/calllog/calllog.h"
#include "platform/phone/phone.h"
#include "platform/registry/registry.h"

namespace zorvex::phone {

inline constexpr uint32_t kPauseMs = 2000;  // one ","
inline constexpr uint32_t kToneMs = 100;    // one tone with its gap
inline constexpr size_t kMaxDialChars = 259;

// The phone's line devices; the cellular one answers the operator query.
inline const std::vector<std::u16string>& LineNames() {
  static const std::vector<std::u16string> names{u"Infrared Line", u"Cellular Line"};
  return names;
}
inline constexpr uint32_t kCellularLineId = 1;

class Radio : public PhoneBackend {
 public:
  using Percent = std::function<uint32_t()>;            // a random number 0-99
  using Log = std::function<void(const std::string&)>;  // one line, no PIN in it ever

  Radio(platform::Registry& registry, platform::CallLog& callLog, Percent percent, Log log);

  // Writes an idle "Status" and deletes "Caller Number": a fresh start after whatever a phone
  // that was killed during a call left in the state (the dial string holds the PIN).
  void Start() override;
  // Ends a call in progress, as switching the phone off does.
  void Stop(platform::FileTime now) override;

  int32_t Dial(std::u16string_view dialString, platform::FileTime now) override;
  int32_t Key(uint8_t virtualKey, uint32_t flags, platform::FileTime now) override;
  int32_t HangUp(platform::FileTime now) override;
  int32_t Continue(platform::FileTime now) override;
  // Queues tones typed during a connected call behind what is left of the dial string.
  int32_t SendTones(std::u16string_view tones, platform::FileTime now) override;
  int32_t SetNetwork(std::u16string_view mccMnc) override;
  void Configure(const RadioSettings& settings) { settings_ = settings; }
  int32_t ConfigureCalls(const RadioSettings& settings) override {
    Configure(settings);
    return platform::kPhoneOk;
  }
  const RadioSettings& settings() const { return settings_; }

  // Moves the call on to `now`: connect or fail, pauses, tones.
  void Advance(platform::FileTime now) override;
  // When Advance next has something to do; nullopt when only a request can move the call.
  std::optional<platform::FileTime> NextEvent() const override;
  // A state write failed and waits to be made again by the next Advance.
  bool StateBehind() const override { return stateBehind_; }

  platform::PhoneStatus Status() const override;
  // The operator's MCC+MNC on a line device; nullopt when that line has none.
  std::optional<std::u16string> Operator(uint32_t deviceId) const override;

 private:
  struct Call {
    std::u16string dial;
    std::u16string tones;  // the dial string from the first pause on
    platform::FileTime started = 0;
    platform::FileTime connectAt = 0;
    bool willFail = false;
    bool connected = false;
    size_t step = 0;                  // next character of tones to play
    platform::FileTime stepDone = 0;  // when that character is done (pause or tone)
    bool waitingForContinue = false;
  };

  void BeginStep(platform::FileTime at);
  void End(const std::string& why);
  // False (and the state is behind) when the write failed.
  bool WriteStatus(uint32_t status);
  // Writes the state of the call as it is now (no call: idle, no number).
  void SyncState();
  uint32_t TonesLeft() const;

  platform::Registry& registry_;
  platform::CallLog& callLog_;
  Percent percent_;
  Log log_;
  RadioSettings settings_;
  std::optional<Call> call_;
  bool endKeyDown_ = false;
  uint32_t endRequests_ = 0;
  bool stateBehind_ = false;
  std::u16string network_;
};

}  // namespace zorvex::phone
