// The phone a device is made with: 'zorvex-device create --phone radio|ofono [--ofono-bus B]'.
#pragma once

#include <optional>
#include <string>

#include "platform/phone/device_phone.h"
#include "tools/cli.h"

namespace zorvex::device_tool {

inline constexpr const char* kPhoneOptionsUsage = " [--phone radio|ofono] [--ofono-bus B]";
inline constexpr const char* kPhoneOptionsHelp =
    "  --phone P   radio (default): the simulated radio places the calls. ofono: the oFono\n"
    "              modem daemon does, over D-Bus; 'start' then runs a private D-Bus bus\n"
    "              with ofonod and an AT modem (the simulated radio behind AT commands)\n"
    "              in run/ofono/, and 'status' shows 'phone: ofono' and the bus address.\n"
    "              An oFono phone:  zorvex-device create --phone ofono\n"
    "  --ofono-bus B  with --phone ofono: private (default, the device's own stack),\n"
    "              system (the system's running oFono, as on a real phone), or a D-Bus\n"
    "              address such as unix:path=/run/x/bus.sock\n";

// Takes --phone and --ofono-bus out of opts; nullopt with a message in *error when they name
// no phone.
std::optional<platform::DevicePhone> TakePhoneOptions(cli::Options& opts, std::string* error);

}  // namespace zorvex::device_tool
