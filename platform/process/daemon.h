// What every background program of a device does alike: one instance per device, held by a
// locked pid file in run/, and a clean end on SIGTERM, SIGINT or SIGHUP.
#pragma once

#include <signal.h>

#include <filesystem>
#include <string>

namespace zorvex::platform {

// Opens and locks the pid file for the life of the process and empties it; -1 with a message
// in *error when it cannot be opened or another process holds it (`who` names the program in
// that message, e.g. "the phone of this device"). Close the descriptor only at exit.
int LockPidFile(const std::filesystem::path& path, const std::string& who, std::string* error);
// Writes this process's pid into the locked file. A locked empty file reads as "starting".
bool WritePid(int pidFd);

// Blocks SIGTERM, SIGINT and SIGHUP, the signals that end a device's program, for the calling
// thread (and the threads it starts after this). Returns them, for a thread that sigwaits.
sigset_t MaskStopSignals();

// MaskStopSignals, and ignores SIGPIPE. Returns a signalfd that becomes readable when one of
// them arrives, or -1.
int BlockStopSignals();

}  // namespace zorvex::platform
