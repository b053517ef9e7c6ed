// The programs that make up a running device, by the phone it has: the radio's device runs the
// phone and the services host; an oFono device on its private stack runs the AT modem, the
// stack (its bus and ofonod) and the phone bridged to it before the services host; an oFono
// device on another bus runs the phone and the services host.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/device.h"
#include "platform/phone/device_phone.h"

namespace zorvex::device_tool {

struct DeviceProgram {
  std::string name;     // as shown: "phone"
  std::string binary;   // next to zorvex-device in bin/
  std::string pidFile;  // in run/, locked by the running program
  std::string logFile;  // in run/, its stdout and stderr
};

// In the order they start (and stop in reverse).
std::vector<DeviceProgram> DevicePrograms(const platform::DevicePhone& phone);

// The command line a program starts with on this device. radioArgs are the call options of
// 'start' (--connect-ms, --failure-percent, --network): the radio's, or the AT modem's. nullopt
// with a message in *error when something it needs is missing (the modem's port, the bus).
std::optional<std::vector<std::string>> ProgramArguments(const platform::Device& device,
                                                         const platform::DevicePhone& phone,
                                                         const DeviceProgram& program,
                                                         const std::vector<std::string>& radioArgs,
                                                         std::string* error);

// Whether a program that holds its pid file answers as it should once started: the phone on
// its socket (the services host needs it), the modem on its control socket; the oFono stack
// writes its pid only once everything is up.
bool ProgramAnswers(const platform::Device& device, const DeviceProgram& program);

// The "ofono bus: ..." value of status: the address other D-Bus clients reach oFono at.
std::string OfonoBusShown(const platform::Device& device, const platform::DevicePhone& phone);

}  // namespace zorvex::device_tool
