// The services host of a device: services are libraries that the host loads by name, starts
// with PREFIX_Init and stops with PREFIX_Deinit. Programs reach the host over its socket
// "run/services.sock" (one request line, one answer line, as the phone's protocol).
//
// The host learns of a service from HKLM "Services\<Name>":
//   "Dll"     REG_SZ    library, a bare name ("\Windows\" is searched) or a device path
//   "Prefix"  REG_SZ    export prefix, three letters ("ZVS" -> ZVS_Init ...)
//   "Index"   REG_DWORD instance index: the instance is named PREFIX + index + ":" ("ZVS0:")
//   "Flags"   REG_DWORD kServiceNoAutoLoad: not started when the host starts
//
// Clients: the C functions below, exported from the platform library so that a module that
// does not link them finds them with LoadLibrary("coredll.dll") + FindExport; and the C++
// ServicesClient for the tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/device.h"

namespace zorvex::platform {

// A running service instance as the host hands it out; 0 is "none".
using ServiceHandle = uint32_t;

inline constexpr std::u16string_view kServicesKey = u"Services";
inline constexpr std::u16string_view kServiceDll = u"Dll";
inline constexpr std::u16string_view kServicePrefix = u"Prefix";
inline constexpr std::u16string_view kServiceIndex = u"Index";
inline constexpr std::u16string_view kServiceFlags = u"Flags";
inline constexpr uint32_t kServiceNoAutoLoad = 0x4;

// The stream interface a service library exports (PREFIX_Init ...). Arguments the service does
// not use are passed as the host has them.
extern "C" {
using ServiceInitFn = uint32_t (*)(uint32_t context);
using ServiceDeinitFn = int32_t (*)(uint32_t instanceContext);
using ServiceOpenFn = uint32_t (*)(uint32_t instanceContext, uint32_t access, uint32_t share);
using ServiceCloseFn = int32_t (*)(uint32_t openContext);
using ServiceReadFn = uint32_t (*)(uint32_t openContext, void* buffer, uint32_t count);
using ServiceWriteFn = uint32_t (*)(uint32_t openContext, const void* buffer, uint32_t count);
using ServiceSeekFn = uint32_t (*)(uint32_t openContext, int32_t amount, uint16_t type);
using ServiceIoControlFn = int32_t (*)(uint32_t openContext, uint32_t code, uint8_t* in,
                                       uint32_t inSize, uint8_t* out, uint32_t outSize,
                                       uint32_t* actualOut);
}

// What the host reports of one active instance.
struct ServiceInstanceInfo {
  std::u16string name;      // "Zorvex"
  std::u16string instance;  // "ZVS0:"
  ServiceHandle handle = 0;
  std::u16string dll;  // as the registry names it
};

namespace services_wire {
std::filesystem::path SocketPath(const Device& device);
std::filesystem::path PidPath(const Device& device);
inline constexpr std::string_view kActivate = "activate";      // name, context -> handle, instance
inline constexpr std::string_view kHandle = "handle";          // instance -> handle, dll
inline constexpr std::string_view kDeregister = "deregister";  // handle
inline constexpr std::string_view kList = "list";  // -> name, instance, handle, dll per instance
}  // namespace services_wire

// The services host of one device, asked over its socket. Every call is one request; a host
// that is not running answers nothing (0 / false / nullopt, with a message in LastError()).
class ServicesClient {
 public:
  explicit ServicesClient(const Device& device);

  ServiceHandle Activate(std::u16string_view name, uint32_t context);
  // The handle of a running instance ("ZVS0:"), 0 when none; *dll gets its library name.
  ServiceHandle Handle(std::u16string_view instance, std::u16string* dll = nullptr);
  bool Deregister(ServiceHandle handle);
  std::optional<std::vector<ServiceInstanceInfo>> List();

  const std::string& LastError() const { return lastError_; }

 private:
  std::optional<std::vector<std::string>> Request(const std::vector<std::string>& request);
  std::filesystem::path socket_;
  std::string lastError_;
};

// The message of the last failed C call below on this thread.
std::string ServicesLastError();

}  // namespace zorvex::platform

// The platform's service functions, for the device of this process (ZORVEX_DEVICE).
extern "C" {
// Starts the service registered under name; its handle, or 0 on failure (also when the
// service is already running).
uint32_t ActivateService(const char16_t* name, uint32_t context);
// The handle of a running instance ("ZVS0:"), 0 when none. When dllName is given, up to
// *dllNameChars characters of the service's library name (with terminator) are copied there
// and *dllNameChars is set to the characters needed.
uint32_t GetServiceHandle(const char16_t* instance, char16_t* dllName, uint32_t* dllNameChars);
// Stops the instance (PREFIX_Deinit) and unloads its library; non-zero on success.
int32_t DeregisterService(uint32_t handle);
}
