// Which phone a device has, chosen when it is made ('zorvex-device create --phone'): the
// simulated radio, or the oFono modem daemon over D-Bus, either on a private stack the device
// runs itself (its own bus, ofonod and AT modem) or on another bus (the system's running oFono
// on a real phone). Kept in the device root's file "phone"; a device without it has the radio.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/device.h"

namespace zorvex::platform {

enum class PhoneKind { Radio, Ofono };

struct DevicePhone {
  PhoneKind kind = PhoneKind::Radio;
  // oFono only: "private" (the device's own stack), "system", or a D-Bus address.
  std::string ofonoBus;

  bool PrivateStack() const { return kind == PhoneKind::Ofono && ofonoBus == kPrivateBus; }
  static constexpr std::string_view kPrivateBus = "private";
};

std::string_view PhoneKindName(PhoneKind kind);  // "radio", "ofono"
std::optional<PhoneKind> ParsePhoneKind(std::string_view name);
// "private", "system" or a D-Bus address ("unix:path=...", "tcp:..." : a transport, a colon).
bool IsOfonoBus(std::string_view bus);

inline std::filesystem::path DevicePhoneFile(const Device& device) {
  return device.Root() / "phone";
}
// The device's phone; nullopt with a message in *error when the file is there but unreadable
// or names no phone.
std::optional<DevicePhone> ReadDevicePhone(const Device& device, std::string* error);
// Replaces the file atomically (owner-only).
bool WriteDevicePhone(const Device& device, const DevicePhone& phone, std::string* error);

}  // namespace zorvex::platform
