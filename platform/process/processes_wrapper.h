// Forwards every call to another Processes: a test double or a fault injector derives from it
// and overrides only what it changes.
#pragma once

#include "platform/process/process.h"

namespace zorvex::platform {

class ProcessesWrapper : public Processes {
 public:
  // target must outlive the wrapper.
  explicit ProcessesWrapper(Processes& target) : target_(target) {}

  std::unique_ptr<Process> Create(std::u16string_view modulePath, std::u16string_view commandLine,
                                  std::string* error) override {
    return target_.Create(modulePath, commandLine, error);
  }
  std::unique_ptr<Library> LoadLibrary(std::u16string_view name,
                                       std::u16string_view callerDirectory,
                                       std::string* error) override {
    return target_.LoadLibrary(name, callerDirectory, error);
  }

  Processes& target() { return target_; }

 private:
  Processes& target_;
};

}  // namespace zorvex::platform
