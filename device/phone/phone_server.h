// The phone program's answers: one request line in, one answer line out, over its backend
// (the simulated radio or the oFono bridge).
// Kept apart from the socket loop so that the answers can be tested without a socket.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "device/phone/phone_backend.h"

namespace zorvex::phone {

// The answer line (without "\n") to a request, and what the radio still has to do once it is
// sent: a key event is answered before it acts, as a real key press does not wait until the
// call has ended and the call log is written.
struct Reply {
  Reply(std::string answer, std::function<void()> work = {})  // NOLINT: an answer is a reply
      : line(std::move(answer)), then(std::move(work)) {}
  std::string line;
  std::function<void()> then;  // empty when the answer already holds the outcome
};
Reply Prepare(PhoneBackend& phone, const std::vector<std::string>& request, platform::FileTime now);

// The answer line to a request split into fields, at time `now`, with the request carried
// out (the answer of Prepare, then its remaining work).
std::string Answer(PhoneBackend& phone, const std::vector<std::string>& request,
                   platform::FileTime now);

}  // namespace zorvex::phone
