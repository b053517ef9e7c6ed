// Telephony line devices, as the product uses them to learn which network the phone is on.
// Answered by the phone process on a running device (phone issue), by FakeTelephony in tests.
// Results are 0 on success and negative on failure, like the line functions they stand for.
#pragma once

#include <cstdint>
#include <string>

namespace zorvex::platform {

using LineApp = uint32_t;
using LineHandle = uint32_t;

constexpr int32_t kLineOk = 0;
constexpr int32_t kLineFailed = -1;

// What a device's capabilities hold that the product reads. neededSize is always filled; the
// name only when bufferSize was at least neededSize (the caller then asks again, bigger).
struct LineDevCaps {
  uint32_t neededSize = 0;
  std::u16string lineName;
};

// The operator record: only the numeric name (MCC followed by MNC as decimal text, at most
// 16 characters) is used.
struct LineOperator {
  std::u16string numericName;
};

class Telephony {
 public:
  virtual ~Telephony() = default;
  virtual int32_t Initialize(std::u16string_view appName, LineApp* app, uint32_t* deviceCount,
                             uint32_t* apiVersion) = 0;
  virtual int32_t NegotiateApiVersion(LineApp app, uint32_t deviceId, uint32_t low,
                                      uint32_t high, uint32_t* version) = 0;
  virtual int32_t GetDevCaps(LineApp app, uint32_t deviceId, uint32_t apiVersion,
                             uint32_t bufferSize, LineDevCaps* caps) = 0;
  virtual int32_t Open(LineApp app, uint32_t deviceId, LineHandle* line, uint32_t apiVersion,
                       uint32_t extVersion, uint32_t privileges, uint32_t mediaModes) = 0;
  virtual int32_t NegotiateExtVersion(LineApp app, uint32_t deviceId, uint32_t apiVersion,
                                      uint32_t low, uint32_t high, uint32_t* extVersion) = 0;
  virtual int32_t GetCurrentOperator(LineHandle line, LineOperator* op) = 0;
  virtual int32_t Close(LineHandle line) = 0;
  virtual int32_t Shutdown(LineApp app) = 0;
};

}  // namespace zorvex::platform
