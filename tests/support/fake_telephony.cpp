#include "tests/support/fake_telephony.h"

#include <algorithm>

namespace zorvex::platform {

bool FakeTelephony::KnownApp(LineApp app) {
  if (apps_.count(app)) return true;
  ++misuses;
  return false;
}

const FakeLineDevice* FakeTelephony::Device(LineApp app, uint32_t deviceId) {
  if (!KnownApp(app) || deviceId >= devices.size()) return nullptr;
  return &devices[deviceId];
}

int32_t FakeTelephony::Initialize(std::u16string_view name, LineApp* app, uint32_t* deviceCount,
                                  uint32_t* apiVersion) {
  ++initializeCalls;
  appName = name;
  if (failInitialize) return kLineFailed;
  *app = nextHandle_++;
  apps_.insert(*app);
  *deviceCount = static_cast<uint32_t>(devices.size());
  *apiVersion = std::min(*apiVersion, kLineApiVersion2_0);
  return kLineOk;
}

int32_t FakeTelephony::NegotiateApiVersion(LineApp app, uint32_t deviceId, uint32_t low,
                                           uint32_t high, uint32_t* version) {
  const FakeLineDevice* device = Device(app, deviceId);
  if (!device || device->failNegotiate || low > kLineApiVersion2_0) return kLineFailed;
  *version = std::min(high, kLineApiVersion2_0);
  return kLineOk;
}

int32_t FakeTelephony::GetDevCaps(LineApp app, uint32_t deviceId, uint32_t, uint32_t bufferSize,
                                  LineDevCaps* caps) {
  const FakeLineDevice* device = Device(app, deviceId);
  if (!device) return kLineFailed;
  // The first request per line application and device is the probe.
  bool probe = capsAsked_.insert({app, deviceId}).second;
  if (probe ? device->failProbe : device->failSecondCaps) return kLineFailed;
  caps->neededSize = device->neededSize;
  caps->lineName = bufferSize >= device->neededSize ? device->name : std::u16string();
  return kLineOk;
}

int32_t FakeTelephony::Open(LineApp app, uint32_t deviceId, LineHandle* line, uint32_t apiVersion,
                            uint32_t, uint32_t privileges, uint32_t mediaModes) {
  if (!Device(app, deviceId) || failOpen) return kLineFailed;
  openedDevice = deviceId;
  openedApiVersion = apiVersion;
  openedPrivileges = privileges;
  openedMediaModes = mediaModes;
  *line = nextHandle_++;
  lines_.insert({app, *line});
  return kLineOk;
}

int32_t FakeTelephony::NegotiateExtVersion(LineApp app, uint32_t deviceId, uint32_t, uint32_t low,
                                           uint32_t high, uint32_t* extVersion) {
  if (!Device(app, deviceId) || failNegotiateExt || low > high) return kLineFailed;
  *extVersion = high;
  return kLineOk;
}

int32_t FakeTelephony::GetCurrentOperator(LineHandle line, LineOperator* op) {
  ++operatorQueries;
  bool open = std::any_of(lines_.begin(), lines_.end(),
                          [line](const auto& entry) { return entry.second == line; });
  if (!open) ++misuses;
  if (!open || !operatorNumericName) return kLineFailed;
  op->numericName = *operatorNumericName;
  return kLineOk;
}

int32_t FakeTelephony::Close(LineHandle line) {
  auto it = std::find_if(lines_.begin(), lines_.end(),
                         [line](const auto& entry) { return entry.second == line; });
  if (it == lines_.end()) {
    ++misuses;
    return kLineFailed;
  }
  lines_.erase(it);
  return kLineOk;
}

int32_t FakeTelephony::Shutdown(LineApp app) {
  if (!KnownApp(app)) return kLineFailed;
  apps_.erase(app);
  // Lines still open on the application close with it, as on the phone.
  linesLeftAtShutdown += static_cast<int>(
      std::erase_if(lines_, [app](const auto& entry) { return entry.first == app; }));
  return kLineOk;
}

}  // namespace zorvex::platform
