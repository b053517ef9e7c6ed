// Removing the call-log entry of a call: after a calling-card call the phone's log holds the
// ended ordinary call and the calling-card call with the PIN in its dial string; both go.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "platform/base/env.h"

namespace zorvex {

// Deletes the newest entry of the call log whose number matches `number` (see
// CallLogNumberMatches) and whose flags have bits 0x1 and 0x4, ignoring entries stamped later
// than the moment the search starts. Of entries with the same time the one read first goes.
// At most one entry is deleted; nothing is reported (a missing volume or database, an empty
// log, no match: nothing happens). Always returns 0, like the thread procedure it also serves
// as.
//
// callLogLock is the service's call-log lock: held for the whole run, released on every path,
// so that the synchronous removal and the worker's removal never overlap.
//
// *removed (when given) tells whether an entry was deleted, for the service's log.
//
// REQUIRES: env.callLog and env.clock.
uint32_t RemoveCallLogEntry(const platform::Env& env, std::mutex& callLogLock,
                            std::u16string_view number, bool* removed = nullptr);

// True when the entry's number, without " ", "(", ")" and "-", begins with the given number
// without them. An empty given number matches nothing.
bool CallLogNumberMatches(std::u16string_view given, std::u16string_view entry);

}  // namespace zorvex
