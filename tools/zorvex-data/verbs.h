// The verb table of zorvex-data; each verb registers itself from its own file.
#pragma once

#include "tools/cli.h"

namespace zorvex::data_tool {

std::vector<cli::Verb>& Verbs();
inline constexpr std::string_view kTool = "zorvex-data";

}  // namespace zorvex::data_tool
