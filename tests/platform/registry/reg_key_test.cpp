// The registry rules every implementation must keep, run against each implementation.
#include "platform/registry/reg_key.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/registry_schema.h"
#include "platform/base/text.h"
#include "platform/registry/memory_registry.h"
#include "tests/support/registry_factories.h"
#include "tests/support/registry_lists.h"

namespace zorvex::platform {
namespace {

class RegistryContract : public ::testing::TestWithParam<RegistryFactory> {
 protected:
  void SetUp() override { reg = GetParam().make(); }
  std::unique_ptr<Registry> reg;
};

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST_P(RegistryContract, KeySpellingsNameOneKey) {
  ASSERT_EQ(reg->CreateKey(Hive::CurrentUser, u"SOFTWARE\\Orvane\\Zorvex"), RegResult::Ok);
  for (auto spelling : {u"\\Software\\Orvane\\Zorvex", u"software\\ORVANE\\zorvex",
                        u"\\\\Software\\Orvane\\Zorvex\\", u"SOFTWARE\\Orvane\\Zorvex"}) {
    EXPECT_TRUE(reg->KeyExists(Hive::CurrentUser, spelling)) << Utf16ToUtf8(spelling);
  }
  EXPECT_TRUE(reg->KeyExists(Hive::CurrentUser, u"\\Software\\Orvane"));  // parent created
  EXPECT_FALSE(reg->KeyExists(Hive::LocalMachine, u"Software\\Orvane\\Zorvex"));
  EXPECT_FALSE(reg->KeyExists(Hive::CurrentUser, u"Software\\Orvane\\Zorvex2"));
  // The spelling first written is kept for display.
  reg->CreateKey(Hive::CurrentUser, u"\\software\\orvane\\zorvex\\Defaults");
  EXPECT_EQ(
      zorvex::test::DisplayPathOf(*reg, Hive::CurrentUser, u"software\\orvane\\zorvex\\defaults"),
      u"SOFTWARE\\Orvane\\Zorvex\\Defaults");
  EXPECT_EQ(zorvex::test::SubkeysOf(*reg, Hive::CurrentUser, u"Software\\Orvane\\Zorvex"),
            std::vector<std::u16string>{u"Defaults"});
}

TEST_P(RegistryContract, ValuesByNameWithoutCase) {
  reg->CreateKey(Hive::CurrentUser, u"K");
  auto data = Bytes("\x01\x02\x03\x04");
  ASSERT_EQ(reg->SetValue(Hive::CurrentUser, u"k", u"MyMade", RegType::Dword, data), RegResult::Ok);
  RegValue v;
  ASSERT_EQ(reg->QueryValue(Hive::CurrentUser, u"\\K", u"MYMADE", &v), RegResult::Ok);
  EXPECT_EQ(v.type, RegType::Dword);
  EXPECT_EQ(v.data, data);
  EXPECT_EQ(v.name, u"MyMade");
  // Overwrite changes type and data, keeps one value.
  reg->SetValue(Hive::CurrentUser, u"K", u"mymade", RegType::Binary, Bytes("xy"));
  auto all = zorvex::test::ValuesOf(*reg, Hive::CurrentUser, u"K");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].type, RegType::Binary);
  EXPECT_EQ(all[0].data, Bytes("xy"));
  EXPECT_EQ(reg->DeleteValue(Hive::CurrentUser, u"K", u"MYMADE"), RegResult::Ok);
  EXPECT_EQ(reg->QueryValue(Hive::CurrentUser, u"K", u"MyMade", &v), RegResult::NotFound);
  EXPECT_EQ(reg->DeleteValue(Hive::CurrentUser, u"K", u"MyMade"), RegResult::NotFound);
  // Writing into a key that does not exist fails, as with a key that could not be opened.
  EXPECT_EQ(reg->SetValue(Hive::CurrentUser, u"Nope", u"x", RegType::Dword, data),
            RegResult::NotFound);
}

