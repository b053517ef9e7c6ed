#include "device/zorvex-device/device_programs.h"

#include <cstdlib>

#include "device/phone/modem_wire.h"
#include "device/phone/ofono_stack.h"
#include "platform/phone/phone_client.h"
#include "platform/phone/phone_protocol.h"

namespace zorvex::device_tool {

namespace {

const DeviceProgram kModem{"modem", "zorvex-modem", "modem.pid", "modem.log"};
const DeviceProgram kOfono{"ofono", "zorvex-ofono", "ofono.pid", "ofono.log"};
const DeviceProgram kPhone{"phone", "zorvex-phone", "phone.pid", "phone.log"};
const DeviceProgram kServices{"services", "zorvex-services", "services.pid", "services.log"};

// The AT modem's TCP port, asked of the running modem.
std::optional<std::string> ModemPort(const platform::Device& device, std::string* error) {
  auto answer =
      platform::phone_wire::Ask(phone::modem_wire::SocketPath(device), {std::string("port")});
  if (answer.code != platform::kPhoneOk || answer.fields.size() != 1) {
    *error = "the AT modem does not tell its port (" + answer.error + ")";
    return std::nullopt;
  }
  return answer.fields[0];
}

}  // namespace

std::vector<DeviceProgram> DevicePrograms(const platform::DevicePhone& phone) {
  if (phone.PrivateStack()) return {kModem, kOfono, kPhone, kServices};
  return {kPhone, kServices};
}

std::optional<std::vector<std::string>> ProgramArguments(const platform::Device& device,
                                                         const platform::DevicePhone& phone,
                                                         const DeviceProgram& program,
                                                         const std::vector<std::string>& radioArgs,
                                                         std::string* error) {
  bool ofono = phone.kind == platform::PhoneKind::Ofono;
  if (program.name == kModem.name) return radioArgs;
  if (program.name == kOfono.name) {
    auto port = ModemPort(device, error);
    if (!port) return std::nullopt;
    return std::vector<std::string>{"--modem-port", *port};
  }
  if (program.name == kPhone.name) {
    if (!ofono) return radioArgs;
    std::string bus = phone.ofonoBus;
    if (phone.PrivateStack()) {
      auto address = phone::ofono_stack::ReadAddress(device);
      if (!address) {
        *error = "the oFono stack recorded no bus address in " +
                 phone::ofono_stack::AddressPath(device).string();
        return std::nullopt;
      }
      bus = *address;
    }
    return std::vector<std::string>{"--ofono-bus", bus};
  }
  return std::vector<std::string>{};
}

bool ProgramAnswers(const platform::Device& device, const DeviceProgram& program) {
  if (program.name == kModem.name) {
    return platform::phone_wire::Ask(phone::modem_wire::SocketPath(device), {"port"}).code ==
           platform::kPhoneOk;
  }
  if (program.name == kOfono.name) return true;
  // The phone answers; the services host needs it to.
  return platform::PhoneClient(device).Status().has_value();
}

std::string OfonoBusShown(const platform::Device& device, const platform::DevicePhone& phone) {
  if (phone.PrivateStack()) {
    auto address = phone::ofono_stack::ReadAddress(device);
    return address ? *address : "private (not running)";
  }
  if (phone.ofonoBus == "system") {
    const char* env = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::string address =
        env && *env ? std::string(env) : std::string("unix:path=/run/dbus/system_bus_socket");
    return address + " (system)";
  }
  return phone.ofonoBus;
}

}  // namespace zorvex::device_tool
