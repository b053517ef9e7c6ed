/*
 * Helpers for the device's private oFono stack. BusConfiguration and PhonesimConfiguration produce
 * the text of two configuration files. BringModemUp drives a freshly started oFono over a blocking
 * sd-bus client connection, with one deadline shared by all its stages. It waits for the name
 * org.ofono to gain an owner, for the modem list, for Powered and then Online to be accepted, and
 * finally for a settled registration status. Each stage retries every 20 ms, so a daemon that is
 * still starting is polled again rather than failed.
 */
#include "device/phone/ofono_stack.h"

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace zorvex::phone::ofono_stack {

namespace {

using Clock = std::chrono::steady_clock;

// One method call may take up to 5 s, so a stage can overrun the shared deadline by that much,
// because Until checks the deadline only between attempts.
constexpr uint64_t kCallTimeoutUs = 5'000'000;
constexpr auto kLookAgain = std::chrono::milliseconds(20);

// Escapes the characters that would break the XML of the bus configuration; the path is only
// placed in element content, not inside a quoted attribute.
std::string XmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// sd_bus_flush_close_unref accepts null, so a failed sd_bus_new leaves nothing to release.
struct Bus {
  sd_bus* bus = nullptr;
  ~Bus() { sd_bus_flush_close_unref(bus); }
};

// Holds one call's reply and error so that every return path frees both.
struct Reply {
  sd_bus_message* m = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~Reply() {
    sd_bus_message_unref(m);
    sd_bus_error_free(&error);
  }
  // Prefers the D-Bus error text; without one, it uses the errno text for r, which sd-bus returns
  // as a negative errno.
  std::string Why(int r) const { return error.message ? error.message : std::strerror(-r); }
};

bool NameOwned(sd_bus* bus) {
  Reply reply;
  int owned = 0;
  int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "NameHasOwner", &reply.error, &reply.m, "s",
                             "org.ofono");
  // Any failure counts as "not owned yet", so Until keeps asking.
  return r >= 0 && sd_bus_message_read_basic(reply.m, 'b', &owned) >= 0 && owned;
}

// The path of oFono's first modem; empty when it has none, nullopt when it does not answer.
std::optional<std::string> FirstModem(sd_bus* bus) {
  Reply reply;
  if (sd_bus_call_method(bus, "org.ofono", "/", "org.ofono.Manager", "GetModems", &reply.error,
                         &reply.m, nullptr) < 0 ||
      sd_bus_message_enter_container(reply.m, 'a', "(oa{sv})") < 0) {
    return std::nullopt;
  }
  // Entering the first struct returns 0 when the array is empty: oFono answered but has no modem,
  // which ends the wait with an empty path instead of retrying.
  if (sd_bus_message_enter_container(reply.m, 'r', "oa{sv}") <= 0) return std::string();
  const char* path = nullptr;
  if (sd_bus_message_read_basic(reply.m, 'o', &path) < 0 || !path) return std::nullopt;
  return std::string(path);
}

// Sets one boolean org.ofono.Modem property to true; the caller's Reply receives the error text.
int SetFlag(sd_bus* bus, const std::string& modem, const char* name, Reply* reply) {
  return sd_bus_call_method(bus, "org.ofono", modem.c_str(), "org.ofono.Modem", "SetProperty",
                            &reply->error, &reply->m, "sv", name, "b", 1);
}

// The modem's registration status ("registered", "unregistered", "searching" ...); empty
// while oFono has none to tell.
std::string Registration(sd_bus* bus, const std::string& modem) {
  Reply reply;
  if (sd_bus_call_method(bus, "org.ofono", modem.c_str(), "org.ofono.NetworkRegistration",
                         "GetProperties", &reply.error, &reply.m, nullptr) < 0 ||
      sd_bus_message_enter_container(reply.m, 'a', "{sv}") < 0) {
    return {};
  }
  // Walks the dictionary entries until "Status". A malformed entry gives up with empty, which
  // BringModemUp treats as not answered yet.
  while (sd_bus_message_enter_container(reply.m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read_basic(reply.m, 's', &key) < 0 || !key) return {};
    if (std::strcmp(key, "Status") == 0) {
      const char* status = nullptr;
      if (sd_bus_message_read(reply.m, "v", "s", &status) < 0 || !status) return {};
      return status;
    }
    // The variant must be skipped and the entry left before the next enter can reach the following
    // entry.
    if (sd_bus_message_skip(reply.m, "v") < 0 || sd_bus_message_exit_container(reply.m) < 0) {
      return {};
    }
  }
  return {};
}

// Repeats attempt every 20 ms until it succeeds or the deadline passes.
template <typename Attempt>
bool Until(Clock::time_point deadline, Attempt attempt) {
  // The attempt comes first, so an immediate success costs no sleep, and even a deadline that has
  // already passed still gets one attempt.
  while (!attempt()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kLookAgain);
  }
  return true;
}

}  // namespace

