#include "device/zorvex-device/phone_choice.h"

namespace zorvex::device_tool {

std::optional<platform::DevicePhone> TakePhoneOptions(cli::Options& opts, std::string* error) {
  std::string kindText = "radio", bus;
  opts.Take("--phone", &kindText);
  bool haveBus = opts.Take("--ofono-bus", &bus);
  auto kind = platform::ParsePhoneKind(kindText);
  if (!kind) {
    *error = "--phone wants radio or ofono, not '" + kindText + "'";
    return std::nullopt;
  }
  if (*kind == platform::PhoneKind::Radio) {
    if (haveBus) {
      *error = "--ofono-bus goes with --phone ofono";
      return std::nullopt;
    }
    return platform::DevicePhone{};
  }
  if (!haveBus) bus = platform::DevicePhone::kPrivateBus;
  if (!platform::IsOfonoBus(bus)) {
    *error = "--ofono-bus wants private, system or a D-Bus address, not '" + bus + "'";
    return std::nullopt;
  }
  return platform::DevicePhone{*kind, bus};
}

}  // namespace zorvex::device_tool
