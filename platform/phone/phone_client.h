// The phone of a running device, reached over the phone program's socket in run/.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/base/device.h"
#include "platform/phone/phone.h"

namespace zorvex::platform {

class PhoneClient : public Phone {
 public:
  explicit PhoneClient(const Device& device);

  int32_t MakeCall(std::u16string_view dialString) override;
  int32_t KeyEvent(uint8_t virtualKey, uint32_t flags) override;
  int32_t HangUp() override;
  int32_t Continue() override;
  int32_t SendTones(std::u16string_view tones) override;
  int32_t SetNetworkOperator(std::u16string_view mccMnc) override;
  std::optional<PhoneStatus> Status() override;

  // Sets how long a call takes to connect and how often (0-100 %) a call never connects.
  int32_t Configure(uint32_t connectDelayMs, uint32_t failurePercent);

  // The phone's text for the last failed request, for tools to show.
  std::string LastError() const override { return lastError_; }

 private:
  int32_t Request(const std::vector<std::string>& request, std::vector<std::string>* fields);
  std::filesystem::path socket_;
  std::string lastError_;
};

}  // namespace zorvex::platform
