// Faults for a whole process, named in its environment: ZORVEX_FAULTS="file-write:3" (or
// "registry-write:2:persistent", several separated by ","; the text of FaultPlan::ArmFromText)
// makes the platform fail those calls in every program it runs, so that a test can run a tool
// (the installer, zorvex-data) with each of its writes failing in turn.
//
// The device registry is opened through FaultyRegistry (its writes and its listings), and the
// host file helpers (atomic write, whole read) ask the plan at their write, rename and read;
// the device file system at its removals. Each fault injected is
// announced with one line on stderr ("zorvex: injected fault: file-write call 3"), so that the
// test knows the run met it. A fault marked "kill" ("file-rename:4:kill") ends the process
// with SIGKILL at that call instead, as a crash or the Update page's "Cancel update" would.
// Without the variable nothing changes.
#pragma once

#include <memory>

#include "platform/faults/fault_plan.h"
#include "platform/registry/registry.h"

namespace zorvex::platform {

inline constexpr const char* kFaultsVariable = "ZORVEX_FAULTS";

// True when the process plan says this call of op fails (and announces it). Always false
// without ZORVEX_FAULTS; a variable that does not parse is reported once and ignored.
bool ProcessFaultHits(FaultOp op);

// The registry, wrapped so that it obeys the process plan when there is one.
std::unique_ptr<Registry> WithProcessFaults(std::unique_ptr<Registry> registry);

}  // namespace zorvex::platform
