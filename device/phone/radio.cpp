#include "device/phone/radio.h"

#include <algorithm>

#include "platform/base/text.h"
#include "platform/phone/phone_state_keys.h"

namespace zorvex::phone {

namespace phone_state = platform::phone_state;

using platform::FileTime;
using platform::MsToFileTime;

namespace {

// The log names a number by its length only: a calling card dialed without a pause carries its
// account number and PIN in the part the network sees.
std::string NumberForLog(std::u16string_view number) {
  return "a number of " + std::to_string(number.size()) + " characters";
}

}  // namespace

Radio::Radio(platform::Registry& registry, platform::CallLog& callLog, Percent percent, Log log)
    : registry_(registry), callLog_(callLog), percent_(std::move(percent)), log_(std::move(log)) {}

void Radio::Start() { SyncState(); }

void Radio::Stop(FileTime now) {
  Advance(now);
  if (call_) End("the phone is switched off");
}

bool Radio::WriteStatus(uint32_t status) {
  if (phone_state::WriteStatus(registry_, status)) return true;
  stateBehind_ = true;
  return false;
}

void Radio::SyncState() {
  stateBehind_ = false;
  if (!call_) {
    WriteStatus(0);
    // The number may hold the PIN: its deletion is made again too until it is gone.
    if (!phone_state::DeleteCallerNumber(registry_) && phone_state::ReadCallerNumber(registry_)) {
      stateBehind_ = true;
    }
    return;
  }
  if (!phone_state::WriteCallerNumber(registry_, call_->dial)) stateBehind_ = true;
  WriteStatus(call_->connected ? phone_state::kStatusTalking : phone_state::kStatusCalling);
}

int32_t Radio::Dial(std::u16string_view dialString, FileTime now) {
  Advance(now);
  if (call_) return platform::kPhoneBusy;
  auto dialed = platform::DialedPart(dialString);
  if (dialed.empty() || dialString.size() > kMaxDialChars ||
      std::any_of(dialString.begin(), dialString.end(), [](char16_t c) { return c < 0x20; })) {
    return platform::kPhoneBadRequest;
  }
  Call call;
  call.dial = dialString;
  call.tones = dialString.substr(dialed.size());
  call.started = now;
  call.connectAt = now + MsToFileTime(settings_.connectDelayMs);
  call.willFail = percent_() < settings_.failurePercent;
  call_ = std::move(call);
  log_("calling " + NumberForLog(dialed) + " (" + std::to_string(TonesLeft()) + " tones to send)");
  // The number first: whoever sees the calling bit reads "Caller Number" at once. Whoever
  // reacts to the status may act on the call (the End key) before this returns. A call the
  // state does not show would go out unseen by the service: without both writes there is none.
  if (!phone_state::WriteCallerNumber(registry_, dialString)) {
    call_.reset();
    log_("the call was not placed: the phone state cannot be written");
    return platform::kPhoneStateFailed;
  }
  if (!WriteStatus(phone_state::kStatusCalling)) {
    call_.reset();
    SyncState();
    log_("the call was not placed: the phone state cannot be written");
    return platform::kPhoneStateFailed;
  }
  return platform::kPhoneOk;
}

int32_t Radio::Key(uint8_t virtualKey, uint32_t flags, FileTime now) {
  Advance(now);
  if (virtualKey != platform::kVkEnd) return platform::kPhoneOk;
  if (!(flags & platform::kKeyEventKeyUp)) {
    endKeyDown_ = true;
    return platform::kPhoneOk;
  }
  // The End key acts on its release after a press, as the phone's key does.
  if (endKeyDown_) {
    ++endRequests_;
    if (call_) End("the End key");
  }
  endKeyDown_ = false;
  return platform::kPhoneOk;
}

int32_t Radio::HangUp(FileTime now) {
  Advance(now);
  ++endRequests_;  // asked to end, call or not: a take-over under way must know
  if (!call_) return platform::kPhoneNoCall;
  End("hang-up");
  return platform::kPhoneOk;
}

int32_t Radio::Continue(FileTime now) {
  Advance(now);
  if (!call_ || !call_->waitingForContinue) return platform::kPhoneNoCall;
  call_->waitingForContinue = false;
  ++call_->step;
  BeginStep(now);
  Advance(now);
  return platform::kPhoneOk;
}

int32_t Radio::SendTones(std::u16string_view tones, FileTime now) {
  Advance(now);
  if (!call_ || !call_->connected) return platform::kPhoneNoCall;
  Call& c = *call_;
  bool valid = std::all_of(tones.begin(), tones.end(),
                           [](char16_t ch) { return platform::IsToneCharacter(ch) || ch == u','; });
  if (tones.empty() || !valid || c.tones.size() - c.step + tones.size() > kMaxDialChars) {
    return platform::kPhoneBadRequest;
  }
  bool idle = c.step >= c.tones.size();
  c.tones += tones;
  if (idle) BeginStep(now);
  // Counts only: the typed tones may be the account number and PIN.
  log_("sending " + std::to_string(tones.size()) + " typed tones");
  Advance(now);
  return platform::kPhoneOk;
}

int32_t Radio::SetNetwork(std::u16string_view mccMnc) {
  if (!mccMnc.empty() && !platform::IsOperatorCode(mccMnc)) return platform::kPhoneBadRequest;
  network_ = mccMnc;
  log_("network " + (network_.empty() ? std::string("none") : platform::Utf16ToUtf8(network_)));
  return platform::kPhoneOk;
}

// Starts the tones character at call_->step at time `at`.
void Radio::BeginStep(FileTime at) {
  Call& c = *call_;
  if (c.step >= c.tones.size()) return;
  char16_t ch = c.tones[c.step];
  if (ch == u'W') {
    c.waitingForContinue = true;
    log_("waiting for continue (" + std::to_string(TonesLeft()) + " tones left)");
  } else if (ch == u',') {
    c.stepDone = at + MsToFileTime(kPauseMs);
  } else if (platform::IsToneCharacter(ch)) {
    c.stepDone = at + MsToFileTime(kToneMs);
  } else {
    c.stepDone = at;  // dial modifiers and separators make no sound
  }
}

void Radio::Advance(FileTime now) {
  if (stateBehind_) SyncState();
  if (!call_) return;
  Call& c = *call_;
  if (!c.connected) {
    if (now < c.connectAt) return;
    if (c.willFail) {
      End("the call did not connect");
      return;
    }
    c.connected = true;
    log_("talking " + NumberForLog(platform::DialedPart(c.dial)));
    BeginStep(c.connectAt);
    WriteStatus(phone_state::kStatusTalking);
    // Whoever reacted to the status may have ended this call or placed another: start over.
    Advance(now);
    return;
  }
  bool played = false;
  while (c.step < c.tones.size() && !c.waitingForContinue && now >= c.stepDone) {
    FileTime done = c.stepDone;
    ++c.step;
    played = true;
    BeginStep(done);
  }
  if (played && c.step >= c.tones.size()) log_("all tones sent");
}

std::optional<FileTime> Radio::NextEvent() const {
  if (!call_) return std::nullopt;
  if (!call_->connected) return call_->connectAt;
  if (call_->waitingForContinue || call_->step >= call_->tones.size()) return std::nullopt;
  return call_->stepDone;
}

void Radio::End(const std::string& why) {
  Call c = std::move(*call_);
  call_.reset();
  if (!callLog_.Append(platform::kCallFlagOutgoing | platform::kCallFlagEnded, c.dial, c.started)) {
    log_("the call could not be written to the call log");
  }
  WriteStatus(0);
  // The dial string carries the PIN: it stays in the state only while its call runs (unless
  // whoever reacted to idle has already placed the next call).
  if (!call_ && !phone_state::DeleteCallerNumber(registry_) &&
      phone_state::ReadCallerNumber(registry_)) {
    stateBehind_ = true;
  }
  log_("call to " + NumberForLog(platform::DialedPart(c.dial)) + " ended: " + why);
}

uint32_t Radio::TonesLeft() const {
  if (!call_) return 0;
  const auto& t = call_->tones;
  return static_cast<uint32_t>(
      std::count_if(t.begin() + static_cast<std::ptrdiff_t>(call_->step), t.end(),
                    [](char16_t c) { return platform::IsToneCharacter(c); }));
}

platform::PhoneStatus Radio::Status() const {
  platform::PhoneStatus s;
  s.network = network_;
  s.endRequests = endRequests_;
  if (!call_) return s;
  s.state = call_->connected ? platform::CallState::Talking : platform::CallState::Calling;
  s.number = platform::DialedPart(call_->dial);
  s.tonesLeft = TonesLeft();
  if (call_->connected && call_->step < call_->tones.size()) {
    if (call_->waitingForContinue) {
      s.waiting = platform::ToneWait::Continue;
    } else if (call_->tones[call_->step] == u',') {
      s.waiting = platform::ToneWait::Pause;
    }
  }
  return s;
}

std::optional<std::u16string> Radio::Operator(uint32_t deviceId) const {
  if (deviceId != kCellularLineId || network_.empty()) return std::nullopt;
  return network_;
}

}  // namespace zorvex::phone
