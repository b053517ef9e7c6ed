// The phone program's answers: one request line in, one answer line out, over the radio.
// Kept apart from the socket loop so that the answers can be tested without a socket.
#pragma once

#include <string>
#include <vector>

#include "device/phone/radio.h"

namespace zorvex::phone {

// The answer line (without "\n") to a request split into fields, at time `now`.
std::string Answer(Radio& radio, const std::vector<std::string>& request, platform::FileTime now);

}  // namespace zorvex::phone
