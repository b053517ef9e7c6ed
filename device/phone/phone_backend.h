// What the phone program drives: a backend that places and follows calls and keeps the phone's
// state values ("Status", "Caller Number") and the call log. Two backends: the simulated radio
// (radio.h) and the bridge to the oFono modem daemon (ofono_bridge.h). The program's requests
// (phone_server.h) reach either one through this interface.
//
// Every method takes the time it is called at; results are the phone's (kPhoneOk, ...).
// Not safe for concurrent use; the owner serialises calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/clock.h"
#include "platform/phone/phone.h"

namespace zorvex::phone {

// How the simulated radio's calls behave.
struct RadioSettings {
  uint32_t connectDelayMs = 1500;
  uint32_t failurePercent = 0;  // chance (0-100) that a call never connects
};

class PhoneBackend {
 public:
  virtual ~PhoneBackend() = default;

  // A fresh start: idle state values, whatever a phone killed during a call left there.
  virtual void Start() = 0;
  // Ends a call in progress, as switching the phone off does.
  virtual void Stop(platform::FileTime now) = 0;

  virtual int32_t Dial(std::u16string_view dialString, platform::FileTime now) = 0;
  virtual int32_t Key(uint8_t virtualKey, uint32_t flags, platform::FileTime now) = 0;
  virtual int32_t HangUp(platform::FileTime now) = 0;
  virtual int32_t Continue(platform::FileTime now) = 0;
  virtual int32_t SendTones(std::u16string_view tones, platform::FileTime now) = 0;
  virtual int32_t SetNetwork(std::u16string_view mccMnc) = 0;
  // How calls connect from now on; a backend whose calls connect elsewhere refuses.
  virtual int32_t ConfigureCalls(const RadioSettings& settings) = 0;

  // Moves the call on to `now` (connecting, pauses, tones).
  virtual void Advance(platform::FileTime now) = 0;
  // When Advance next has something to do; nullopt when only a request or an event can.
  virtual std::optional<platform::FileTime> NextEvent() const = 0;
  // A state write failed and waits to be made again by the next Advance.
  virtual bool StateBehind() const = 0;

  virtual platform::PhoneStatus Status() const = 0;
  // The operator's MCC+MNC on a line device; nullopt when that line has none.
  virtual std::optional<std::u16string> Operator(uint32_t deviceId) const = 0;

  // Why the last request was refused, in words for the user (never a number or a tone);
  // empty when the result code says it all.
  virtual std::string Refusal() const { return {}; }
};

}  // namespace zorvex::phone
