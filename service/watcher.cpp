#include "service/watcher.h"

#include <optional>

#include "core/dialing.h"
#include "core/record_parsers.h"
#include "platform/base/clock.h"
#include "platform/phone/phone.h"
#include "platform/process/process.h"
#include "platform/registry/reg_key.h"
#include "platform/secrets/secrets.h"
#include "service/calllog_cleanup.h"
#include "service/decision_log.h"

namespace zorvex {

namespace {

using platform::RegKey;

// The service only ever opens the settings key; it creates it once, at start.
std::optional<RegKey> OpenSettings(ServiceState& state) {
  return schema::OpenKey(*state.env.registry, schema::kSettingsKey);
}

bool IsEnabled(const RegKey& settings) { return settings.ReadDword(schema::kEnable.name) == 1u; }

uint32_t ReadDefaultsCode(ServiceState& state, const schema::DwordValue& value) {
  return schema::Read(*state.env.registry, value).value_or(0);
}

// Restricted mode lets a domestic call made at home through. A number whose country cannot
// be known (the country table unreadable) is no domestic call: it is taken over.
bool IsDomesticCallAtHome(ServiceState& state, std::u16string_view number) {
  uint32_t location = ReadDefaultsCode(state, schema::kCountryCode);
  uint32_t home = ReadDefaultsCode(state, schema::kHomeCountryCode);
  if (location == 0 || home == 0) return false;
  Destination destination = ClassifyForService(state, number, home);
  return location == home && destination.known() && destination.code == home;
}

// The call with this number is still on (a phone that cannot say counts as yes).
bool StillOn(const std::optional<platform::PhoneStatus>& status, std::u16string_view number) {
  return !status || (status->state != platform::CallState::Idle &&
                     status->number == platform::DialedPart(number));
}

// Ends the call being set up with the phone's End key and starts Dialgate with the number.
// A call the user ended (End key, hang-up) before or while the service ends it is left
// ended: with the ask bit off, Dialgate would otherwise place the card call unattended.
// Nothing is written before the End key: a write may wait for another writer's lock (up to
// the registry's busy timeout), and meanwhile the user's call would connect without the
// card. A handshake left over from an earlier call (leftover) is cleared after it too.
void TakeOver(ServiceState& state, const std::u16string& number, bool leftover) {
  const platform::Env& env = state.env;
  auto clearLeftover = [&] {
    if (!leftover) return;
    if (auto settings = OpenSettings(state)) RunCleanUp(state, *settings);
  };
  env.clock->SleepMs(kTakeOverFirstWaitMs);
  auto before = env.phone->Status();
  if (!StillOn(before, number)) {
    LogDecision(env, "not taken over: the call to " + NumberForLog(number) + " ended first");
    return clearLeftover();
  }
  env.phone->KeyEvent(platform::kVkEnd, platform::kKeyEventSilent);
  env.clock->SleepMs(kTakeOverKeyWaitMs);
  env.phone->KeyEvent(platform::kVkEnd, platform::kKeyEventKeyUp | platform::kKeyEventSilent);
  env.clock->SleepMs(kTakeOverLastWaitMs);
  auto after = env.phone->Status();
  clearLeftover();
  // Someone besides us asked to end the call: the user wants no call at all.
  if (before && after && after->endRequests != before->endRequests + 1) {
    LogDecision(env, "not taken over: the call to " + NumberForLog(number) +
                         " was ended by the user while the service ended it");
    return;
  }
  if (auto settings = OpenSettings(state)) {
    settings->WriteString(schema::kDelNumber.name, number);
  }
  std::u16string program = state.installDir + std::u16string(kDialgateProgram);
  // A path cut to fit would name another file; such an install directory starts nothing.
  if (program.size() > kMaxProgramPathChars) {
    LogDecision(env, "taken over: the call to " + NumberForLog(number) +
                         " was ended, but Dialgate's path in the install directory is too long");
    return;
  }
  std::string error;
  // Not held: a Dialgate that cannot start leaves the user's call ended (and says so in the log).
  env.processes->Create(program, number, &error);
  LogDecision(env, "taken over: the call to " + NumberForLog(number) +
                       (error.empty() ? " was ended and Dialgate started"
                                      : " was ended, but Dialgate did not start: " + error));
}

// "PlacedNumber" as Dialgate left it: whether it is there, and its text once opened.
struct PlacedNumber {
  bool present = false;
  std::optional<std::u16string> number;  // nullopt when it cannot be opened
};

PlacedNumber ReadPlacedNumber(ServiceState& state, const RegKey& settings) {
  PlacedNumber out;
  auto stored = settings.ReadString(schema::kPlacedNumber.name, schema::kPlacedNumber.readChars);
  if (!stored) {
    // A value too long to read is still there; only a missing one is absent.
    platform::RegValue raw;
    out.present =
        state.env.registry->QueryValue(settings.hive(), settings.path(), schema::kPlacedNumber.name,
                                       &raw) == platform::RegResult::Ok;
    return out;
  }
  out.present = true;
  if (state.env.secrets) out.number = state.env.secrets->Unprotect(*stored);
  return out;
}

// Dialgate's own call: the number it recorded before dialing. A recorded number that cannot
// be opened, together with the own-call bit, still counts: such a call is never handed to a
// second Dialgate on its command line.
bool IsOwnCall(const PlacedNumber& placed, std::optional<uint32_t> myMade,
               std::u16string_view number) {
  if (placed.number) return !placed.number->empty() && *placed.number == number;
  return placed.present && myMade && (*myMade & schema::kMyMadeOwnCall);
}

void OnCallSetUp(ServiceState& state) {
  bool restricted = false;
  {
    auto settings = OpenSettings(state);
    if (!settings || !IsEnabled(*settings)) {
      LogDecision(state.env, "let through: interception is off (Enable is not 1)");
      return;
    }
    auto phoneSettings = settings->ReadDword(schema::kPhoneSettings.name);
    restricted = phoneSettings && !(*phoneSettings & schema::kAllCallsUseCard);
  }

  state.lastNumber.clear();
  if (auto number = schema::Read(*state.env.registry, schema::kCallerNumber)) {
    state.lastNumber = *number;
  }
  const std::u16string number = state.lastNumber;
  if (number.empty()) {
    if (auto settings = OpenSettings(state)) settings->WriteDword(schema::kMyMade.name, 0);
    LogDecision(state.env, "let through: the phone state holds no number for the call");
    return;
  }

  // One call at a time: a handshake still there belongs to a call that is over, whose
  // clean-up did not run (or ran before Dialgate's last write). It is cleared here, after
  // the take-over's End key when there is one.
  bool leftover = false;
  if (auto settings = OpenSettings(state)) {
    auto myMade = settings->ReadDword(schema::kMyMade.name);
    PlacedNumber placed = ReadPlacedNumber(state, *settings);
    if (IsOwnCall(placed, myMade, number)) {
      state.cleanUpNumber = number;  // Dialgate's own call goes through, cleaned up at its end
      LogDecision(state.env, "let through: the calling-card call Dialgate placed (" +
                                 NumberForLog(number) + "), cleaned up when it ends");
      return;
    }
    leftover = (myMade && *myMade != 0) || placed.present;
    if (leftover) LogDecision(state.env, "a clean-up left from an earlier card call runs now");
  }

  if (restricted && IsDomesticCallAtHome(state, number)) {
    if (auto settings = OpenSettings(state); settings && leftover) RunCleanUp(state, *settings);
    LogDecision(state.env, "let through: the call to " + NumberForLog(number) +
                               " stays in the home country, at home (PhoneSettings: only "
                               "international calls and calls while travelling use the card)");
    return;
  }
  TakeOver(state, number, leftover);
}

void OnIdle(ServiceState& state) {
  auto settings = OpenSettings(state);
  if (!settings || !IsEnabled(*settings)) return;
  auto myMade = settings->ReadDword(schema::kMyMade.name);
  if (!myMade || !(*myMade & schema::kMyMadeInProgress)) return;
  // Only the end of a call of Dialgate's that was seen here asks for the clean-up. The idle
  // that ends the user's intercepted call may come late, when Dialgate has already written
  // its handshake for the call it is about to place: that one is left alone.
  if (state.cleanUpNumber.empty()) return;
  RunCleanUp(state, *settings);
}

}  // namespace

void RunCleanUp(ServiceState& state, const platform::RegKey& settings) {
  settings.WriteDword(schema::kMyMade.name, 0);
  settings.Flush();

  auto delNumber = settings.ReadString(schema::kDelNumber.name, schema::kDelNumber.readChars);
  if (delNumber && !delNumber->empty()) {
    bool removed = false;
    RemoveCallLogEntry(state.env, state.callLogLock, *delNumber, &removed);
    LogDecision(state.env, removed ? "cleaned up: the intercepted call's entry removed from "
                                     "the call log"
                                   : "cleaned up: no entry of the intercepted call in the "
                                     "call log");
  }
  settings.DeleteValue(schema::kDelNumber.name);
  settings.DeleteValue(schema::kUseNumber.name);

  // The call Dialgate placed: as seen at its set-up, or as it recorded the number (a service
  // that was restarted meanwhile saw nothing).
  std::u16string placed = state.cleanUpNumber;
  if (placed.empty()) placed = ReadPlacedNumber(state, settings).number.value_or(u"");
  settings.DeleteValue(schema::kPlacedNumber.name);
  // The numbers just deleted are overwritten in new pages; the flush takes the old ones out of
  // the registry's WAL.
  settings.Flush();
  state.cleanUpNumber.clear();
  // Its entry goes on a worker of its own, which owns its copy of the number.
  if (!placed.empty()) {
    state.workers.Start([&state, number = std::move(placed)] {
      bool removed = false;
      RemoveCallLogEntry(state.env, state.callLogLock, number, &removed);
      LogDecision(state.env, removed ? "cleaned up: the calling-card call's entry removed from "
                                       "the call log"
                                     : "cleaned up: no entry of the calling-card call in the "
                                       "call log");
    });
  }
}

void ResumeAtStart(ServiceState& state) {
  auto settings = schema::CreateKey(*state.env.registry, schema::kSettingsKey);
  if (!settings) return;
  auto myMade = settings->ReadDword(schema::kMyMade.name);
  PlacedNumber placed = ReadPlacedNumber(state, *settings);
  uint32_t status = schema::ReadOr(*state.env.registry, schema::kStatus);
  if (status & schema::kStatusActiveMask) {
    // A call is on. Dialgate's own call is cleaned up when it ends, as if the service had
    // seen it begin; any other handshake is sorted out at the next call's set-up.
    auto caller = schema::Read(*state.env.registry, schema::kCallerNumber);
    if (caller && IsOwnCall(placed, myMade, *caller)) state.cleanUpNumber = *caller;
    return;
  }
  if (myMade && (*myMade & schema::kMyMadeOwnCall)) {
    // Dialgate may be about to dial: clearing its bit now would have its call taken over.
    return;
  }
  if ((myMade && (*myMade & schema::kMyMadeInProgress)) || placed.present) {
    // The clean-up of a call that ended while the service was stopped.
    if (IsEnabled(*settings)) {
      LogDecision(state.env, "a clean-up due when the service stopped runs now");
      RunCleanUp(state, *settings);
      return;
    }
  }
  settings->WriteDword(schema::kMyMade.name, 0);
}

void FinishAtStop(ServiceState& state) {
  // A call still on is cleaned up when it ends (by this service started again, if need be).
  if (schema::ReadOr(*state.env.registry, schema::kStatus) & schema::kStatusActiveMask) return;
  auto settings = OpenSettings(state);
  if (!settings || !IsEnabled(*settings)) return;
  auto myMade = settings->ReadDword(schema::kMyMade.name);
  // Dialgate may be about to dial: its handshake is left for the next start, as there.
  if (myMade && (*myMade & schema::kMyMadeOwnCall)) return;
  if ((myMade && (*myMade & schema::kMyMadeInProgress)) ||
      ReadPlacedNumber(state, *settings).present) {
    LogDecision(state.env, "the card call has ended: its clean-up runs before the service stops");
    RunCleanUp(state, *settings);
  }
}

Destination ClassifyForService(ServiceState& state, std::u16string_view number, uint32_t homeCode) {
  // A table read only in part is read again: a call is never classified on part of it.
  auto load = [&state] {
    if (!state.countries.empty() && !state.countriesError) return;
    state.countries.Clear();
    try {
      state.countries.Load(*state.env.files, JoinDataPath(state.installDir, kCountryFile));
      state.countriesError.reset();
    } catch (const CTableException& e) {
      state.countriesError = e;
      throw;
    }
  };
  return ClassifyDialedNumber(number, homeCode, state.countries, load);
}

void OnPhoneStatusChanged(ServiceState& state, uint32_t status) {
  bool calling = status & schema::kStatusCalling;
  bool talking = status & schema::kStatusTalking;
  if (calling && !talking) {
    OnCallSetUp(state);
  } else if (!calling && !talking) {
    OnIdle(state);
  }
}

}  // namespace zorvex