std::string BusConfiguration(const std::filesystem::path& socketPath) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>system</type>\n"
         "  <listen>unix:path=" +
         XmlText(socketPath.string()) +
         "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow user=\"*\"/>\n"
         "    <allow own=\"*\"/>\n"
         "    <allow send_destination=\"*\"/>\n"
         "    <allow receive_sender=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

std::string PhonesimConfiguration(std::optional<uint32_t> port) {
  std::string text = "# The device's AT modem, for oFono's phonesim driver.\n";
  if (port) text += "[phonesim]\nAddress=127.0.0.1\nPort=" + std::to_string(*port) + "\n";
  return text;
}

bool BringModemUp(const std::string& address, int seconds,
                  const std::function<void(const std::string&)>& say, std::string* error) {
  // Time spent waiting for the name shortens the time left for the modem list, the flags and the
  // registration.
  auto deadline = Clock::now() + std::chrono::seconds(seconds);
  Bus bus;
  int r = sd_bus_new(&bus.bus);
  if (r >= 0) r = sd_bus_set_address(bus.bus, address.c_str());
  if (r >= 0) r = sd_bus_set_bus_client(bus.bus, 1);
  if (r >= 0) r = sd_bus_set_method_call_timeout(bus.bus, kCallTimeoutUs);
  if (r >= 0) r = sd_bus_start(bus.bus);
  if (r < 0) {
    *error = "cannot connect to the bus " + address + ": " + std::strerror(-r);
    return false;
  }
  if (!Until(deadline, [&] { return NameOwned(bus.bus); })) {
    *error = "oFono did not appear on the bus within " + std::to_string(seconds) + " s";
    return false;
  }
  std::optional<std::string> modem;
  if (!Until(deadline, [&] { return (modem = FirstModem(bus.bus)).has_value(); })) {
    *error = "oFono did not list its modems";
    return false;
  }
  if (modem->empty()) {
    say("oFono has no modem");
    return true;
  }
  // Power first; "Online" is refused until the modem has read its SIM.
  std::string why;
  for (const char* flag : {"Powered", "Online"}) {
    bool done = Until(deadline, [&] {
      Reply reply;
      int rc = SetFlag(bus.bus, *modem, flag, &reply);
      // Keeps the latest failure text for the error message.
      if (rc < 0) why = reply.Why(rc);
      return rc >= 0;
    });
    if (!done) {
      *error = "the modem " + *modem + " did not take " + flag + " (" + why + ")";
      return false;
    }
  }
  // Until the network has answered one way or the other.
  std::string status;
  // The result is ignored, so a status still empty, "searching" or "unknown" at the deadline is
  // only reported. Any other status, such as "denied", ends the wait early.
  Until(deadline, [&] {
    status = Registration(bus.bus, *modem);
    return !status.empty() && status != "searching" && status != "unknown";
  });
  say("the modem " + *modem +
      " is online; network registration: " + (status.empty() ? std::string("none") : status));
  return true;
}

}  // namespace zorvex::phone::ofono_stack
