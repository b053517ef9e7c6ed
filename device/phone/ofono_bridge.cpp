#include "device/phone/ofono_bridge.h"

#include <algorithm>

#include "device/phone/radio.h"
#include "platform/base/text.h"
#include "platform/phone/phone_state_keys.h"

namespace zorvex::phone {

namespace phone_state = platform::phone_state;

using platform::FileTime;
using platform::MsToFileTime;

namespace {

// While oFono plays tones it answers every other request of the call "in progress": asked
// again this much later; a hang-up so for as long as tones play, then kHangupTries times.
constexpr uint32_t kRetryMs = 100;
constexpr int kHangupTries = 50;

// Counts only: a number dialed without a pause carries its account number and PIN.
std::string NumberForLog(std::u16string_view number) {
  return "a number of " + std::to_string(number.size()) + " characters";
}

bool SettingUp(const std::string& state) { return state == "dialing" || state == "alerting"; }
bool Talking(const std::string& state) { return state == "active" || state == "held"; }

std::string Describe(const OfonoError& error) {
  return (error.message.empty() ? std::string("no reason given") : error.message) + " (" +
         error.name + ")";
}

}  // namespace

OfonoBridge::OfonoBridge(OfonoPort& ofono, platform::Registry& registry, platform::CallLog& callLog,
                         platform::Clock& clock, Log log)
    : ofono_(ofono), registry_(registry), callLog_(callLog), clock_(clock), log_(std::move(log)) {}

void OfonoBridge::Start() {
  SyncState();
  if (auto why = NotReady()) log_("no call can be placed yet: " + *why);
  for (const auto& call : ofono_.Calls()) {
    if (!call_) Follow(call, clock_.Now());
  }
}

void OfonoBridge::Stop(FileTime now) {
  Advance(now);
  if (!call_) return;
  if (!call_->ending && !call_->path.empty()) ofono_.Hangup(call_->path, {});
  End("the phone is switched off");
}

int32_t OfonoBridge::Refuse(int32_t code, std::string why) {
  log_("the call was not placed: " + why);
  refusal_ = std::move(why);
  return code;
}

std::optional<std::string> OfonoBridge::NotReady() const {
  const OfonoModem& m = ofono_.Modem();
  if (!m.daemon) return "oFono is not running on " + ofono_.BusName();
  if (m.path.empty()) return "oFono has no modem";
  std::string modem = "the modem " + m.path;
  if (!m.powered) return modem + " is not powered";
  if (!m.online) return modem + " is offline";
  if (!m.voiceCalls) return modem + " offers no voice calls";
  if (!m.Registered()) {
    return modem + " is not registered with a network" +
           (m.registration.empty() ? std::string() : " (" + m.registration + ")");
  }
  return std::nullopt;
}

bool OfonoBridge::WriteStatus(uint32_t status) {
  if (phone_state::WriteStatus(registry_, status)) return true;
  stateBehind_ = true;
  return false;
}

void OfonoBridge::SyncState() {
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

int32_t OfonoBridge::Dial(std::u16string_view dialString, FileTime now) {
  refusal_.clear();
  Advance(now);
  if (call_) return platform::kPhoneBusy;
  auto dialed = platform::DialedPart(dialString);
  if (dialed.empty() || dialString.size() > kMaxDialChars ||
      std::any_of(dialString.begin(), dialString.end(), [](char16_t c) { return c < 0x20; })) {
    return platform::kPhoneBadRequest;
  }
  if (auto why = NotReady()) return Refuse(platform::kPhoneUnavailable, *why);

  Call call;
  call.serial = ++serials_;
  call.own = true;
  call.dial = dialString;
  call.tones = dialString.substr(dialed.size());
  call.started = now;
  call_ = call;
  log_("calling " + NumberForLog(dialed) + " (" + std::to_string(TonesLeft()) + " tones to send)");
  // The state first, as the radio does: a call the state does not show would go out unseen.
  if (!phone_state::WriteCallerNumber(registry_, call.dial)) {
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
  // Whoever reacted to the status may have ended the call already: then nothing is dialed.
  if (!call_ || call_->serial != call.serial) return platform::kPhoneOk;

  std::string path;
  OfonoError error = ofono_.Dial(platform::Utf16ToUtf8(dialed), &path);
  if (error) {
    call_.reset();
    SyncState();
    return Refuse(platform::kPhoneRefused, "oFono refused the call: " + Describe(error));
  }
  if (!call_ || call_->serial != call.serial) return platform::kPhoneOk;
  call_->path = path;
  // What oFono has told of the call so far applies now that the call is known by its path.
  for (const auto& known : ofono_.Calls()) {
    if (known.path == path) CallChanged(known);
  }
  return platform::kPhoneOk;
}

int32_t OfonoBridge::Key(uint8_t virtualKey, uint32_t flags, FileTime now) {
  refusal_.clear();
  Advance(now);
  if (virtualKey != platform::kVkEnd) return platform::kPhoneOk;
  if (!(flags & platform::kKeyEventKeyUp)) {
    endKeyDown_ = true;
    return platform::kPhoneOk;
  }
  // The End key acts on its release after a press, as the phone's key does.
  if (endKeyDown_) {
    ++endRequests_;
    if (call_ && !call_->ending) RequestHangup(now);
  }
  endKeyDown_ = false;
  return platform::kPhoneOk;
}

int32_t OfonoBridge::HangUp(FileTime now) {
  refusal_.clear();
  Advance(now);
  ++endRequests_;  // asked to end, call or not: a take-over under way must know
  if (!call_) return platform::kPhoneNoCall;
  if (!call_->ending) RequestHangup(now);
  return platform::kPhoneOk;
}

int32_t OfonoBridge::Continue(FileTime now) {
  refusal_.clear();
  Advance(now);
  if (!call_ || !call_->waitingForContinue) return platform::kPhoneNoCall;
  call_->waitingForContinue = false;
  ++call_->step;
  Play(now);
  return platform::kPhoneOk;
}

int32_t OfonoBridge::SendTones(std::u16string_view tones, FileTime now) {
  refusal_.clear();
  Advance(now);
  if (!call_ || !call_->connected || call_->ending) return platform::kPhoneNoCall;
  Call& c = *call_;
  bool valid = std::all_of(tones.begin(), tones.end(),
                           [](char16_t ch) { return platform::IsToneCharacter(ch) || ch == u','; });
  if (tones.empty() || !valid || c.tones.size() - c.step + tones.size() > kMaxDialChars) {
    return platform::kPhoneBadRequest;
  }
  c.tones += tones;
  // Counts only: the typed tones may be the account number and PIN.
  log_("sending " + std::to_string(tones.size()) + " typed tones");
  Play(now);
  return platform::kPhoneOk;
}

int32_t OfonoBridge::SetNetwork(std::u16string_view mccMnc) {
  // A code no network has is a bad request on every phone; a good one the modem decides.
  if (!mccMnc.empty() && !platform::IsOperatorCode(mccMnc)) return platform::kPhoneBadRequest;
  refusal_ =
      "on oFono the network is the modem's (on the device's AT modem: zorvex-device modem "
      "operator MCCMNC)";
  return platform::kPhoneRefused;
}

int32_t OfonoBridge::ConfigureCalls(const RadioSettings&) {
  refusal_ =
      "on oFono calls connect as the modem's network lets them (on the device's AT modem: "
      "zorvex-device modem config)";
  return platform::kPhoneRefused;
}

void OfonoBridge::Advance(FileTime now) {
  if (stateBehind_) SyncState();
  if (!call_) return;
  Call& c = *call_;
  if (c.hangupDue && now >= c.hangupAt) {
    SendHangup(now);
    if (!call_) return;
  }
  if (c.pausing && now >= c.stepDone) {
    c.pausing = false;
    // A pause that follows one ends two seconds after it, however late this look came.
    FileTime from = c.stepDone;
    if (c.step < c.tones.size() && c.tones[c.step] == u',') ++c.step;
    Play(from);
  }
}

std::optional<FileTime> OfonoBridge::NextEvent() const {
  if (!call_) return std::nullopt;
  std::optional<FileTime> next;
  auto earlier = [&next](FileTime t) {
    if (!next || t < *next) next = t;
  };
  if (call_->pausing) earlier(call_->stepDone);
  if (call_->hangupDue) earlier(call_->hangupAt);
  return next;
}

// Plays the tones from call_->step on: the tones up to the next "," or "W" go out together in
// one SendTones (oFono plays them at the modem's tone length; requests sent back to back would
// run into each other in oFono's queue), "," pauses two seconds, "W" waits for Continue, and
// characters that are neither make no sound. After a request oFono found busy, the same tones
// go again after a short pause.
void OfonoBridge::Play(FileTime now) {
  while (call_ && call_->connected && !call_->ending && !call_->toneInFlight &&
         !call_->waitingForContinue && !call_->pausing) {
    Call& c = *call_;
    if (c.step >= c.tones.size()) return;
    char16_t ch = c.tones[c.step];
    if (ch == u'W') {
      c.waitingForContinue = true;
      log_("waiting for continue (" + std::to_string(TonesLeft()) + " tones left)");
      return;
    }
    if (ch == u',') {
      c.pausing = true;
      c.stepDone = now + MsToFileTime(kPauseMs);
      return;
    }
    size_t end = std::min(c.tones.find_first_of(u",W", c.step), c.tones.size());
    std::string run;
    for (size_t i = c.step; i < end; ++i) {
      if (platform::IsToneCharacter(c.tones[i])) run += static_cast<char>(c.tones[i]);
    }
    if (run.empty()) {
      c.step = end;
      continue;
    }
    c.toneInFlight = true;
    c.runEnd = end;
    uint64_t serial = c.serial;
    ofono_.SendTones(run, [this, serial](const OfonoError& error) { ToneSent(serial, error); });
    return;
  }
}

void OfonoBridge::ToneSent(uint64_t serial, const OfonoError& error) {
  if (!call_ || call_->serial != serial) return;
  Call& c = *call_;
  c.toneInFlight = false;
  FileTime now = clock_.Now();
  if (c.ending) return;
  if (!error) {
    c.step = c.runEnd;
  } else if (error.Busy()) {
    // The same tone again shortly: a short pause stands before it (Advance moves past a
    // pause's "," only, so the tone itself is sent once the pause is over).
    c.pausing = true;
    c.stepDone = now + MsToFileTime(kRetryMs);
    return;
  } else {
    log_("a tone could not be sent (" + error.name + "); the rest of the dial string is dropped");
    c.step = c.tones.size();
  }
  if (c.step >= c.tones.size()) log_("all tones sent");
  Play(now);
}

void OfonoBridge::RequestHangup(FileTime now) {
  Call& c = *call_;
  c.ending = true;
  c.pausing = false;
  c.waitingForContinue = false;
  if (c.path.empty()) {
    End("hang-up before it was dialed");
    return;
  }
  SendHangup(now);
}

void OfonoBridge::SendHangup(FileTime) {
  Call& c = *call_;
  c.hangupDue = false;
  if (!c.toneInFlight) ++c.hangupTries;
  uint64_t serial = c.serial;
  ofono_.Hangup(c.path, [this, serial](const OfonoError& error) {
    if (!call_ || call_->serial != serial || !error) return;  // the call's end follows
    // oFono answers nothing else while it plays tones: the hang-up waits for them.
    if (error.Busy() && (call_->toneInFlight || call_->hangupTries < kHangupTries)) {
      call_->hangupDue = true;
      call_->hangupAt = clock_.Now() + MsToFileTime(kRetryMs);
      return;
    }
    log_("oFono did not hang up the call: " + Describe(error));
  });
}

void OfonoBridge::ModemChanged() {
  if (!call_) return;
  const OfonoModem& m = ofono_.Modem();
  if (!m.daemon) {
    End("oFono left the bus");
  } else if (!m.voiceCalls) {
    End("the modem no longer offers voice calls");
  }
}

void OfonoBridge::Follow(const OfonoCall& call, FileTime now) {
  if (call_) return;
  // Incoming and waiting calls are not the phone's to follow; a call that has ended is gone.
  if (!SettingUp(call.state) && !Talking(call.state)) return;
  Call c;
  c.serial = ++serials_;
  c.path = call.path;
  c.dial = platform::Utf8ToUtf16(call.lineIdentification);
  c.started = now;
  call_ = c;
  log_("following a call of another dialer to " + NumberForLog(c.dial));
  if (!phone_state::WriteCallerNumber(registry_, c.dial)) stateBehind_ = true;
  if (!call_ || call_->serial != c.serial) return;
  if (Talking(call.state)) {
    Connected(now);
  } else {
    WriteStatus(phone_state::kStatusCalling);
  }
}

void OfonoBridge::CallAdded(const OfonoCall& call) {
  if (call_ && call_->path == call.path) {
    CallChanged(call);
    return;
  }
  Follow(call, clock_.Now());
}

void OfonoBridge::CallChanged(const OfonoCall& call) {
  if (!call_) {
    Follow(call, clock_.Now());
    return;
  }
  if (call_->path != call.path) return;
  Call& c = *call_;
  // Another dialer's call: the network may tell its number better once it is set up.
  std::u16string line = platform::Utf8ToUtf16(call.lineIdentification);
  if (!c.own && !c.connected && !line.empty() && line != c.dial) {
    c.dial = line;
    if (!phone_state::WriteCallerNumber(registry_, c.dial)) stateBehind_ = true;
    if (!call_) return;
  }
  if (Talking(call.state) && !call_->connected) Connected(clock_.Now());
}

void OfonoBridge::Connected(FileTime now) {
  Call& c = *call_;
  c.connected = true;
  uint64_t serial = c.serial;
  log_("talking " + NumberForLog(platform::DialedPart(c.dial)));
  WriteStatus(phone_state::kStatusTalking);
  // Whoever reacted to the status may have ended this call meanwhile.
  if (!call_ || call_->serial != serial) return;
  Play(now);
}

void OfonoBridge::CallRemoved(const std::string& path) {
  if (!call_ || call_->path != path) return;
  if (call_->ending) {
    End("hang-up");
  } else if (!call_->connected) {
    End("the call did not connect");
  } else {
    End("the call ended");
  }
}

void OfonoBridge::End(const std::string& why) {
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

uint32_t OfonoBridge::TonesLeft() const {
  if (!call_) return 0;
  const auto& t = call_->tones;
  return static_cast<uint32_t>(
      std::count_if(t.begin() + static_cast<std::ptrdiff_t>(std::min(call_->step, t.size())),
                    t.end(), [](char16_t c) { return platform::IsToneCharacter(c); }));
}

platform::PhoneStatus OfonoBridge::Status() const {
  platform::PhoneStatus s;
  const OfonoModem& m = ofono_.Modem();
  if (m.Registered()) s.network = platform::Utf8ToUtf16(m.mcc + m.mnc);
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

std::optional<std::u16string> OfonoBridge::Operator(uint32_t deviceId) const {
  const OfonoModem& m = ofono_.Modem();
  if (deviceId != kCellularLineId || !m.Registered() || m.mcc.empty()) return std::nullopt;
  return platform::Utf8ToUtf16(m.mcc + m.mnc);
}

}  // namespace zorvex::phone
