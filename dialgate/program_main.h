// The entry point both Dialgate programs share: the command line is the number to call, the
// environment is the device named by ZORVEX_DEVICE.
#pragma once

#include "dialgate/call_controls.h"

namespace zorvex::dialgate {

// Exit codes: 0 when the dialog ran (whatever the user chose), 1 when the device or the window
// system cannot be opened, 2 on a usage error.
int DialgateMain(int argc, char** argv, Build build, const char* programName);

}  // namespace zorvex::dialgate
