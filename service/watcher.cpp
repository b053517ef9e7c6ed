#include "service/watcher.h"

#include <optional>

#include "core/dialing.h"
#include "platform/clock.h"
#include "platform/phone.h"
#include "platform/process.h"
#include "platform/reg_key.h"
#include "service/calllog_cleanup.h"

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

// Restricted mode lets a domestic call made at home through.
bool IsDomesticCallAtHome(ServiceState& state, std::u16string_view number) {
  uint32_t location = ReadDefaultsCode(state, schema::kCountryCode);
  uint32_t home = ReadDefaultsCode(state, schema::kHomeCountryCode);
  if (location == 0 || home == 0) return false;
  uint32_t destination = ClassifyForService(state, number, home);
  return location == home && destination == home;
}

// Ends the call being set up with the phone's End key and starts Dialgate with the number.
void TakeOver(ServiceState& state, const std::u16string& number) {
  const platform::Env& env = state.env;
  env.clock->SleepMs(kTakeOverFirstWaitMs);
  env.phone->KeyEvent(platform::kVkEnd, platform::kKeyEventSilent);
  env.clock->SleepMs(kTakeOverKeyWaitMs);
  env.phone->KeyEvent(platform::kVkEnd, platform::kKeyEventKeyUp | platform::kKeyEventSilent);
  env.clock->SleepMs(kTakeOverLastWaitMs);
  std::u16string program = state.installDir + std::u16string(kDialgateProgram);
  // A path cut to fit would name another file; such an install directory starts nothing.
  if (program.size() > kMaxProgramPathChars) return;
  std::string error;
  // Not checked and not held: a Dialgate that cannot start leaves the user's call ended.
  env.processes->Create(program, number, &error);
}

void OnCallSetUp(ServiceState& state) {
  bool restricted = false;
  {
    auto settings = OpenSettings(state);
    if (!settings || !IsEnabled(*settings)) return;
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
    return;
  }

  if (auto settings = OpenSettings(state)) {
    auto myMade = settings->ReadDword(schema::kMyMade.name);
    if (myMade && (*myMade & schema::kMyMadeOwnCall)) return;  // Dialgate's own call
    settings->WriteString(schema::kDelNumber.name, number);
  }

  if (restricted && IsDomesticCallAtHome(state, number)) return;
  TakeOver(state, number);
}

void OnIdle(ServiceState& state) {
  auto settings = OpenSettings(state);
  if (!settings || !IsEnabled(*settings)) return;
  auto myMade = settings->ReadDword(schema::kMyMade.name);
  if (!myMade || !(*myMade & schema::kMyMadeInProgress)) return;

  settings->WriteDword(schema::kMyMade.name, 0);
  settings->Flush();

  auto delNumber = settings->ReadString(schema::kDelNumber.name, schema::kDelNumber.readChars);
  if (delNumber && !delNumber->empty()) {
    RemoveCallLogEntry(state.env, state.callLogLock, *delNumber);
  }
  settings->DeleteValue(schema::kDelNumber.name);
  settings->DeleteValue(schema::kUseNumber.name);

  // The last call set-up was the calling-card call; its entry goes on a worker of its own,
  // which owns its copy of the number.
  if (!state.lastNumber.empty()) {
    state.workers.Start([&state, number = state.lastNumber] {
      RemoveCallLogEntry(state.env, state.callLogLock, number);
    });
  }
}

}  // namespace

uint32_t ClassifyForService(ServiceState& state, std::u16string_view number, uint32_t homeCode) {
  auto load = [&state] {
    if (!state.countries.empty()) return;
    state.countries.Load(*state.env.files, JoinDataPath(state.installDir, kCountryFile),
                         ParseCountryCode);
  };
  return ClassifyDestination(number, homeCode, state.countries, load, TableErrorRule::MatchLoaded);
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
