// Update.exe: fetches a newer reference data set from the update server and installs it.
// Started by the settings applet's Update page; exit 0 installed, 1 nothing newer, 2 failed
// (the log file says why).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/device_env.h"
#include "platform/http/http.h"
#include "update/command_line.h"
#include "update/updater.h"

namespace {

constexpr const char* kUsage =
    "usage: Update BASE \"INSTALLDIR\\\" INDEX \"INSTALLDIR\\\" \"TEMPDIR\" \"LOGFILE\"\n"
    "\n"
    "Fetches the signed index INDEX from BASE (an http:// or https:// address ending in\n"
    "/zorvex), and when it offers a newer data set, downloads and verifies every file into\n"
    "TEMPDIR and installs the set into INSTALLDIR all or nothing. Paths are device paths. The\n"
    "arguments may also come as one command line, as the device starts programs.\n"
    "\n"
    "Exit status: 0 new data installed, 1 no newer data, 2 failed (LOGFILE says why).\n";

int Refuse(const std::string& why) {
  std::fprintf(stderr, "Update: %s\n", why.c_str());
  return zorvex::update::kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zorvex;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  // The device starts a program with its whole command line as one argument.
  std::vector<std::u16string> args;
  if (argc == 2) {
    args = update::SplitCommandLine(platform::Utf8ToUtf16(argv[1]));
  } else {
    for (int i = 1; i < argc; ++i) args.push_back(platform::Utf8ToUtf16(argv[i]));
  }
  std::string why;
  auto parsed = update::ParseUpdateArgs(args, &why);
  if (!parsed) return Refuse(why + " (see --help)");
  auto device = platform::DeviceEnv::Open(&why);
  if (!device) return Refuse(why);
  const platform::Env& env = device->env();
  platform::CurlHttp http;
  platform::SystemClock clock;
  return update::RunUpdate({*env.files, *env.registry, env.clock ? *env.clock : clock, http},
                           *parsed);
}
