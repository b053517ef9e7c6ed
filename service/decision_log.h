// The service's account of what it did with each call, one line per decision in the program's
// log (run/services.log, shown by 'zorvex-device log'): taken over, let through and why, not
// taken over and why, cleaned up. It answers "why was my call not intercepted?". A number is
// named by its length alone: the card call's dial string carries the account number and PIN.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/env.h"

namespace zorvex {

// Writes "Zorvex: <what>" to env.log; nothing when the environment has no log.
void LogDecision(const platform::Env& env, std::string_view what);

// "a number of 12 characters": how a log line names a call.
std::string NumberForLog(std::u16string_view number);

}  // namespace zorvex
