// The environment of a program of the device: every platform service opened on the device
// named by ZORVEX_DEVICE and owned here, handed to product logic as a platform::Env.
//
// Every product entry point (the service exports, Dialgate's main, the setup hooks, the tools)
// binds one of these. Not copyable; the Env it hands out is valid while the object lives.
#pragma once

#include <memory>
#include <string>

#include "platform/device.h"
#include "platform/env.h"

namespace zorvex::platform {

class DeviceEnv {
 public:
  // Opens the device of this process (ZORVEX_DEVICE); nullptr with a message in *error when
  // no device is set, the directory is not a created device, or its registry or notifications
  // cannot be opened.
  static std::unique_ptr<DeviceEnv> Open(std::string* error);
  // The same for a device the caller names.
  static std::unique_ptr<DeviceEnv> OpenDevice(const Device& device, std::string* error);

  ~DeviceEnv();
  DeviceEnv(const DeviceEnv&) = delete;
  DeviceEnv& operator=(const DeviceEnv&) = delete;

  const Env& env() const { return env_; }
  const Device& device() const { return device_; }

 private:
  struct Parts;
  DeviceEnv(Device device, std::unique_ptr<Parts> parts);

  Device device_;
  std::unique_ptr<Parts> parts_;
  Env env_;
};

}  // namespace zorvex::platform