TEST_P(RegistryContract, DeleteKeyTakesSubkeysButNotSiblings) {
  reg->CreateKey(Hive::CurrentUser, u"A\\B\\C");
  reg->CreateKey(Hive::CurrentUser, u"A\\BB");
  reg->SetValue(Hive::CurrentUser, u"A\\B\\C", u"v", RegType::Sz, Bytes(std::string("a\0\0\0", 4)));
  EXPECT_EQ(reg->DeleteKey(Hive::CurrentUser, u"a\\b"), RegResult::Ok);
  EXPECT_FALSE(reg->KeyExists(Hive::CurrentUser, u"A\\B\\C"));
  EXPECT_FALSE(reg->KeyExists(Hive::CurrentUser, u"A\\B"));
  EXPECT_TRUE(reg->KeyExists(Hive::CurrentUser, u"A\\BB"));
  EXPECT_EQ(reg->DeleteKey(Hive::CurrentUser, u"A\\B"), RegResult::NotFound);
}

TEST_P(RegistryContract, ValuesKeepFirstWriteOrderAndSpelling) {
  reg->CreateKey(Hive::LocalMachine, u"K");
  reg->CreateKey(Hive::CurrentUser, u"K");
  reg->SetValue(Hive::LocalMachine, u"K", u"Beta", RegType::Dword, Bytes("\x01\0\0\0"));
  reg->SetValue(Hive::LocalMachine, u"K", u"", RegType::Sz, Bytes(std::string("d\0\0\0", 4)));
  reg->SetValue(Hive::LocalMachine, u"K", u"alpha", RegType::Binary, {});
  reg->SetValue(Hive::LocalMachine, u"K", u"BETA", RegType::Binary, Bytes("zz"));
  auto all = zorvex::test::ValuesOf(*reg, Hive::LocalMachine, u"k");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].name, u"Beta");  // overwritten in place, first spelling kept
  EXPECT_EQ(all[0].data, Bytes("zz"));
  EXPECT_EQ(all[1].name, u"");  // the unnamed value
  EXPECT_EQ(all[2].name, u"alpha");
  EXPECT_EQ(all[2].type, RegType::Binary);
  EXPECT_TRUE(all[2].data.empty());  // empty data is a value, not a missing one
  RegValue v;
  EXPECT_EQ(reg->QueryValue(Hive::LocalMachine, u"K", u"ALPHA", &v), RegResult::Ok);
  // The same path in another hive is another key.
  EXPECT_TRUE(zorvex::test::ValuesOf(*reg, Hive::CurrentUser, u"K").empty());
  EXPECT_EQ(reg->QueryValue(Hive::CurrentUser, u"K", u"Beta", &v), RegResult::NotFound);
  EXPECT_EQ(reg->Flush(Hive::LocalMachine, u"K"), RegResult::Ok);
}

// Neighbours that share a prefix (also in bytes: U+015C and U+5C00 hold the separator's byte)
// belong to no other key's branch.
TEST_P(RegistryContract, BranchesEndAtTheSeparator) {
  for (auto k : {u"A\\B\\C", u"A\\BB", u"A\\B\u015C", u"A\\B\u5C00", u"Other"}) {
    ASSERT_EQ(reg->CreateKey(Hive::CurrentUser, k), RegResult::Ok);
  }
  reg->SetValue(Hive::CurrentUser, u"A\\BB", u"v", RegType::Dword, Bytes("\x07\0\0\0"));
  EXPECT_EQ(zorvex::test::SubkeysOf(*reg, Hive::CurrentUser, u"A"),
            (std::vector<std::u16string>{u"B", u"BB", u"B\u015C", u"B\u5C00"}));
  EXPECT_EQ(zorvex::test::SubkeysOf(*reg, Hive::CurrentUser, u""),
            (std::vector<std::u16string>{u"A", u"Other"}));
  EXPECT_EQ(zorvex::test::SubkeysOf(*reg, Hive::CurrentUser, u"A\\B"),
            std::vector<std::u16string>{u"C"});
  ASSERT_EQ(reg->DeleteKey(Hive::CurrentUser, u"A\\B"), RegResult::Ok);
  EXPECT_EQ(zorvex::test::SubkeysOf(*reg, Hive::CurrentUser, u"A"),
            (std::vector<std::u16string>{u"BB", u"B\u015C", u"B\u5C00"}));
  EXPECT_EQ(zorvex::test::ValuesOf(*reg, Hive::CurrentUser, u"A\\BB").size(), 1u);
  // A key deleted under a writer's feet refuses writes, as a missing one does.
  EXPECT_EQ(reg->SetValue(Hive::CurrentUser, u"A\\B\\C", u"v", RegType::Dword, Bytes("1234")),
            RegResult::NotFound);
  EXPECT_EQ(reg->DeleteKey(Hive::CurrentUser, u""), RegResult::Failed);  // not a hive
}

