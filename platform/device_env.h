// The environment of a program of the device: every platform service opened on the device
// named by ZORVEX_DEVICE and owned here, handed to product logic as a platform::Env.
//
// Every product entry point (the service exports, Dialgate's main, the setup hooks, the tools)
// binds one of these. Not copyable; the Env it hands out is valid while the object lives.
#pragma once

#include <memory>
#include <string>

#include "platform/base/device.h"
#include "platform/base/env.h"

namespace zorvex::platform {

// Which services a DeviceEnv opens; one left out stays null in its Env. The state broker costs
// database connections and watcher threads, worth sparing a program that subscribes to nothing.
struct EnvServices {
  bool broker = true;
  bool callLog = true;
  bool processes = true;
};

class DeviceEnv {
 public:
  // Opens the device of this process (ZORVEX_DEVICE); nullptr with a message in *error when
  // no device is set, the directory is not a created device, or its registry or (when asked
  // for) its notifications cannot be opened.
  static std::unique_ptr<DeviceEnv> Open(std::string* error, EnvServices services = {});
  // The same for a device the caller names.
  static std::unique_ptr<DeviceEnv> OpenDevice(const Device& device, std::string* error,
                                               EnvServices services = {});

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
