// Dialgate, the call-time dialog program: started by the interception service with the dialed
// number as its whole command line, it closes an earlier instance's dialog and runs its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dialgate/call_controls.h"
#include "platform/base/env.h"
#include "ui/window_manager.h"

namespace zorvex::dialgate {

// The number as the dialog keeps it: the command line without "(", ")" and "-". Spaces and
// every other character stay.
std::u16string CleanNumber(std::u16string_view commandLine);

// Asks an earlier instance's dialog (class "Dialog", titled "Orvane Zorvex", in this process
// or another of the device) to close, as through Cancel. False when there is none.
bool CloseEarlierInstance(platform::ui::WindowManager& wm);

// Start-up and the modal dialog; returns the dialog's result (2 on every path that ends it).
// env needs registry, clock, files, secrets and phone; telephony may be null.
intptr_t RunDialgate(const platform::Env& env, platform::ui::WindowManager& wm, Build build,
                     std::u16string_view commandLine);

}  // namespace zorvex::dialgate
