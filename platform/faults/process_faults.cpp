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
  static FaultPlan* plan = []() -> FaultPlan* {
    const char* text = std::getenv(kFaultsVariable);
    if (text == nullptr || *text == '\0') return nullptr;
    static FaultPlan parsed;
    std::string error;
    if (!parsed.ArmFromText(text, &error)) {
      std::fprintf(stderr, "zorvex: %s ignored: %s\n", kFaultsVariable, error.c_str());
      return nullptr;
    }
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

// A FaultyRegistry that owns the registry it forwards to.
class OwningFaultyRegistry : public FaultyRegistry {
 public:
  OwningFaultyRegistry(std::unique_ptr<Registry> target, FaultPlan& plan)
      : FaultyRegistry(*target, plan), target_(std::move(target)) {}

 private:
  std::unique_ptr<Registry> target_;
};

// A FaultyFileSystem that owns the file system it forwards to.
class OwningFaultyFileSystem : public FaultyFileSystem {
 public:
  OwningFaultyFileSystem(std::unique_ptr<FileSystem> target, FaultPlan& plan)
      : FaultyFileSystem(*target, plan), target_(std::move(target)) {}

 private:
  std::unique_ptr<FileSystem> target_;
};

}  // namespace

std::unique_ptr<Registry> WithProcessFaults(std::unique_ptr<Registry> registry) {
  FaultPlan* plan = ProcessPlan();
  if (plan == nullptr || registry == nullptr) return registry;
  return std::make_unique<OwningFaultyRegistry>(std::move(registry), *plan);
}

std::unique_ptr<FileSystem> WithProcessFaults(std::unique_ptr<FileSystem> files) {
  FaultPlan* plan = ProcessPlan();
  if (plan == nullptr || files == nullptr) return files;
  return std::make_unique<OwningFaultyFileSystem>(std::move(files), *plan);
}

}  // namespace zorvex::platform
