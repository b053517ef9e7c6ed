#include "service/menu_command.h"

#include "core/registry_schema.h"
#include "platform/base/clock.h"
#include "platform/secrets/secrets.h"

namespace zorvex {

bool IsTypedCharacter(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'*' || c == u'+' || c == u',' || c == u'#';
}

void RunUseDialedNumber(const platform::Env& env, KeySink& keys) {
  WindowHandle window = keys.ForegroundWindow();
  auto settings = schema::OpenKey(*env.registry, schema::kSettingsKey);
  if (!settings) return;
  auto stored = settings->ReadString(schema::kUseNumber.name, kUseNumberReadChars);
  if (!stored) return;
  if (auto digits = env.secrets->Unprotect(*stored)) {
    for (char16_t c : *digits) {
      if (!IsTypedCharacter(c)) continue;
      keys.Send(window, kWmChar, c, 1);
      env.clock->SleepMs(kTypedCharWaitMs);
    }
  }
  settings->DeleteValue(schema::kUseNumber.name);
}

}  // namespace zorvex
