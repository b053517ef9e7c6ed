#include "platform/services/device_services.h"

#include "platform/notify/device_state_broker.h"
#include "platform/registry/device_registry.h"
#include "platform/registry/volatile_registry.h"

namespace zorvex::platform {

std::unique_ptr<Registry> OpenDeviceRegistry(const Device& device, std::string* error) {
  auto registry = DeviceRegistry::Open(device.RegistryDb(), error);
  if (!registry) NoteRegistryFailure();
  return registry;
}

std::unique_ptr<StateBroker> OpenDeviceStateBroker(const Device& device, std::string* error) {
  return DeviceStateBroker::Open(device.RegistryDb(), error);
}

bool ClearDeviceVolatileState(const Device& device, std::string* error) {
  return ClearVolatileState(device.Root(), error);
}

}  // namespace zorvex::platform
