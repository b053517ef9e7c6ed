// The pieces of a device's private oFono stack: where its files live in run/ofono/, the
// configuration of its D-Bus bus and of oFono's phonesim driver, and bringing the modem up once
// oFono runs. The program that starts the stack is ofono_stack_main.cpp.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/base/device.h"

namespace zorvex::phone::ofono_stack {

inline std::filesystem::path Dir(const platform::Device& device) {
  return device.RunDir() / "ofono";
}
inline std::filesystem::path PidPath(const platform::Device& device) {
  return device.RunDir() / "ofono.pid";
}
// The bus address of the running stack ("unix:path=..."), written once the bus answers.
inline std::filesystem::path AddressPath(const platform::Device& device) {
  return Dir(device) / "bus-address";
}
// The pid of the stack's ofonod (for whoever wants to see the device without oFono).
inline std::filesystem::path OfonodPidPath(const platform::Device& device) {
  return Dir(device) / "ofonod.pid";
}

// The address of the device's running private bus; nullopt when none is recorded.
inline std::optional<std::string> ReadAddress(const platform::Device& device) {
  std::ifstream in(AddressPath(device));
  std::string address;
  if (!std::getline(in, address) || address.empty()) return std::nullopt;
  return address;
}

// A bus of type "system" (oFono asks for the system bus) listening on socketPath only. Who may
// connect is the socket's business: it lives in a directory only the device's user can enter.
std::string BusConfiguration(const std::filesystem::path& socketPath);
// oFono's phonesim driver: one modem "phonesim" on 127.0.0.1:port; no port, no modem.
std::string PhonesimConfiguration(std::optional<uint32_t> port);

// Waits until oFono owns its name on the bus at address, then powers its modem, puts it
// online and waits until it registers with a network, each for at most `seconds`. A modem
// that stays unregistered is reported through `say` but is no error (its network may be
// switched off on purpose). False with a message in *error when oFono or the modem do not
// come up; true at once when oFono has no modem.
bool BringModemUp(const std::string& address, int seconds,
                  const std::function<void(const std::string&)>& say, std::string* error);

}  // namespace zorvex::phone::ofono_stack
