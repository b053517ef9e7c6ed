#include "platform/services/services.h"

#include <charconv>
#include <cstring>

#include "platform/base/text.h"
#include "platform/phone/phone_protocol.h"

namespace zorvex::platform {

namespace wire = phone_wire;

namespace services_wire {
std::filesystem::path SocketPath(const Device& device) { return device.RunDir() / "services.sock"; }
std::filesystem::path PidPath(const Device& device) { return device.RunDir() / "services.pid"; }
}  // namespace services_wire

namespace {

std::optional<uint32_t> ParseHandle(const std::string& text) {
  uint32_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

thread_local std::string lastError;

// Runs fn with a client of this process's device; 0-like result when there is no device.
template <typename Result, typename Fn>
Result WithClient(Result failure, Fn fn) {
  std::string error;
  auto device = OpenDeviceFromEnvironment(&error);
  if (!device) {
    lastError = error;
    return failure;
  }
  ServicesClient client(*device);
  Result r = fn(client);
  lastError = client.LastError();
  return r;
}

std::u16string FromC(const char16_t* text) { return text ? std::u16string(text) : u""; }

}  // namespace

ServicesClient::ServicesClient(const Device& device) : socket_(services_wire::SocketPath(device)) {}

std::optional<std::vector<std::string>> ServicesClient::Request(
    const std::vector<std::string>& request) {
  auto answer = wire::Ask(socket_, request);
  if (answer.code != 0) {
    lastError_ = answer.error.empty() ? "the services host does not answer" : answer.error;
    return std::nullopt;
  }
  lastError_.clear();
  return answer.fields;
}

ServiceHandle ServicesClient::Activate(std::u16string_view name, uint32_t context) {
  auto fields =
      Request({std::string(services_wire::kActivate), Utf16ToUtf8(name), std::to_string(context)});
  if (!fields) return 0;
  auto handle = fields->empty() ? std::nullopt : ParseHandle((*fields)[0]);
  if (!handle || *handle == 0) {
    lastError_ = "the services host answered without a handle";
    return 0;
  }
  return *handle;
}

ServiceHandle ServicesClient::Handle(std::u16string_view instance, std::u16string* dll) {
  auto fields = Request({std::string(services_wire::kHandle), Utf16ToUtf8(instance)});
  if (!fields || fields->size() < 2) return 0;
  auto handle = ParseHandle((*fields)[0]);
  if (!handle) return 0;
  if (dll) *dll = Utf8ToUtf16((*fields)[1]);
  return *handle;
}

bool ServicesClient::Deregister(ServiceHandle handle) {
  return Request({std::string(services_wire::kDeregister), std::to_string(handle)}).has_value();
}

std::optional<std::vector<ServiceInstanceInfo>> ServicesClient::List() {
  auto fields = Request({std::string(services_wire::kList)});
  if (!fields) return std::nullopt;
  if (fields->size() % 4 != 0) {
    lastError_ = "the services host answered a malformed list";
    return std::nullopt;
  }
  std::vector<ServiceInstanceInfo> out;
  for (size_t i = 0; i < fields->size(); i += 4) {
    auto handle = ParseHandle((*fields)[i + 2]);
    if (!handle) {
      lastError_ = "the services host answered a malformed list";
      return std::nullopt;
    }
    out.push_back({Utf8ToUtf16((*fields)[i]), Utf8ToUtf16((*fields)[i + 1]), *handle,
                   Utf8ToUtf16((*fields)[i + 3])});
  }
  return out;
}

std::string ServicesLastError() { return lastError; }

}  // namespace zorvex::platform

using zorvex::platform::ServicesClient;

extern "C" uint32_t ActivateService(const char16_t* name, uint32_t context) {
  auto n = zorvex::platform::FromC(name);
  return zorvex::platform::WithClient<uint32_t>(
      0, [&](ServicesClient& c) { return c.Activate(n, context); });
}

extern "C" uint32_t GetServiceHandle(const char16_t* instance, char16_t* dllName,
                                     uint32_t* dllNameChars) {
  auto name = zorvex::platform::FromC(instance);
  std::u16string dll;
  uint32_t handle = zorvex::platform::WithClient<uint32_t>(
      0, [&](ServicesClient& c) { return c.Handle(name, &dll); });
  if (handle != 0 && dllNameChars) {
    uint32_t room = *dllNameChars;
    *dllNameChars = static_cast<uint32_t>(dll.size() + 1);
    if (dllName && room > 0) {
      size_t n = std::min<size_t>(dll.size(), room - 1);
      std::memcpy(dllName, dll.data(), n * sizeof(char16_t));
      dllName[n] = u'\0';
    }
  }
  return handle;
}

extern "C" int32_t DeregisterService(uint32_t handle) {
  return zorvex::platform::WithClient<int32_t>(
      0, [&](ServicesClient& c) { return c.Deregister(handle) ? 1 : 0; });
}