// The product's reading rules on top of any implementation.
TEST_P(RegistryContract, ReadsTreatOversizedAndUnterminatedAsMissing) {
  auto key = RegKey::Create(*reg, Hive::CurrentUser, u"\\Software\\Orvane\\Zorvex\\Defaults");
  ASSERT_TRUE(key);
  key->WriteString(u"Name", std::u16string(31, u'n'));
  key->WriteString(u"Long", std::u16string(40, u'n'));
  reg->SetValue(Hive::CurrentUser, key->path(), u"NoTerm", RegType::Sz,
                Bytes(std::string("a\0b\0", 4)));
  key->WriteDword(u"Code", 44);
  reg->SetValue(Hive::CurrentUser, key->path(), u"Short", RegType::Dword, Bytes("\x01\x00"));
  reg->SetValue(Hive::CurrentUser, key->path(), u"SzCode", RegType::Sz,
                Bytes(std::string("\x2c\0\0\0", 4)));

  EXPECT_EQ(key->ReadString(u"Name", 31), std::u16string(31, u'n'));
  EXPECT_EQ(key->ReadString(u"Long", 31), std::nullopt);    // longer than the buffer
  EXPECT_EQ(key->ReadString(u"NoTerm", 31), std::nullopt);  // no terminator
  EXPECT_EQ(key->ReadString(u"Missing", 31), std::nullopt);
  EXPECT_EQ(key->ReadDword(u"Code"), 44u);
  EXPECT_EQ(key->ReadDword(u"Short"), std::nullopt);
  // Lenient readers take the bytes whatever the type; strict ones refuse another type.
  EXPECT_EQ(key->ReadDword(u"SzCode"), 44u);
  EXPECT_EQ(key->ReadDword(u"SzCode", TypeCheck::Strict), std::nullopt);
  EXPECT_EQ(key->ReadString(u"Code", 31, TypeCheck::Strict), std::nullopt);
}

TEST_P(RegistryContract, SchemaReadsFallBackToDefaults) {
  EXPECT_EQ(schema::ReadOr(*reg, schema::kPhoneSettings), 3u);  // no key at all
  EXPECT_EQ(schema::ReadOr(*reg, schema::kEnable), 0u);
  ASSERT_TRUE(schema::Write(*reg, schema::kEnable, 1));
  EXPECT_EQ(schema::ReadOr(*reg, schema::kEnable), 1u);
  // The applet's spelling reaches the same value.
  auto applet = RegKey::Open(*reg, Hive::CurrentUser, u"SOFTWARE\\Orvane\\Zorvex");
  ASSERT_TRUE(applet);
  EXPECT_EQ(applet->ReadDword(u"Enable"), 1u);
  ASSERT_TRUE(schema::Write(*reg, schema::kLength, 7, &schema::CallKindKeyOf(1)));
  EXPECT_EQ(schema::Read(*reg, schema::kLength, TypeCheck::Strict, &schema::kLocalKey), 7u);
  EXPECT_EQ(schema::Read(*reg, schema::kLength, TypeCheck::Strict, &schema::kInternationalKey),
            std::nullopt);
}

