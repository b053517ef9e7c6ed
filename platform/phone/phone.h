// The phone: make a call with a dial string, key events, hang up, continue a waiting dial
// string, the network operator, and what the phone is doing now.
//
// The phone keeps the state values "Status" and "Caller Number" under HKLM
// "System\State\Phone" itself; callers follow the call through those values (and the state
// broker), not through results here. Implementations: PhoneClient (asks the device's phone
// program over its socket, phone_client.h) and FakePhone (tests).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvex::platform {

// Virtual key that the phone takes as its End key.
constexpr uint8_t kVkEnd = 0x73;
// Key event flags.
constexpr uint32_t kKeyEventKeyUp = 0x2;
constexpr uint32_t kKeyEventSilent = 0x4;

// Results: 0 on success, negative on failure, as the phone's own functions report.
constexpr int32_t kPhoneOk = 0;
constexpr int32_t kPhoneBusy = -1;         // a call is already in progress
constexpr int32_t kPhoneBadRequest = -2;   // empty or unusable dial string, bad operator code
constexpr int32_t kPhoneNoCall = -3;       // hang-up or continue without a call to act on
constexpr int32_t kPhoneUnavailable = -4;  // the phone cannot be reached
constexpr int32_t kPhoneStateFailed = -5;  // the phone could not record the call in its state
                                           // values; no call was placed
constexpr int32_t kPhoneRefused = -6;      // the modem or its network refused the call; no
                                           // call was placed (LastError says why)

enum class CallState { Idle, Calling, Talking };

// What the phone is waiting for before it sends the next tone.
enum class ToneWait { None, Pause, Continue };

// What the phone shows about itself. Never carries the digits after the first pause of the
// dial string: those are the tones, and the tones carry the PIN.
struct PhoneStatus {
  CallState state = CallState::Idle;
  std::u16string number;   // the part of the dial string before the first "," or "W"
  uint32_t tonesLeft = 0;  // tones still to send
  ToneWait waiting = ToneWait::None;
  std::u16string network;  // MCC+MNC of the current operator, empty when none
  // How often the End key (press and release) or a hang-up asked to end a call since the
  // phone started, whether or not there was a call. Whoever ends a call itself compares it
  // before and after, to learn whether someone else asked to end it meanwhile.
  uint32_t endRequests = 0;
};

class Phone {
 public:
  virtual ~Phone() = default;

  // Places a call with the dial string exactly as given (the phone's call request reduced to
  // the number it carries): the radio calls the part before the first "," or "W", and once
  // the call is connected sends the rest as tones.
  virtual int32_t MakeCall(std::u16string_view dialString) = 0;
  // A key press (flags without kKeyEventKeyUp) or release. A press and release of kVkEnd ends
  // a call.
  virtual int32_t KeyEvent(uint8_t virtualKey, uint32_t flags) = 0;
  virtual int32_t HangUp() = 0;
  // Goes on past a "W" the dial string is waiting at.
  virtual int32_t Continue() = 0;
  // Sends tones on the connected call (what the person types during a call), after whatever
  // is left of its dial string: tone characters, and "," for a pause. kPhoneNoCall without a
  // connected call, kPhoneBadRequest for any other character. Never shown or logged: tones
  // carry the PIN. A phone that cannot send tones answers kPhoneUnavailable.
  virtual int32_t SendTones(std::u16string_view tones) {
    (void)tones;
    return kPhoneUnavailable;
  }
  // MCC+MNC (5 or 6 digits) of the network to be on, or empty for none.
  virtual int32_t SetNetworkOperator(std::u16string_view mccMnc) = 0;
  // nullopt when the phone cannot be reached.
  virtual std::optional<PhoneStatus> Status() = 0;
  // Why the last failed request failed, in words for the user (e.g. "oFono is not running");
  // empty when the phone gave no reason. Never holds a tone or the dial string.
  virtual std::string LastError() const { return {}; }
};

// The part of a dial string the radio calls: everything before the first "," or "W".
std::u16string_view DialedPart(std::u16string_view dialString);
// True for the characters a phone sends as tones (0-9, *, #, A-D).
bool IsToneCharacter(char16_t c);
// True for 5 or 6 decimal digits (a three-digit MCC and a two- or three-digit MNC).
bool IsOperatorCode(std::u16string_view mccMnc);

std::string_view CallStateName(CallState state);  // "idle", "calling", "talking"
std::string_view ToneWaitName(ToneWait wait);     // "none", "pause", "continue"

}  // namespace zorvex::platform
