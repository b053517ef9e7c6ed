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

// Memory always; SQLite (a fresh database in a temporary directory) once it is built in.
std::vector<RegistryFactory> AllRegistryFactories();

}  // namespace zorvex::platform
