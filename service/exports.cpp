#include "service/exports.h"

#include <memory>
#include <mutex>
#include <optional>

#include "platform/device_env.h"
#include "service/menu_command.h"
#include "service/registration.h"
#include "service/service_lifecycle.h"

namespace zorvex {

namespace {

struct Bindings {
  std::mutex mu;
  const platform::Env* environment = nullptr;  // handed in; not owned
  KeySink* keys = nullptr;
  // What ZVS_Init started, with the device environment it opened (when it opened one).
  std::unique_ptr<platform::DeviceEnv> ownedEnv;
  std::unique_ptr<ServiceState> service;
};

Bindings& Bound() {
  static Bindings bindings;
  return bindings;
}

// The environment for one call of an export that does not start the service: the handed-in
// one, or the device's, opened for the call. nullopt when there is neither.
struct CallEnv {
  std::unique_ptr<platform::DeviceEnv> owned;
  platform::Env env;
};

std::optional<CallEnv> EnvForCall() {
  Bindings& b = Bound();
  std::lock_guard lock(b.mu);
  CallEnv out;
  if (b.environment) {
    out.env = *b.environment;
    return out;
  }
  std::string error;
  out.owned = platform::DeviceEnv::Open(&error);
  if (!out.owned) return std::nullopt;
  out.env = out.owned->env();
  return out;
}

}  // namespace

void UseEnvironment(const platform::Env* env) {
  std::lock_guard lock(Bound().mu);
  Bound().environment = env;
}

void UseKeySink(KeySink* keys) {
  std::lock_guard lock(Bound().mu);
  Bound().keys = keys;
}

}  // namespace zorvex

using namespace zorvex;

extern "C" uint32_t ZVS_Init(uint32_t) {
  Bindings& b = Bound();
  std::lock_guard lock(b.mu);
  if (b.service) return 1;  // already started: one watcher per process
  const platform::Env* env = b.environment;
  if (!env) {
    std::string error;
    b.ownedEnv = platform::DeviceEnv::Open(&error);
    // Without a device the service never reacts, as with a registry it cannot use.
    if (!b.ownedEnv) return 1;
    env = &b.ownedEnv->env();
  }
  b.service = StartService(*env);
  return 1;
}

extern "C" int32_t ZVS_Deinit(uint32_t) {
  Bindings& b = Bound();
  std::lock_guard lock(b.mu);
  StopService(std::move(b.service));
  b.ownedEnv.reset();
  return 0;
}

extern "C" uint32_t ZVS_Open(uint32_t, uint32_t, uint32_t) { return 0; }
extern "C" int32_t ZVS_Close(uint32_t) { return 1; }
extern "C" uint32_t ZVS_Read(uint32_t, void*, uint32_t) { return 0; }
extern "C" uint32_t ZVS_Write(uint32_t, const void*, uint32_t) { return 0; }
extern "C" uint32_t ZVS_Seek(uint32_t, int32_t, uint16_t) { return 0; }
extern "C" int32_t ZVS_IOControl(uint32_t, uint32_t, uint8_t*, uint32_t, uint8_t*, uint32_t,
                                 uint32_t*) {
  return 1;
}

extern "C" int32_t DllRegisterServer() {
  if (auto call = EnvForCall()) RegisterMenuExtension(*call->env.registry);
  return kSOk;
}

extern "C" int32_t DllUnregisterServer() {
  if (auto call = EnvForCall()) UnregisterMenuExtension(*call->env.registry);
  return kSOk;
}

extern "C" int32_t DllCanUnloadNow() { return kSOk; }

extern "C" int32_t DllGetClassObject(const ClassId* classId, const ClassId*, void** object) {
  if (object) *object = nullptr;
  if (!classId || !SameClassId(*classId, kMenuExtensionClassId)) return kClassNotAvailable;
  KeySink* keys;
  {
    std::lock_guard lock(Bound().mu);
    keys = Bound().keys;
  }
  // A sink handed in (tests, hosts) wins; otherwise the windows of the process we run in.
  if (!keys) keys = platform::ProcessKeySink();
  NoKeySink none;
  if (auto call = EnvForCall()) RunUseDialedNumber(call->env, keys ? *keys : none);
  return kClassNotAvailable;
}
