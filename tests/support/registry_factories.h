// The registry implementations the contract tests run against.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace zorvex::platform {

struct RegistryFactory {
  std::string name;
  std::function<std::unique_ptr<Registry>()> make;
};

inline void PrintTo(const RegistryFactory& f, std::ostream* os) { *os << f.name; }

// Memory; SQLite (a fresh database in a temporary directory); the volatile store of the
// phone's state; and the device's registry that joins the two, as every program opens it.
std::vector<RegistryFactory> AllRegistryFactories();

}  // namespace zorvex::platform
