// zorvex-device log: what the device's programs wrote to their logs in run/, above all the
// services host's, where Zorvex's interception service notes each decision it takes on a call.
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "device/zorvex-device/verbs.h"
#include "platform/base/device.h"

namespace zorvex::device_tool {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHelp =
    "usage: zorvex-device log [NAME] [--lines N]\n\n"
    "Prints a log of the device's programs (run/NAME.log), oldest line first. NAME:\n"
    "  services       (the default) the services host and Zorvex's interception service: one\n"
    "                 line per call set-up (taken over, let through and why, not taken over\n"
    "                 and why) and per clean-up of the call log\n"
    "  phone          the radio: calls placed, connected, ended\n"
    "  control-panel  the control panel the settings run in\n"
    "No log holds a dial string, an account number or a PIN: a number is named by its length.\n\n"
    "  --lines N      only the last N lines\n";

// The logs there are: run/*.log, by name.
std::vector<std::string> LogNames(const fs::path& runDir) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overloads mean a missing or unreadable run directory gives an empty list
  // instead of throwing.
  for (fs::directory_iterator it(runDir, ec), end; !ec && it != end; it.increment(ec)) {
    // Only regular files count, so a directory named x.log is left out; the stem drops ".log", so
    // "services.log" lists as "services".
    if (it->path().extension() == ".log" && it->is_regular_file(ec)) {
      names.push_back(it->path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  // An empty list reads "none yet", so the error message still makes a sentence.
  return out.empty() ? "none yet" : out;
}

int RunLog(const cli::Args& args) {
  if (cli::WantsHelp(args)) {
    std::cout << kHelp;
    return cli::kExitOk;
  }
  cli::Options opts(args);
  std::string linesText;
  std::optional<uint32_t> lines;
  if (opts.Take("--lines", &linesText)) {
    lines = cli::ParseUnsigned(linesText, 1000000);
    if (!lines) {
      return cli::Fail(kTool, "log: --lines wants a number, not '" + linesText + "'",
                       cli::kExitUsage);
    }
  }
  if (auto bad = opts.UnknownOption(); !bad.empty()) {
    return cli::Fail(kTool, "log: " + bad, cli::kExitUsage);
  }
  if (opts.rest().size() > 1) {
    return cli::Fail(kTool, "log: unexpected '" + opts.rest()[1] + "'", cli::kExitUsage);
  }
  const std::string name = opts.rest().empty() ? "services" : opts.rest()[0];
  std::string error;
  auto device = platform::OpenDeviceFromEnvironment(&error);
  if (!device) return cli::Fail(kTool, error);
  auto names = LogNames(device->RunDir());
  // Only a name found in the listing is opened, so NAME cannot reach a file outside run/.
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    return cli::Fail(kTool, "log: no " + name + " log on the device (logs there: " + Joined(names) +
                                "; the programs write theirs once started)");
  }
  std::ifstream in(device->RunDir() / (name + ".log"));
  std::deque<std::string> kept;
  for (std::string line; std::getline(in, line);) {
    if (lines) {
      kept.push_back(std::move(line));
      if (kept.size() > *lines) kept.pop_front();
    } else {
      std::cout << line << '\n';
    }
  }
  // Without --lines, kept stays empty and this prints nothing.
  for (const auto& line : kept) std::cout << line << '\n';
  return cli::kExitOk;
}

cli::VerbRegistrar registrar(Verbs(), {"log",
                                       "show a program's log: the services' decisions on each "
                                       "call by default",
                                       RunLog});

}  // namespace
}  // namespace zorvex::device_tool
