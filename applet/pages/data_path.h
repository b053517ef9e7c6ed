// Where the applet's data files are: the installation directory the package recorded.
#pragma once

#include <vector>

#include "applet/framework/cstring.h"
#include "applet/framework/wide_format.h"

namespace zorvex::applet {

// The full path of a data file in the installation directory ("InstallDir"), garbage-collected;
// a null format gives the directory itself.
CString* ResolveDataPath(const char16_t* format, const std::vector<FormatArg>& args = {});

}  // namespace zorvex::applet