// A batch is one transaction: every change or none, keys made on the way, in order.
TEST_P(RegistryContract, ABatchGoesInWholeOrNotAtAll) {
  const Hive cu = Hive::CurrentUser;
  ASSERT_EQ(reg->CreateKey(cu, u"Card"), RegResult::Ok);
  ASSERT_EQ(reg->SetValue(cu, u"Card", u"Name", RegType::Sz, Bytes("old")), RegResult::Ok);
  ASSERT_EQ(reg->SetValue(cu, u"Card", u"Pin", RegType::Sz, Bytes("1111")), RegResult::Ok);

  // The last change cannot be made (a hive holds no values of its own): none is.
  const std::vector<RegWrite> refused = {
      RegWrite::Set(cu, u"card", u"NAME", RegType::Sz, Bytes("new")),
      RegWrite::Delete(cu, u"Card", u"Pin"),
      RegWrite::Set(cu, u"Card\\Kind", u"Access", RegType::Dword, Bytes("\x01\0\0\0")),
      RegWrite::Set(cu, u"", u"x", RegType::Dword, Bytes("\x01\0\0\0")),
  };
  EXPECT_EQ(reg->Apply(refused, 0), RegResult::Failed);
  RegValue v;
  ASSERT_EQ(reg->QueryValue(cu, u"Card", u"Name", &v), RegResult::Ok);
  EXPECT_EQ(v.data, Bytes("old"));
  EXPECT_EQ(reg->QueryValue(cu, u"Card", u"Pin", &v), RegResult::Ok);
  EXPECT_FALSE(reg->KeyExists(cu, u"Card\\Kind"));

  // In order: a value set twice keeps the last; deleting what is not there is no failure; a
  // key is made with its parents.
  const std::vector<RegWrite> batch = {
      RegWrite::Set(cu, u"Card", u"name", RegType::Sz, Bytes("new")),
      RegWrite::Delete(cu, u"Card", u"Pin"),
      RegWrite::Delete(cu, u"Card", u"Absent"),
      RegWrite::Delete(cu, u"NoKey", u"Absent"),
      RegWrite::Set(cu, u"Card\\Kind\\Deep", u"Access", RegType::Binary, Bytes("0800")),
      RegWrite::Set(cu, u"Card", u"Name", RegType::Sz, Bytes("newer")),
  };
  ASSERT_EQ(reg->Apply(batch, 0), RegResult::Ok);
  auto card = zorvex::test::ValuesOf(*reg, cu, u"Card");
  ASSERT_EQ(card.size(), 1u);
  EXPECT_EQ(card[0].name, u"Name");  // the first spelling stays
  EXPECT_EQ(card[0].data, Bytes("newer"));
  EXPECT_TRUE(reg->KeyExists(cu, u"Card\\Kind"));
  ASSERT_EQ(reg->QueryValue(cu, u"card\\kind\\deep", u"ACCESS", &v), RegResult::Ok);
  EXPECT_EQ(v.type, RegType::Binary);
  EXPECT_EQ(v.data, Bytes("0800"));
  EXPECT_FALSE(reg->KeyExists(cu, u"NoKey"));
  EXPECT_EQ(reg->Apply({}, 0), RegResult::Ok);
}

TEST_P(RegistryContract, ASetOfReadsAnswersEveryValue) {
  ASSERT_TRUE(schema::Write(*reg, schema::kName, u"Travel card"));
  ASSERT_TRUE(schema::Write(*reg, schema::kHomeCountryCode, 44));
  std::vector<RegRead> reads = {
      schema::ReadOf(schema::kName), schema::ReadOf(schema::kHomeCountryCode),
      schema::ReadOf(schema::kPin), schema::ReadOf(schema::kLength, &schema::kLocalKey)};
  ASSERT_EQ(reg->QueryValues(reads), RegResult::Ok);
  EXPECT_EQ(schema::ValueOf(reads[0], schema::kName, TypeCheck::Strict), u"Travel card");
  EXPECT_EQ(schema::ValueOf(reads[1], schema::kHomeCountryCode, TypeCheck::Strict), 44u);
  EXPECT_EQ(reads[2].result, RegResult::NotFound);  // no such value
  EXPECT_EQ(reads[3].result, RegResult::NotFound);  // no such key
  EXPECT_EQ(schema::ValueOf(reads[2], schema::kPin), std::nullopt);
  // Decoded by the rules of single reads: a strict reader refuses another type.
  EXPECT_EQ(schema::ValueOf(reads[0], schema::kHomeCountryCode, TypeCheck::Strict), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(All, RegistryContract, ::testing::ValuesIn(AllRegistryFactories()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zorvex::platform
