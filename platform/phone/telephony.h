// Telephony line devices, as the product uses them to learn which network the phone is on.
// Answered by the phone process on a running device, by FakeTelephony in tests.
// Results are 0 on success and negative on failure, like the line functions they stand for.
// Every handle a successful Initialize or Open hands out must be given back with Shutdown or
// Close; Shutdown of a line application also closes the lines still open on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvex::platform {

using LineApp = uint32_t;
using LineHandle = uint32_t;

constexpr int32_t kLineOk = 0;
constexpr int32_t kLineFailed = -1;

// Versions are major << 16 | minor.
constexpr uint32_t kLineApiVersion1_4 = 0x00010004;
constexpr uint32_t kLineApiVersion2_0 = 0x00020000;
constexpr uint32_t kLineExtVersion1_0 = 0x00010000;
constexpr uint32_t kLineExtVersion2_0 = 0x00020000;

constexpr uint32_t kLinePrivilegeOwner = 0x4;
constexpr uint32_t kLineMediaDataModem = 0x10;

// The capabilities buffer a caller offers first; a device whose capabilities need more says
// how much in neededSize.
constexpr uint32_t kLineDevCapsFirstSize = 292;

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
  // apiVersion: in, the highest version the caller asks for; out, the negotiated one.
  virtual int32_t Initialize(std::u16string_view appName, LineApp* app, uint32_t* deviceCount,
                             uint32_t* apiVersion) = 0;
  virtual int32_t NegotiateApiVersion(LineApp app, uint32_t deviceId, uint32_t low, uint32_t high,
                                      uint32_t* version) = 0;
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
