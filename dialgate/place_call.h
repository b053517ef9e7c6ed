// Placing a call from the call-time dialog, with the dialog's half of the "MyMade" handshake:
// the service must let this call through, and clean the call log once it has ended.
#pragma once

#include <functional>
#include <string_view>

#include "platform/env.h"

namespace zorvex {

// Waits (at most about 5.4 s, in 200 ms steps) for the phone to be free, writes "MyMade" = 3
// and flushes, dials `number` exactly as given, hides the dialog (hideDialog), then watches for
// the call for about 3.4 s and writes "MyMade" = 2 when it showed up, 0 when it did not,
// flushing again. When the phone stays busy nothing is dialed and "MyMade" is not touched.
// Every wait goes through env.clock.
//
// REQUIRES: env.registry, env.clock and env.phone. hideDialog may be empty.
void PlaceCall(const platform::Env& env, std::u16string_view number,
               const std::function<void()>& hideDialog);

}  // namespace zorvex
