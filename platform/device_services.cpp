#include "platform/device_services.h"

#include "platform/faults/process_faults.h"
#include "platform/registry_sqlite.h"
#include "platform/state_broker_sqlite.h"

namespace zorvex::platform {

std::unique_ptr<Registry> OpenDeviceRegistry(const Device& device, std::string* error) {
  return WithProcessFaults(SqliteRegistry::Open(device.RegistryDb(), error));
}

std::unique_ptr<StateBroker> OpenDeviceStateBroker(const Device& device, std::string* error) {
  return SqliteStateBroker::Open(device.RegistryDb(), error);
}

}  // namespace zorvex::platform
