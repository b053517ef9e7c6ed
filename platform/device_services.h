// The services of a device that every program opens the same way: its registry and its state
// notifications, both over the device's registry.db.
#pragma once

#include <memory>
#include <string>

#include "platform/device.h"
#include "platform/registry.h"
#include "platform/state_broker.h"

namespace zorvex::platform {

// nullptr with a message in *error when the device's registry cannot be opened.
std::unique_ptr<Registry> OpenDeviceRegistry(const Device& device, std::string* error);
std::unique_ptr<StateBroker> OpenDeviceStateBroker(const Device& device, std::string* error);

}  // namespace zorvex::platform
