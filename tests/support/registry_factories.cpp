#include "tests/support/registry_factories.h"

#include "platform/registry_memory.h"

namespace zorvex::platform {

std::vector<RegistryFactory> AllRegistryFactories() {
  return {{"Memory", [] { return std::make_unique<MemoryRegistry>(); }}};
}

}  // namespace zorvex::platform
