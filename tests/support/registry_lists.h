// A registry's lists as the tests compare them: what the lookup answered, with a test failure
// recorded when the store could not be read. A key that is not there lists nothing.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace zorvex::test {

inline std::vector<platform::RegValue> ValuesOf(platform::Registry& reg, platform::Hive hive,
                                                std::u16string_view key) {
  std::vector<platform::RegValue> out;
  EXPECT_NE(reg.ListValues(hive, key, &out), platform::RegResult::Failed) << "values unread";
  return out;
}

inline std::vector<std::u16string> SubkeysOf(platform::Registry& reg, platform::Hive hive,
                                             std::u16string_view key) {
  std::vector<std::u16string> out;
  EXPECT_NE(reg.ListSubkeys(hive, key, &out), platform::RegResult::Failed) << "subkeys unread";
  return out;
}

inline std::u16string DisplayPathOf(platform::Registry& reg, platform::Hive hive,
                                    std::u16string_view key) {
  std::u16string out;
  EXPECT_NE(reg.DisplayPath(hive, key, &out), platform::RegResult::Failed) << "key unread";
  return out;
}

}  // namespace zorvex::test
