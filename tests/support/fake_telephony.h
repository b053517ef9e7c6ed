// A scriptable Telephony for tests: line devices with names and failures, an operator, and
// counts of the handles handed out, so that a test can assert that nothing stays open.
// Not safe for concurrent use.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/phone/telephony.h"

namespace zorvex::platform {

struct FakeLineDevice {
  std::u16string name;
  bool failNegotiate = false;   // the device's API version cannot be negotiated
  bool failProbe = false;       // the first capabilities request fails
  bool failSecondCaps = false;  // the request with the needed size fails
  uint32_t neededSize = 400;    // more than the first probe offers, as on the phone
};

class FakeTelephony : public Telephony {
 public:
  // The script.
  std::vector<FakeLineDevice> devices;
  std::optional<std::u16string> operatorNumericName;  // nullopt: the operator query fails
  bool failInitialize = false;
  bool failOpen = false;
  bool failNegotiateExt = false;

  // What happened.
  int initializeCalls = 0;
  int operatorQueries = 0;
  int misuses = 0;  // a call with a handle that is not open (double close, stale handle)
  int linesLeftAtShutdown = 0;  // lines the caller did not close before shutting down
  uint32_t openedDevice = UINT32_MAX;
  uint32_t openedApiVersion = 0;
  uint32_t openedPrivileges = 0;
  uint32_t openedMediaModes = 0;
  std::u16string appName;
  size_t OpenApps() const { return apps_.size(); }
  size_t OpenLines() const { return lines_.size(); }

  int32_t Initialize(std::u16string_view appName, LineApp* app, uint32_t* deviceCount,
                     uint32_t* apiVersion) override;
  int32_t NegotiateApiVersion(LineApp app, uint32_t deviceId, uint32_t low, uint32_t high,
                              uint32_t* version) override;
  int32_t GetDevCaps(LineApp app, uint32_t deviceId, uint32_t apiVersion, uint32_t bufferSize,
                     LineDevCaps* caps) override;
  int32_t Open(LineApp app, uint32_t deviceId, LineHandle* line, uint32_t apiVersion,
               uint32_t extVersion, uint32_t privileges, uint32_t mediaModes) override;
  int32_t NegotiateExtVersion(LineApp app, uint32_t deviceId, uint32_t apiVersion, uint32_t low,
                              uint32_t high, uint32_t* extVersion) override;
  int32_t GetCurrentOperator(LineHandle line, LineOperator* op) override;
  int32_t Close(LineHandle line) override;
  int32_t Shutdown(LineApp app) override;

 private:
  bool KnownApp(LineApp app);
  const FakeLineDevice* Device(LineApp app, uint32_t deviceId);

  uint32_t nextHandle_ = 1;
  std::set<LineApp> apps_;
  std::set<std::pair<LineApp, LineHandle>> lines_;
  std::set<std::pair<LineApp, uint32_t>> capsAsked_;
};

}  // namespace zorvex::platform
