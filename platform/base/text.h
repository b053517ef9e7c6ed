// Text as the device holds it: UTF-16 strings, plus the device's 8-bit ANSI code page
// (Windows-1250) in which the table files are written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvex::platform {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

// Windows-1250 <-> UTF-16. Bytes that have no character in the code page (0x81, 0x83, ...)
// become U+FFFD; characters that cannot be written in the code page become '?'.
std::u16string AnsiToUtf16(std::string_view ansi);
std::string Utf16ToAnsi(std::u16string_view text);
// True when every character of text can be written in the code page.
bool FitsAnsi(std::u16string_view text);

// Comparison used for device paths and registry names: ASCII letters fold to lower case,
// everything else compares as it is.
inline char16_t FoldCase(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; }
std::u16string FoldCase(std::u16string_view text);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

// The bytes of a UTF-16 string in little-endian order, with or without a terminating zero.
std::string Utf16ToBytes(std::u16string_view text, bool withTerminator);

}  // namespace zorvex::platform
