#include "tests/support/ofono_client.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace zorvex::test {

namespace {

struct Call {
  sd_bus* bus = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~Call() {
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
  }
  std::string Failed(int r) const {
    return std::string("error: ") + (error.name ? error.name : "") + ": " +
           (error.message ? error.message : std::strerror(-r));
  }
};

int Connect(const std::string& address, Call* call) {
  int r = sd_bus_new(&call->bus);
  if (r >= 0) r = sd_bus_set_address(call->bus, address.c_str());
  if (r >= 0) r = sd_bus_set_bus_client(call->bus, 1);
  if (r >= 0) r = sd_bus_start(call->bus);
  return r;
}

// The path of oFono's first modem; empty when there is none or oFono does not answer.
std::string FirstModem(sd_bus* bus) {
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::string path;
  const char* p = nullptr;
  if (sd_bus_call_method(bus, "org.ofono", "/", "org.ofono.Manager", "GetModems", &error, &reply,
                         nullptr) >= 0 &&
      sd_bus_message_enter_container(reply, 'a', "(oa{sv})") > 0 &&
      sd_bus_message_enter_container(reply, 'r', "oa{sv}") > 0 &&
      sd_bus_message_read_basic(reply, 'o', &p) >= 0 && p) {
    path = p;
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return path;
}

}  // namespace

std::string OfonoDial(const std::string& address, const std::string& number) {
  Call call;
  int r = Connect(address, &call);
  if (r < 0) return call.Failed(r);
  std::string modem = FirstModem(call.bus);
  r = sd_bus_call_method(call.bus, "org.ofono", modem.c_str(), "org.ofono.VoiceCallManager", "Dial",
                         &call.error, &call.reply, "ss", number.c_str(), "");
  if (r < 0) return call.Failed(r);
  const char* path = nullptr;
  if (sd_bus_message_read_basic(call.reply, 'o', &path) < 0 || !path) return "error: no path";
  return path;
}

std::string SetModemFlag(const std::string& address, const std::string& name, bool value) {
  Call call;
  int r = Connect(address, &call);
  if (r < 0) return call.Failed(r);
  std::string modem = FirstModem(call.bus);
  r = sd_bus_call_method(call.bus, "org.ofono", modem.c_str(), "org.ofono.Modem", "SetProperty",
                         &call.error, &call.reply, "sv", name.c_str(), "b", value ? 1 : 0);
  return r < 0 ? call.Failed(r) : "";
}

}  // namespace zorvex::test
