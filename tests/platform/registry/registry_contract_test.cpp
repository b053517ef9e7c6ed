// What every registry promises about its lookups and about keys that lie across the phone's
// state key, run over each implementation: memory, SQLite, the volatile store and the device's
// registry that joins registry.db and the volatile store (what every program opens).
#include <gtest/gtest.h>

#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "tests/support/registry_factories.h"

namespace zorvex::platform {
namespace {

class RegistryLookupContract : public ::testing::TestWithParam<RegistryFactory> {
 protected:
  void SetUp() override { reg = GetParam().make(); }
  std::unique_ptr<Registry> reg;
};

std::vector<uint8_t> Word(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// A lookup answers NotFound for a key that is not there, and never a list it did not read.
TEST_P(RegistryLookupContract, LookupsSayWhetherTheKeyIsThere) {
  Registry& r = *reg;
  ASSERT_EQ(r.CreateKey(Hive::CurrentUser, u"Software\\Orvane\\Empty"), RegResult::Ok);
  ASSERT_EQ(r.SetValue(Hive::CurrentUser, u"Software\\Orvane", u"Count", RegType::Dword, Word(3)),
            RegResult::Ok);
  const struct {
    const char* name;
    std::u16string key;
    RegResult result;
    size_t values, subkeys;
    std::u16string display;
  } cases[] = {
      {"a key with a value and a subkey", u"SOFTWARE\\orvane", RegResult::Ok, 1, 1,
       u"Software\\Orvane"},
      {"an empty key", u"Software\\Orvane\\Empty\\", RegResult::Ok, 0, 0,
       u"Software\\Orvane\\Empty"},
      {"a key that is not there", u"Software\\Orvane\\Gone", RegResult::NotFound, 0, 0, u""},
      {"beneath a key that is not there", u"Gone\\Deeper", RegResult::NotFound, 0, 0, u""},
      {"the hive itself", u"", RegResult::Ok, 0, 1, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RegValue> values{RegValue{u"stale", RegType::Sz, {}}};
    std::vector<std::u16string> subkeys{u"stale"};
    std::u16string display = u"stale";
    EXPECT_EQ(r.ListValues(Hive::CurrentUser, c.key, &values), c.result);
    EXPECT_EQ(values.size(), c.values);
    EXPECT_EQ(r.ListSubkeys(Hive::CurrentUser, c.key, &subkeys), c.result);
    EXPECT_EQ(subkeys.size(), c.subkeys);
    EXPECT_EQ(r.DisplayPath(Hive::CurrentUser, c.key, &display), c.result);
    EXPECT_EQ(display, c.display);
  }
}

// The device keeps HKLM "System\State" apart from the rest; to a caller it is one tree.
TEST_P(RegistryLookupContract, KeysBesideThePhoneStateAreOneTree) {
  Registry& r = *reg;
  ASSERT_EQ(r.CreateKey(Hive::LocalMachine, u"System\\State\\Phone"), RegResult::Ok);
  ASSERT_EQ(r.CreateKey(Hive::LocalMachine, u"System\\Other"), RegResult::Ok);
  ASSERT_EQ(
      r.SetValue(Hive::LocalMachine, u"System\\State\\Phone", u"Status", RegType::Dword, Word(1)),
      RegResult::Ok);
  std::vector<std::u16string> subkeys;
  EXPECT_EQ(r.ListSubkeys(Hive::LocalMachine, u"SYSTEM", &subkeys), RegResult::Ok);
  EXPECT_EQ(subkeys, (std::vector<std::u16string>{u"Other", u"State"}));
  std::u16string display;
  EXPECT_EQ(r.DisplayPath(Hive::LocalMachine, u"system\\state\\phone", &display), RegResult::Ok);
  EXPECT_EQ(display, u"System\\State\\Phone");
  std::vector<RegValue> values;
  EXPECT_EQ(r.ListValues(Hive::LocalMachine, u"System\\State\\Phone", &values), RegResult::Ok);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, u"Status");

  EXPECT_EQ(r.DeleteKey(Hive::LocalMachine, u"System"), RegResult::Ok);
  for (auto key : {u"System", u"System\\Other", u"System\\State", u"System\\State\\Phone"}) {
    SCOPED_TRACE(Utf16ToUtf8(key));
    EXPECT_FALSE(r.KeyExists(Hive::LocalMachine, key));
    EXPECT_EQ(r.ListSubkeys(Hive::LocalMachine, key, &subkeys), RegResult::NotFound);
  }
}

INSTANTIATE_TEST_SUITE_P(All, RegistryLookupContract, ::testing::ValuesIn(AllRegistryFactories()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zorvex::platform
