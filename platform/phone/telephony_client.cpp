#include "platform/phone/telephony_client.h"

#include <algorithm>

#include "platform/base/text.h"
#include "platform/phone/phone_protocol.h"

namespace zorvex::platform {

namespace wire = phone_wire;

TelephonyClient::TelephonyClient(const Device& device) : socket_(wire::SocketPath(device)) {}

const std::vector<std::u16string>* TelephonyClient::Devices(LineApp app) {
  auto it = apps_.find(app);
  return it == apps_.end() ? nullptr : &it->second;
}

int32_t TelephonyClient::Initialize(std::u16string_view, LineApp* app, uint32_t* deviceCount,
                                    uint32_t* apiVersion) {
  if (!app || !deviceCount || !apiVersion || *apiVersion < kLineApiVersion1_4) return kLineFailed;
  auto answer = wire::Ask(socket_, {std::string(wire::kLines)});
  if (answer.code != kPhoneOk) return kLineFailed;
  std::vector<std::u16string> names;
  for (const auto& f : answer.fields) names.push_back(Utf8ToUtf16(f));
  std::lock_guard lock(mu_);
  *app = nextHandle_++;
  *deviceCount = static_cast<uint32_t>(names.size());
  *apiVersion = std::min(*apiVersion, kLineApiVersion2_0);
  apps_[*app] = std::move(names);
  return kLineOk;
}

int32_t TelephonyClient::NegotiateApiVersion(LineApp app, uint32_t deviceId, uint32_t low,
                                             uint32_t high, uint32_t* version) {
  std::lock_guard lock(mu_);
  auto* devices = Devices(app);
  if (!devices || deviceId >= devices->size() || !version || low > high ||
      low > kLineApiVersion2_0 || high < kLineApiVersion1_4) {
    return kLineFailed;
  }
  *version = std::min(high, kLineApiVersion2_0);
  return kLineOk;
}

int32_t TelephonyClient::GetDevCaps(LineApp app, uint32_t deviceId, uint32_t apiVersion,
                                    uint32_t bufferSize, LineDevCaps* caps) {
  std::lock_guard lock(mu_);
  auto* devices = Devices(app);
  if (!devices || deviceId >= devices->size() || !caps || apiVersion < kLineApiVersion1_4 ||
      bufferSize < kLineDevCapsFixedSize) {
    return kLineFailed;
  }
  const auto& name = (*devices)[deviceId];
  caps->neededSize = kLineDevCapsFixedSize + static_cast<uint32_t>((name.size() + 1) * 2);
  caps->lineName = bufferSize >= caps->neededSize ? name : std::u16string();
  return kLineOk;
}

int32_t TelephonyClient::Open(LineApp app, uint32_t deviceId, LineHandle* line, uint32_t, uint32_t,
                              uint32_t, uint32_t) {
  std::lock_guard lock(mu_);
  auto* devices = Devices(app);
  if (!devices || deviceId >= devices->size() || !line) return kLineFailed;
  *line = nextHandle_++;
  lines_[*line] = {app, deviceId};
  return kLineOk;
}

int32_t TelephonyClient::NegotiateExtVersion(LineApp app, uint32_t deviceId, uint32_t, uint32_t low,
                                             uint32_t high, uint32_t* extVersion) {
  std::lock_guard lock(mu_);
  auto* devices = Devices(app);
  if (!devices || deviceId >= devices->size() || !extVersion || low > high ||
      low > kLineExtVersion2_0 || high < kLineExtVersion1_0) {
    return kLineFailed;
  }
  *extVersion = std::min(high, kLineExtVersion2_0);
  return kLineOk;
}

int32_t TelephonyClient::GetCurrentOperator(LineHandle line, LineOperator* op) {
  uint32_t deviceId;
  {
    std::lock_guard lock(mu_);
    auto it = lines_.find(line);
    if (it == lines_.end() || !op) return kLineFailed;
    deviceId = it->second.second;
  }
  auto answer = wire::Ask(socket_, {std::string(wire::kOperator), std::to_string(deviceId)});
  if (answer.code != kPhoneOk || answer.fields.size() != 1) return kLineFailed;
  op->numericName = Utf8ToUtf16(answer.fields[0]);
  return kLineOk;
}

int32_t TelephonyClient::Close(LineHandle line) {
  std::lock_guard lock(mu_);
  return lines_.erase(line) == 1 ? kLineOk : kLineFailed;
}

int32_t TelephonyClient::Shutdown(LineApp app) {
  std::lock_guard lock(mu_);
  if (apps_.erase(app) == 0) return kLineFailed;
  std::erase_if(lines_, [&](const auto& entry) { return entry.second.first == app; });
  return kLineOk;
}

}  // namespace zorvex::platform
