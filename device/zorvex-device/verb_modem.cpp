// zorvex-device modem log | operator | config | refuse: the AT modem of an oFono device (its
// record of what it received, the network it reports, how its calls behave).
#include <iostream>

#include "device/phone/modem_wire.h"
#include "device/zorvex-device/verbs.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/phone/device_phone.h"
#include "platform/phone/phone_protocol.h"

namespace zorvex::device_tool {
namespace {

namespace wire = platform::phone_wire;
namespace control = phone::modem_wire;

// Printed whole for modem --help or -h; the four commands it lists are the ones Modem accepts, and
// the ranges it gives match the checks in the config branch.
constexpr const char* kModemHelp =
    "usage: zorvex-device modem COMMAND\n\n"
    "Drives the AT modem of a device made with --phone ofono (the simulated radio behind AT\n"
    "commands, which the device's ofonod uses).\n\n"
    "  log                what the modem received since it started, oldest first: one line\n"
    "                     'MS TEXT' per command line, and 'MS tone D' per tone (MS: its time\n"
    "                     in ms since the modem started). The record is kept in the modem's\n"
    "                     memory only; it holds the tones of card calls, the PIN among them.\n"
    "  operator [MCCMNC|none]  the operator the modem is registered with (none: not\n"
    "                     registered); without an argument, show it\n"
    "  config --connect-ms N --failure-percent P  how calls connect from now on\n"
    "  refuse on|off      on: every dial is answered NO CARRIER, as a network that bars calls\n";

// Usage errors exit with cli::kExitUsage; Failure uses cli::Fail's default exit code for errors
// met once the arguments were valid.
int Usage(const std::string& message) { return cli::Fail(kTool, message, cli::kExitUsage); }
int Failure(const std::string& message) { return cli::Fail(kTool, message); }

// The device's running modem, or a failure in words: a device without one, a stopped one.
std::optional<platform::Device> ModemDevice(std::string* error) {
  auto device = platform::OpenDeviceFromEnvironment(error);
  if (!device) return std::nullopt;
  auto phone = platform::ReadDevicePhone(*device, error);
  if (!phone) return std::nullopt;
  // Checked in order: an oFono phone first, then a private stack, so the error names the first
  // reason the device has no AT modem of its own.
  if (phone->kind != platform::PhoneKind::Ofono) {
    *error =
        "this device's phone is the simulated radio; it has no AT modem "
        "(a device made with --phone ofono has one)";
    return std::nullopt;
  }
  if (!phone->PrivateStack()) {
    *error = "this device uses the oFono on " + phone->ofonoBus + "; it has no AT modem of its own";
    return std::nullopt;
  }
  return device;
}

// Sends one request to the modem's control socket. An unavailable socket is reported with a hint
// to start the device rather than as a bare connection error.
wire::Answer AskModem(const platform::Device& device, const std::vector<std::string>& request) {
  auto answer = wire::Ask(control::SocketPath(device), request);
  if (answer.code == platform::kPhoneUnavailable) {
    answer.error = "the AT modem is not running (zorvex-device start)";
  }
  return answer;
}

// Reads the modem's record page by page. Each answer's fields[0] is the cursor for the next
// request and the rest are record lines. For example, from "0" an answer {"120", "a", "b"} prints
// a and b and asks again from "120"; an answer {"120"} then ends the loop.
int Log(const platform::Device& device) {
  std::string from = "0";
  while (true) {
    auto answer = AskModem(device, {std::string(control::kLog), from});
    // An answer with no fields lacks the cursor, so it counts as a failure even when the code is
    // ok.
    if (answer.code != platform::kPhoneOk || answer.fields.empty()) {
      return Failure("modem log: " + answer.error);
    }
    for (size_t i = 1; i < answer.fields.size(); ++i) std::cout << answer.fields[i] << "\n";
    // The loop also stops when the cursor did not advance, so a modem that keeps answering the
    // same cursor cannot loop forever.
    if (answer.fields.size() == 1 || answer.fields[0] == from) return cli::kExitOk;
    from = answer.fields[0];
  }
}

int Modem(const cli::Args& args) {
  if (args.empty()) return Usage("modem: which command? (see modem --help)");
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << kModemHelp;
    return cli::kExitOk;
  }
  const std::string& cmd = args[0];
  cli::Options opts(cli::Args(args.begin() + 1, args.end()));
  std::vector<std::string> request;
  // The config options are taken before UnknownOption runs, so they are not reported as unknown.
  // For the other commands they are reported.
  if (cmd == "config") {
    std::string ms, percent;
    if (!opts.Take("--connect-ms", &ms) || !opts.Take("--failure-percent", &percent)) {
      return Usage("modem config: wants --connect-ms N and --failure-percent P");
    }
    // Only the range is checked here. The request carries the strings as the user typed them, not
    // the parsed numbers.
    if (!cli::ParseUnsigned(ms, 600000) || !cli::ParseUnsigned(percent, 100)) {
      return Usage("modem config: --connect-ms 0-600000, --failure-percent 0-100");
    }
    request = {std::string(control::kConfig), ms, percent};
  }
  if (auto bad = opts.UnknownOption(); !bad.empty()) return Usage("modem " + cmd + ": " + bad);
  const auto& rest = opts.rest();
  // log and config take no positional arguments. Their requests, if any, were built above.
  if (cmd == "log" || cmd == "config") {
    if (!rest.empty()) return Usage("modem " + cmd + ": unexpected '" + rest[0] + "'");
  } else if (cmd == "operator") {
    if (rest.size() > 1) return Usage("modem operator: wants MCCMNC or none");
    if (rest.size() == 1) {
      // "none" becomes an empty code, which the request carries to mean not registered. Any other
      // value must be a 5 or 6 digit MCC+MNC.
      std::string code = rest[0] == "none" ? "" : rest[0];
      if (!code.empty() && !platform::IsOperatorCode(platform::Utf8ToUtf16(code))) {
        return Usage("modem operator: wants MCC+MNC (5 or 6 digits) or none, not '" + rest[0] +
                     "'");
      }
      request = {std::string(control::kOperator), code};
    } else {
      // A request with no argument is a query, and its answer is printed after it returns.
      request = {std::string(control::kOperator)};
    }
  } else if (cmd == "refuse") {
    if (rest.size() != 1 || (rest[0] != "on" && rest[0] != "off")) {
      return Usage("modem refuse: wants on or off");
    }
    request = {std::string(control::kRefuse), rest[0]};
  } else if (cmd != "log" && cmd != "config") {
    return Usage("modem: unknown command '" + cmd + "' (see modem --help)");
  }

  // The device is looked up only after every argument is valid, so a usage error never depends on
  // a running device.
  std::string error;
  auto device = ModemDevice(&error);
  if (!device) return Failure("modem " + cmd + ": " + error);
  // log runs its own paging loop and never sends request.
  if (cmd == "log") return Log(*device);
  auto answer = AskModem(*device, request);
  if (answer.code != platform::kPhoneOk) return Failure("modem " + cmd + ": " + answer.error);
  // Only the query form prints anything; an empty answer is shown as "none".
  if (cmd == "operator" && request.size() == 1) {
    std::string code = answer.fields.empty() ? "" : answer.fields[0];
    std::cout << (code.empty() ? "none" : code) << "\n";
  }
  return cli::kExitOk;
}

// Registered during static initialisation, so the verb exists as soon as the program is linked
// with this file.
cli::VerbRegistrar modem(Verbs(),
                         {"modem", "the AT modem of an oFono device: log, operator, config, refuse",
                          Modem});

}  // namespace
}  // namespace zorvex::device_tool
