/*
 * Wraps a registry or file system in its failing counterpart when the environment names faults.
 * ProcessPlan parses the variable once into one plan shared by every wrapper in the process, and
 * hooks each injected fault to a stderr report or a kill. Wrapped returns the target untouched
 * without a plan, otherwise an Owning wrapper that keeps the target alive.
 */
#include "platform/faults/process_faults.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/faults/faulty_files.h"
#include "platform/faults/faulty_registry.h"

namespace zorvex::platform {

namespace {

// The plan of this process, read once; nullptr without (usable) ZORVEX_FAULTS.
FaultPlan* ProcessPlan() {
  // A function-local static runs this lambda once, even under concurrent first calls, so a bad
  // variable is reported at most once.
  static FaultPlan* plan = []() -> FaultPlan* {
    const char* text = std::getenv(kFaultsVariable);
    if (text == nullptr || *text == '\0') return nullptr;
    static FaultPlan parsed;
    std::string error;
    if (!parsed.ArmFromText(text, &error)) {
      std::fprintf(stderr, "zorvex: %s ignored: %s\n", kFaultsVariable, error.c_str());
      return nullptr;
    }
    // SIGKILL cannot be caught, so the lines after it run only for faults not marked kill.
    parsed.OnInjected([](FaultOp op, int call) {
      if (parsed.Kills(op)) {
        std::fprintf(stderr, "zorvex: injected kill: %s call %d\n",
                     std::string(FaultOpName(op)).c_str(), call);
        ::raise(SIGKILL);
      }
      // Counted as the device registry counts a write it could not commit.
      if (op == FaultOp::RegistryWrite) NoteRegistryFailure();
      std::fprintf(stderr, "zorvex: injected fault: %s call %d\n",
                   std::string(FaultOpName(op)).c_str(), call);
    });
    return &parsed;
  }();
  return plan;
}

// A failing wrapper that owns what it forwards to.
template <typename Faulty, typename Target>
class Owning : public Faulty {
 public:
  // Faulty is built from *target before target_ takes the pointer, since bases are constructed
  // before members; the reference it keeps is to the object target_ then owns.
  Owning(std::unique_ptr<Target> target, FaultPlan& plan)
      : Faulty(*target, plan), target_(std::move(target)) {}

 private:
  std::unique_ptr<Target> target_;
};

template <typename Faulty, typename Target>
std::unique_ptr<Target> Wrapped(std::unique_ptr<Target> target) {
  FaultPlan* plan = ProcessPlan();
  if (plan == nullptr || target == nullptr) return target;
  return std::make_unique<Owning<Faulty, Target>>(std::move(target), *plan);
}

}  // namespace

std::unique_ptr<Registry> WithProcessFaults(std::unique_ptr<Registry> registry) {
  return Wrapped<FaultyRegistry>(std::move(registry));
}

std::unique_ptr<FileSystem> WithProcessFaults(std::unique_ptr<FileSystem> files) {
  return Wrapped<FaultyFileSystem>(std::move(files));
}

}  // namespace zorvex::platform
