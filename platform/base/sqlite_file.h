// Database files that SQLite shares between processes.
//
// SQLite's locks on a database file are POSIX record locks, which belong to the process and
// the file, not to a descriptor: closing any descriptor of the file (an open to set its mode,
// a copy, a read) drops every lock the process holds on it, SQLite's included. Another process
// that then closes its last connection believes it is alone and deletes the -wal and -shm
// files under the connections that remain, whose later commits nobody else sees. So nothing
// here ever opens a database file that exists: a new one is made owner-only beside it and
// linked into place, an existing one is only changed by its path.
#pragma once

#include <filesystem>
#include <string>

namespace zorvex::platform {

// Makes db ready for SQLite to open: creates it empty and owner-only when it is missing, and
// takes the group's and others' access from it and its -wal and -shm files when they have it
// (files of an older device). A symbolic link is refused when followLinks is false, and
// anything but a regular file always. False with the reason in *error (without the path).
bool PrepareDatabaseFile(const std::filesystem::path& db, bool followLinks, std::string* error);

}  // namespace zorvex::platform
