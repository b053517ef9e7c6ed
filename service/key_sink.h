// Where the menu command types its digits: the window in the foreground of the process the
// command runs in (the phone application), as the platform offers it.
#pragma once

#include "platform/shell/key_sink.h"

namespace zorvex {

using platform::KeySink;
using platform::kWmChar;
using platform::NoKeySink;
using platform::WindowHandle;

}  // namespace zorvex
