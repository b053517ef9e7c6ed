// Reading a secret (the PIN) from standard input: exactly one line, so that whatever follows
// it (the rest of a script fed to the shell) is left for the next reader; on a terminal with
// a prompt and without echo.
#pragma once

#include <string>

namespace zorvex::data_tool {

// Reads up to and including the first newline, one byte at a time, and strips "\n" or "\r\n".
// On a terminal it first writes prompt to the terminal and turns echo off until the line is
// read. False (with the reason in *error) at end of input before any character, or on a read
// error.
bool ReadSecretLine(const std::string& prompt, std::string* line, std::string* error);

}  // namespace zorvex::data_tool
