// Runs one operation with the Nth call of a kind failing, N = 1, 2, 3 ... until a run meets no
// fault: every point at which the platform can fail the operation is met once.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/faults/fault_plan.h"

namespace zorvex::test {

using platform::FaultOp;
using platform::FaultPlan;

struct SweepRun {
  int n = 0;             // the call that failed first
  bool faulted = false;  // a fault was injected (false only in the last, clean run)
};

// Each run: setUp builds fresh state with the plan disarmed, the plan is armed for op (the nth
// call and `failures` calls from it fail), attempt runs the operation, the plan is disarmed
// and check asserts what must hold after it. Returns the number of runs; fails the test when
// the operation still met a fault after `limit` runs.
inline int SweepFaults(FaultPlan& plan, FaultOp op, int failures,
                       const std::function<void()>& setUp, const std::function<void()>& attempt,
                       const std::function<void(const SweepRun&)>& check, int limit = 200) {
  for (int n = 1; n <= limit; ++n) {
    SCOPED_TRACE(std::string(platform::FaultOpName(op)) + " fails at call " + std::to_string(n) +
                 (failures == FaultPlan::kPersistent ? " and after" : " only"));
    plan.Disarm();
    setUp();
    plan.Arm(op, n, failures);
    attempt();
    SweepRun run{n, plan.Injected(op) > 0};
    plan.Disarm();
    check(run);
    if (::testing::Test::HasFatalFailure() || !run.faulted) return n;
  }
  ADD_FAILURE() << "the operation still met a fault after " << limit << " runs";
  return limit;
}

// The two ways a fault can last, for sweeps that run both.
inline constexpr int kFaultLengths[] = {FaultPlan::kTransient, FaultPlan::kPersistent};

}  // namespace zorvex::test
