#include "dialgate/place_call.h"

#include "core/registry_schema.h"
#include "platform/base/clock.h"
#include "platform/phone/phone.h"
#include "platform/registry/registry.h"
#include "platform/secrets/secrets.h"

namespace zorvex {

namespace {

constexpr uint32_t kStepMs = 200;
constexpr uint32_t kFreeLineLimitMs = 5000;  // waited before giving up on a busy phone
constexpr uint32_t kSettleMs = 1000;         // after dialing, before the first look
constexpr uint32_t kShowUpLimitMs = 2000;    // waited for the call to show in the status

// The status word has the calling or the talking bit. The dialog reads strictly: a "Status"
// of another type than REG_DWORD, or none at all, counts as a free phone.
bool PhoneBusy(platform::Registry& registry) {
  auto status = schema::Read(registry, schema::kStatus, platform::TypeCheck::Strict);
  return status && (*status & schema::kStatusActiveMask) != 0;
}

// "MyMade" is written through a key opened with create semantics and flushed at once, so that
// the service's notification for the next status change already reads it. False when the
// value could not be written.
bool WriteMyMade(platform::Registry& registry, uint32_t value) {
  auto key = schema::CreateKey(registry, schema::kSettingsKey);
  if (!key || !key->WriteDword(schema::kMyMade.name, value)) return false;
  key->Flush();
  return true;
}

// The number first, then the bit that marks the call as Dialgate's own: the service knows
// the call by both. Nothing of it stays when either write fails.
bool WriteHandshake(const platform::Env& env, std::u16string_view number) {
  auto key = schema::CreateKey(*env.registry, schema::kSettingsKey);
  if (!key) return false;
  auto stored = env.secrets->Protect(number);
  if (!stored || !key->WriteString(schema::kPlacedNumber.name, *stored)) return false;
  if (!WriteMyMade(*env.registry, schema::kMyMadeOwnCall | schema::kMyMadeInProgress)) {
    key->DeleteValue(schema::kPlacedNumber.name);
    return false;
  }
  return true;
}

}  // namespace

PlaceResult PlaceCall(const platform::Env& env, std::u16string_view number,
                      const std::function<void()>& hideDialog, std::string* why) {
  platform::Registry& registry = *env.registry;
  platform::Clock& clock = *env.clock;

  for (uint32_t waited = 0; PhoneBusy(registry); waited += kStepMs) {
    clock.SleepMs(kStepMs);
    if (waited > kFreeLineLimitMs) return PlaceResult::LineBusy;
  }
  clock.SleepMs(kStepMs);

  if (!WriteHandshake(env, number)) return PlaceResult::HandshakeFailed;
  // The outcome shows in the status word; a call the phone refused never shows there, and
  // needs neither the watch nor a clean-up: the handshake and the number go at once.
  if (env.phone->MakeCall(number) != platform::kPhoneOk) {
    if (why) *why = env.phone->LastError();
    WriteMyMade(registry, 0);
    schema::Delete(registry, schema::kPlacedNumber);
    return PlaceResult::Refused;
  }
  if (hideDialog) hideDialog();
  clock.SleepMs(kSettleMs);

  uint32_t result = schema::kMyMadeInProgress;
  for (uint32_t waited = 0; !PhoneBusy(registry); waited += kStepMs) {
    clock.SleepMs(kStepMs);
    if (waited > kShowUpLimitMs) {
      result = 0;
      break;
    }
  }
  clock.SleepMs(kStepMs);
  // A call that came up and has already ended (it failed to connect) had its clean-up when
  // the phone went idle; a 2 written now would ask for another, at the end of the user's
  // next call.
  if (!PhoneBusy(registry)) result = 0;
  WriteMyMade(registry, result);
  return PlaceResult::Placed;
}

}  // namespace zorvex
