// The phones a device can be made with, for the process tests that run over each: the
// simulated radio, and oFono on the device's private stack (the real ofonod, its bus and the
// AT modem). Which tool verb sets how calls connect differs: the radio's own, or the modem's.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvex::test {

struct PhoneBackendCase {
  std::string name;                 // in the test's name
  std::vector<std::string> create;  // the zorvex-device arguments that make the device
  std::string callsVerb;            // "phone" or "modem": which takes 'config'
};

inline std::vector<PhoneBackendCase> PhoneBackends() {
  return {{"Radio", {"create"}, "phone"}, {"Ofono", {"create", "--phone", "ofono"}, "modem"}};
}

inline std::string BackendName(const ::testing::TestParamInfo<PhoneBackendCase>& info) {
  return info.param.name;
}

inline void PrintTo(const PhoneBackendCase& backend, std::ostream* os) { *os << backend.name; }

}  // namespace zorvex::test
