// "Use dialed number", the phone application's context-menu command: types the digits that
// Dialgate left in "UseNumber" (for a call placed without a dialing sequence) into the window
// in the foreground, then consumes the value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/env.h"
#include "service/key_sink.h"

namespace zorvex {

// The pause after each typed character, so the phone takes every tone.
inline constexpr uint32_t kTypedCharWaitMs = 50;
// The command's read buffer: 260 characters with the terminator.
inline constexpr size_t kUseNumberReadChars = 259;

// True for the characters the command types: "0"-"9", "*", "+", "," and "#".
bool IsTypedCharacter(char16_t c);

// Reads "UseNumber", turns it back from its protected form (plain text passes), sends each
// typed character as WM_CHAR with key data 1 to the foreground window with a wait after each,
// and deletes the value. A missing key or value types and deletes nothing. A protected value
// that cannot be opened types nothing (its text is not the digits) and is deleted.
// REQUIRES: env.registry, env.secrets, env.clock.
void RunUseDialedNumber(const platform::Env& env, KeySink& keys);

}  // namespace zorvex
