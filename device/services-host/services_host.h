// The services host's bookkeeping: which services are registered, which run, and their
// libraries and entry points. Runs on one thread (the host's), which is also the thread that
// calls every PREFIX_Init and PREFIX_Deinit.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"

namespace zorvex::services_host {

class ServicesHost {
 public:
  using Log = std::function<void(const std::string&)>;
  ServicesHost(platform::Registry& registry, platform::Processes& processes, Log log);
  // Stops every running service.
  ~ServicesHost();
  ServicesHost(const ServicesHost&) = delete;
  ServicesHost& operator=(const ServicesHost&) = delete;

  // Starts every registered service without the no-auto-load flag; one that fails is logged
  // and skipped.
  void AutoActivate();

  // Loads the service's library, finds its PREFIX_Init and PREFIX_Deinit, calls Init with
  // context and records the instance. 0 with a message in *error when the service is not
  // registered, already runs, cannot be loaded, lacks an entry point or its Init fails.
  platform::ServiceHandle Activate(std::u16string_view name, uint32_t context, std::string* error);
  // The running instance of that name ("ZVS0:", case does not matter).
  std::optional<platform::ServiceInstanceInfo> FindInstance(std::u16string_view instance) const;
  // Calls PREFIX_Deinit and unloads the library. False when no instance has the handle.
  bool Deregister(platform::ServiceHandle handle, std::string* error);
  std::vector<platform::ServiceInstanceInfo> List() const;
  // Deregisters every instance, the newest first.
  void StopAll();

  // Names of the registered services (subkeys of HKLM "Services").
  std::vector<std::u16string> Registered();

 private:
  struct Running {
    platform::ServiceInstanceInfo info;
    std::unique_ptr<platform::Library> library;
    platform::ServiceDeinitFn deinit = nullptr;
    uint32_t instanceContext = 0;
  };

  platform::Registry& registry_;
  platform::Processes& processes_;
  Log log_;
  std::map<platform::ServiceHandle, Running> running_;
  platform::ServiceHandle nextHandle_ = 1;
};

// One request of the socket protocol answered: fields in, the answer line out.
std::string Answer(ServicesHost& host, const std::vector<std::string>& request);

}  // namespace zorvex::services_host
