// Fault injection over the platform, in the manner of a test file system: a plan says which
// call of which kind of operation fails, and forwarding wrappers (FaultyRegistry,
// FaultyFileSystem) ask the plan before every call they forward.
//
// One plan counts each kind of operation on its own. Arm(op, n, failures) makes the nth call
// of op from now fail, and the `failures - 1` calls after it (kPersistent: every call after
// it), while calls of other kinds go through. A test runs its body with n = 1, 2, 3 ... until
// a run meets no fault (see SweepFaults in the tests), so every failure point is covered.
//
// Safe for concurrent use.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace zorvex::platform {

enum class FaultOp : int {
  RegistryWrite,  // create key, set or delete a value, delete a key, flush
  FileWrite,      // writing the data of a file (the first half of a replace)
  FileRead,       // reading a whole file: the read comes up short
  FileRename,     // making a written file visible (the rename of a replace), renaming a file
  FileRemove,     // removing a file or a directory
  RegistryList,   // listing a key's values or subkeys: the store cannot be read
};
inline constexpr int kFaultOpCount = 6;

std::string_view FaultOpName(FaultOp op);  // "registry-write", "file-write", ...
bool ParseFaultOp(std::string_view name, FaultOp* out);

class FaultPlan {
 public:
  static constexpr int kTransient = 1;    // only the nth call fails
  static constexpr int kPersistent = -1;  // the nth call and every one after it fail

  // Restarts the count of op: its nth call from now (1-based) fails, with the failures - 1
  // calls after it; failures = kPersistent fails every call from the nth on. n <= 0 or
  // failures == 0 disarms op.
  void Arm(FaultOp op, int n, int failures = kTransient);
  // As Arm(op, n), but the nth call is to end the process instead of failing: Kills(op) says
  // so to whoever acts on the fault (the process plan kills itself, as a crash or a "Cancel"
  // would, at exactly that step).
  void ArmKill(FaultOp op, int n);
  bool Kills(FaultOp op) const;
  // No call of any kind fails from now; the counts are kept.
  void Disarm();
  void Disarm(FaultOp op);

  // Called by a wrapper before it forwards a call of op; true when the call must fail. Every
  // call is counted, armed or not.
  bool ShouldFail(FaultOp op);

  // Calls of op since it was last armed (or since the plan was made).
  int Calls(FaultOp op) const;
  // Faults injected into op since it was last armed.
  int Injected(FaultOp op) const;
  int InjectedTotal() const;

  // Called after each injected fault, outside the plan's lock, with the op and the number of
  // its call that failed.
  void OnInjected(std::function<void(FaultOp, int call)> hook);

  // Reads a plan from text such as "file-write:3", "registry-write:2:persistent" or
  // "file-rename:4:kill" (several separated by ","); false with *error when the text does not
  // parse.
  bool ArmFromText(std::string_view text, std::string* error);

 private:
  struct Counter {
    int calls = 0;
    int failAt = 0;    // 0: not armed
    int failures = 0;  // still to inject; kPersistent: without end
    int injected = 0;
    bool kill = false;
  };
  mutable std::mutex mu_;
  std::array<Counter, kFaultOpCount> counters_{};
  std::function<void(FaultOp, int)> onInjected_;
};

}  // namespace zorvex::platform
