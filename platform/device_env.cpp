#include "platform/device_env.h"

#include <errno.h>

#include "platform/base/clock.h"
#include "platform/base/program_log.h"
#include "platform/calllog/sqlite_calllog.h"
#include "platform/faults/process_faults.h"
#include "platform/files/device_files.h"
#include "platform/files/files.h"
#include "platform/phone/phone_client.h"
#include "platform/phone/telephony_client.h"
#include "platform/process/process.h"
#include "platform/secrets/sodium_secrets.h"
#include "platform/services/device_services.h"

namespace zorvex::platform {

// Declared in the order they must go: the broker's watcher thread may still read the registry
// of the same file while it stops, so the broker goes first (members die in reverse order).
struct DeviceEnv::Parts {
  std::unique_ptr<Registry> registry;
  std::unique_ptr<StateBroker> broker;
  std::unique_ptr<SystemClock> clock;
  std::unique_ptr<FileSystem> files;
  std::unique_ptr<SodiumSecrets> secrets;
  std::unique_ptr<PhoneClient> phone;
  std::unique_ptr<TelephonyClient> telephony;
  std::unique_ptr<SqliteCallLog> callLog;
  std::unique_ptr<DeviceProcesses> processes;
  // Standard error, under the program's name: a device program's run/<program>.log.
  StderrLog log{program_invocation_short_name};
};

DeviceEnv::DeviceEnv(Device device, std::unique_ptr<Parts> parts)
    : device_(std::move(device)), parts_(std::move(parts)) {
  env_.registry = parts_->registry.get();
  env_.broker = parts_->broker.get();
  env_.clock = parts_->clock.get();
  env_.files = parts_->files.get();
  env_.secrets = parts_->secrets.get();
  env_.phone = parts_->phone.get();
  env_.telephony = parts_->telephony.get();
  env_.callLog = parts_->callLog.get();
  env_.processes = parts_->processes.get();
  env_.log = &parts_->log;
}

DeviceEnv::~DeviceEnv() = default;

std::unique_ptr<DeviceEnv> DeviceEnv::Open(std::string* error, EnvServices services) {
  auto device = OpenDeviceFromEnvironment(error);
  if (!device) return nullptr;
  return OpenDevice(*device, error, services);
}

std::unique_ptr<DeviceEnv> DeviceEnv::OpenDevice(const Device& device, std::string* error,
                                                 EnvServices services) {
  if (!device.Exists()) {
    if (error) *error = device.Root().string() + " is not a created device";
    return nullptr;
  }
  auto parts = std::make_unique<Parts>();
  // Fault injection, when ZORVEX_FAULTS asks for it, wraps the services here and nowhere else.
  parts->registry = WithProcessFaults(OpenDeviceRegistry(device, error));
  if (!parts->registry) return nullptr;
  if (services.broker) {
    parts->broker = OpenDeviceStateBroker(device, error);
    if (!parts->broker) return nullptr;
  }
  parts->clock = std::make_unique<SystemClock>();
  parts->files = WithProcessFaults(std::make_unique<DeviceFileSystem>(device));
  parts->secrets = std::make_unique<SodiumSecrets>(device.SecretsDir());
  parts->phone = std::make_unique<PhoneClient>(device);
  parts->telephony = std::make_unique<TelephonyClient>(device);
  if (services.callLog) parts->callLog = std::make_unique<SqliteCallLog>(device.PimVolume());
  if (services.processes) parts->processes = std::make_unique<DeviceProcesses>(device);
  return std::unique_ptr<DeviceEnv>(new DeviceEnv(device, std::move(parts)));
}

}  // namespace zorvex::platform
