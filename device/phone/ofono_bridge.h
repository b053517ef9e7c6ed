// The phone's oFono backend: places calls through the modem daemon and follows its calls and
// network registration into the phone's state values and call log, so that whoever watches
// the phone (the interception service, the call-time dialog, the clean-up) sees an oFono call
// exactly as a call of the simulated radio.
//
// A dial string is split as a phone does it: oFono dials the part before the first "," or
// "W"; once the call is active the rest goes out with SendTones, the tones between two pauses
// in one request, "," pausing two seconds and "W" waiting for Continue. The tones (the PIN among
// them) appear in no D-Bus property, no log line and no argument but SendTones' own.
//
// A call oFono reports that this phone did not place (another dialer's Dial) is followed the
// same way: "Caller Number" shows its line identification, and the End key hangs it up.
// Incoming calls are not followed. One call at a time: while one is followed, other calls
// oFono reports are left alone.
//
// A call goes out only when oFono is on the bus, has a modem that is powered, online and
// registered with a network, and the state values are written; otherwise nothing is dialed,
// the state stays idle and Refusal() says why. A Dial that oFono refuses leaves an idle
// phone. Not safe for concurrent use.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "device/phone/ofono_port.h"
#include "device/phone/phone_backend.h"
#include "platform/base/clock.h"
#include "platform/calllog/calllog.h"
#include "platform/registry/registry.h"

namespace zorvex::phone {

class OfonoBridge : public PhoneBackend, public OfonoListener {
 public:
  using Log = std::function<void(const std::string&)>;  // one line, no tone or PIN in it ever

  // The clock tells the time of events that come from oFono (requests bring their own).
  OfonoBridge(OfonoPort& ofono, platform::Registry& registry, platform::CallLog& callLog,
              platform::Clock& clock, Log log);

  // Idle state values, then the calls oFono already has are followed.
  void Start() override;
  void Stop(platform::FileTime now) override;

  int32_t Dial(std::u16string_view dialString, platform::FileTime now) override;
  int32_t Key(uint8_t virtualKey, uint32_t flags, platform::FileTime now) override;
  int32_t HangUp(platform::FileTime now) override;
  int32_t Continue(platform::FileTime now) override;
  int32_t SendTones(std::u16string_view tones, platform::FileTime now) override;
  // The network is the modem's: refused, with a word on where to change it.
  int32_t SetNetwork(std::u16string_view mccMnc) override;
  int32_t ConfigureCalls(const RadioSettings& settings) override;

  void Advance(platform::FileTime now) override;
  std::optional<platform::FileTime> NextEvent() const override;
  bool StateBehind() const override { return stateBehind_; }
  platform::PhoneStatus Status() const override;
  std::optional<std::u16string> Operator(uint32_t deviceId) const override;
  std::string Refusal() const override { return refusal_; }

  // Why no call can be placed now, in words; nullopt when oFono is ready for one.
  std::optional<std::string> NotReady() const;

  // OfonoListener
  void ModemChanged() override;
  void CallAdded(const OfonoCall& call) override;
  void CallChanged(const OfonoCall& call) override;
  void CallRemoved(const std::string& path) override;

 private:
  struct Call {
    uint64_t serial = 0;  // tells a late answer for an ended call from one for this call
    std::string path;
    std::u16string dial;   // what "Caller Number" shows
    std::u16string tones;  // the dial string from the first pause on, then typed tones
    bool own = false;      // placed by this phone
    bool connected = false;
    platform::FileTime started = 0;
    size_t step = 0;                  // next character of tones
    size_t runEnd = 0;                // where the tones in flight end
    platform::FileTime stepDone = 0;  // a pause's (or a retry's) end
    bool pausing = false;
    bool waitingForContinue = false;
    bool toneInFlight = false;
    bool ending = false;  // a hang-up was asked for: no more tones
    bool hangupDue = false;
    platform::FileTime hangupAt = 0;
    int hangupTries = 0;
  };

  void Follow(const OfonoCall& call, platform::FileTime now);
  void Connected(platform::FileTime now);
  void Play(platform::FileTime now);
  void ToneSent(uint64_t serial, const OfonoError& error);
  void RequestHangup(platform::FileTime now);
  void SendHangup(platform::FileTime now);
  void End(const std::string& why);
  bool WriteStatus(uint32_t status);
  void SyncState();
  uint32_t TonesLeft() const;
  int32_t Refuse(int32_t code, std::string why);

  OfonoPort& ofono_;
  platform::Registry& registry_;
  platform::CallLog& callLog_;
  platform::Clock& clock_;
  Log log_;
  std::optional<Call> call_;
  uint64_t serials_ = 0;
  bool endKeyDown_ = false;
  uint32_t endRequests_ = 0;
  bool stateBehind_ = false;
  std::string refusal_;
};

}  // namespace zorvex::phone
