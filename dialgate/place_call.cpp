#include "dialgate/place_call.h"

#include "core/registry_schema.h"
#include "platform/clock.h"
#include "platform/phone.h"
#include "platform/registry.h"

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
// the service's notification for the next status change already reads it.
void WriteMyMade(platform::Registry& registry, uint32_t value) {
  auto key = schema::CreateKey(registry, schema::kSettingsKey);
  if (!key) return;
  key->WriteDword(schema::kMyMade.name, value);
  key->Flush();
}

}  // namespace

void PlaceCall(const platform::Env& env, std::u16string_view number,
               const std::function<void()>& hideDialog) {
  platform::Registry& registry = *env.registry;
  platform::Clock& clock = *env.clock;

  for (uint32_t waited = 0; PhoneBusy(registry); waited += kStepMs) {
    clock.SleepMs(kStepMs);
    if (waited > kFreeLineLimitMs) return;
  }
  clock.SleepMs(kStepMs);

  WriteMyMade(registry, schema::kMyMadeOwnCall | schema::kMyMadeInProgress);
  env.phone->MakeCall(number);  // the outcome shows in the status word, not here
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
  WriteMyMade(registry, result);
}

}  // namespace zorvex
