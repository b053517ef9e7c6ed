// The services of a device that every program opens the same way: its registry and its state
// notifications, over the device's registry.db and its volatile store (the phone's state,
// kept on tmpfs: registry_volatile.h).
#pragma once

#include <memory>
#include <string>

#include "platform/base/device.h"
#include "platform/notify/state_broker.h"
#include "platform/registry/registry.h"

namespace zorvex::platform {

// nullptr with a message in *error when the device's registry cannot be opened.
std::unique_ptr<Registry> OpenDeviceRegistry(const Device& device, std::string* error);
std::unique_ptr<StateBroker> OpenDeviceStateBroker(const Device& device, std::string* error);

// Forgets the phone's state of a stopped device (its volatile store), as a phone forgets it
// when switched off. Call after the device's programs have stopped. False with a message.
bool ClearDeviceVolatileState(const Device& device, std::string* error);

}  // namespace zorvex::platform
