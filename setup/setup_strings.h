// The setup library's string table.
#pragma once

#include <string>
#include <string_view>

namespace zorvex {

inline constexpr int kRestartQuestionString = 101;
inline constexpr int kProductTitleString = 102;
// Strings are loaded into a buffer of 64 characters.
inline constexpr size_t kSetupStringBufferChars = 64;

// The string with that id as loaded into the buffer (cut to 63 characters); empty when the
// table has no such string.
std::u16string LoadSetupString(int id);

}  // namespace zorvex
