// The volatile store of a device: the phone's state values (HKLM\System\State\...) live in a
// registry of their own on tmpfs, never on the device's disk, and are gone when the device
// stops (ClearVolatileState) or the machine restarts.
//
// Where: $XDG_RUNTIME_DIR/zorvex/<id>/ when XDG_RUNTIME_DIR names a directory of this user,
// else /dev/shm/zorvex-<uid>/<id>/; every directory 0700 and checked to be this user's own,
// every file 0600. <id> is derived from the device root's path; the store remembers which
// registry.db it belongs to, so a device created again at the same place starts empty. Every
// program of a device must therefore see the same XDG_RUNTIME_DIR.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/registry/sqlite_registry.h"

namespace zorvex::platform {

// True for the keys kept in the volatile store: HKLM "System\State" and everything below.
bool IsVolatileKey(Hive hive, std::u16string_view normalizedKey);

// The directory of the device's volatile store (not created); nullopt with a message in
// *error when no runtime directory can be named.
std::optional<std::filesystem::path> VolatileStateDir(const std::filesystem::path& deviceRoot,
                                                      std::string* error);

// Makes the volatile store of the device whose registry is `disk` ready and returns its
// database file: creates its directory, and empties it when it belonged to an earlier device
// at the same place. Stores of devices that no longer exist are removed on the way. nullopt
// with a message in *error.
std::optional<std::filesystem::path> PrepareVolatileStore(SqliteRegistry& disk, std::string* error);
// PrepareVolatileStore, then the registry of that file.
std::unique_ptr<SqliteRegistry> OpenVolatileRegistry(SqliteRegistry& disk, std::string* error);

// Removes the device's volatile store: what "the device stops" means for the phone's state.
// Call once the device's programs have stopped. True when nothing is left (also when there
// was nothing); false with a message in *error.
bool ClearVolatileState(const std::filesystem::path& deviceRoot, std::string* error);

}  // namespace zorvex::platform
