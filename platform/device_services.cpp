#include "platform/device_services.h"

#include "platform/faults/process_faults.h"
#include "platform/registry_device.h"
#include "platform/registry_volatile.h"
#include "platform/state_broker_device.h"

namespace zorvex::platform {

std::unique_ptr<Registry> OpenDeviceRegistry(const Device& device, std::string* error) {
  auto registry = WithProcessFaults(DeviceRegistry::Open(device.RegistryDb(), error));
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
