// Faults for a whole process, named in its environment: ZORVEX_FAULTS="file-write:3" (or
// "registry-write:2:persistent", several separated by ","; the text of FaultPlan::ArmFromText)
// makes the platform fail those calls in every program it runs, so that a test can run a tool
// (the installer, zorvex-data) with each of its writes failing in turn.
//
// Applied where a program binds its services (the device environment, the installer): the
// device registry is wrapped in a FaultyRegistry (its writes and its listings) and the device
// file system in a FaultyFileSystem (reads, writes, renames, removals). Each fault injected is
// announced with one line on stderr ("zorvex: injected fault: file-write call 3"), so that the
// test knows the run met it. A fault marked "kill" ("file-rename:4:kill") ends the process
// with SIGKILL at that call instead, as a crash or the Update page's "Cancel update" would.
// Without the variable nothing changes.
#pragma once

#include <memory>

#include "platform/faults/fault_plan.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"

namespace zorvex::platform {

inline constexpr const char* kFaultsVariable = "ZORVEX_FAULTS";

// The registry, or the file system, wrapped so that it obeys the process plan when there is
// one; returned as it is without ZORVEX_FAULTS. A variable that does not parse is reported
// once and ignored.
std::unique_ptr<Registry> WithProcessFaults(std::unique_ptr<Registry> registry);
std::unique_ptr<FileSystem> WithProcessFaults(std::unique_ptr<FileSystem> files);

}  // namespace zorvex::platform
