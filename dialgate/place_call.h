// Placing a call from the call-time dialog, with the dialog's half of the "MyMade" handshake:
// the service must let this call through, and clean the call log once it has ended.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/env.h"

namespace zorvex {

enum class PlaceResult {
  Placed,           // dialed; whether the call came up shows in "MyMade" (2 or 0)
  LineBusy,         // the phone stayed busy: nothing dialed, nothing written
  HandshakeFailed,  // the handshake could not be written: nothing dialed
  Refused,          // the phone refused the call (no modem daemon, no network, a refused
                    // dial ...): nothing dialed, "MyMade" back at 0
};

// Waits (at most about 5.4 s, in 200 ms steps) for the phone to be free, records the dial
// string ("PlacedNumber", protected) and writes "MyMade" = 3, flushing; dials `number` exactly
// as given, hides the dialog (hideDialog), then watches for the call for about 3.4 s and writes
// "MyMade" = 2 when it showed up and is still on, 0 otherwise, flushing again.
//
// A call whose handshake cannot be written is not placed (the service would take it over and
// hand the dial string to a second Dialgate): HandshakeFailed, and the caller tells the user.
// When the phone stays busy nothing is dialed and "MyMade" is not touched. A call the phone
// refuses is not watched for: "MyMade" goes back to 0 at once and the result is Refused, with
// the phone's words for why in *why (when given). Every wait goes through env.clock.
//
// REQUIRES: env.registry, env.clock, env.phone and env.secrets. hideDialog may be empty.
PlaceResult PlaceCall(const platform::Env& env, std::u16string_view number,
                      const std::function<void()>& hideDialog, std::string* why = nullptr);

}  // namespace zorvex
