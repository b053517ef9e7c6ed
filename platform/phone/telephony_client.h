// Telephony of a running device, answered by the phone program: its line devices (one of them
// "Cellular Line") and the network operator the cellular line is on.
//
// The line application and line handles live in this object; the device list is fetched from
// the phone when a line application is initialised and the operator on every query.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/device.h"
#include "platform/phone/telephony.h"

namespace zorvex::platform {

// The fixed part of a device's capabilities, which is what the first request offers; the line
// name follows it, so a name is only filled in when the caller asks again with neededSize.
constexpr uint32_t kLineDevCapsFixedSize = kLineDevCapsFirstSize;

class TelephonyClient : public Telephony {
 public:
  explicit TelephonyClient(const Device& device);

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
  const std::vector<std::u16string>* Devices(LineApp app);  // requires mu_

  std::filesystem::path socket_;
  std::mutex mu_;
  std::map<LineApp, std::vector<std::u16string>> apps_;
  std::map<LineHandle, std::pair<LineApp, uint32_t>> lines_;  // line -> (app, device id)
  uint32_t nextHandle_ = 1;
};

}  // namespace zorvex::platform
