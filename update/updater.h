// One run of the update tool: fetch the signed index, compare versions, download and verify
// every file, then install the set all or nothing (install.h). Every step goes to the log.
#pragma once

#include "platform/base/clock.h"
#include "platform/files/files.h"
#include "platform/http/http.h"
#include "platform/registry/registry.h"
#include "update/command_line.h"

namespace zorvex::update {

// The tool's exit codes, as the Update page reads them.
enum ExitCode : int {
  kInstalled = 0,     // new data was installed
  kNothingNewer = 1,  // the server has no newer data
  kFailed = 2,        // the update failed; the log says why
};

struct UpdateServices {
  platform::FileSystem& files;
  platform::Registry& registry;
  platform::Clock& clock;
  platform::Http& http;
};

// Runs the update described by args and returns its exit code. The installed tables change
// only when it returns kInstalled; an interrupted earlier run is undone first. The whole run
// ends within the "Deadline" setting, measured on services.clock.
int RunUpdate(const UpdateServices& services, const UpdateArgs& args);

}  // namespace zorvex::update
