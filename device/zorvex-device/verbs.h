// The verb table of zorvex-device; each verb registers itself from its own file.
#pragma once

#include "tools/cli.h"

namespace zorvex::device_tool {

std::vector<cli::Verb>& Verbs();
inline constexpr std::string_view kTool = "zorvex-device";

}  // namespace zorvex::device_tool
