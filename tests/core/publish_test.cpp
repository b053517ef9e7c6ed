// Publishing the settings into the registry defaults, as the settings applet's OK does.
#include "core/publish.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/registry_schema.h"
#include "platform/base/text.h"
#include "platform/files/memory_files.h"
#include "platform/registry/memory_registry.h"
#include "platform/secrets/sodium_secrets.h"
#include "tests/support/registry_lists.h"
#include "tests/support/table_fixture.h"

namespace zorvex {
namespace {

using platform::Hive;
using platform::MemoryRegistry;
using platform::MemorySecrets;
using Outcome = PublishResult::Outcome;

constexpr std::u16string_view kDir = u"\\Program Files\\Orvane\\Zorvex\\";

// Logs every file replace into the same list as the registry's changes, to check the order.
class LoggingFiles : public platform::MemoryFileSystem {
 public:
  explicit LoggingFiles(std::vector<std::string>* log) : log_(log) {}
  bool ReplaceFile(std::u16string_view path, std::span<const uint8_t> data) override {
    std::string name = platform::Utf16ToUtf8(path.substr(path.rfind(u'\\') + 1));
    log_->push_back("file " + name);
    return MemoryFileSystem::ReplaceFile(path, data);
  }

 private:
  std::vector<std::string>* log_;
};

// Logs where each batch of the registry begins and ends, and every write made outside one.
class BatchLoggingRegistry : public MemoryRegistry {
 public:
  explicit BatchLoggingRegistry(std::vector<std::string>* log) : log_(log) {}
  platform::RegResult Apply(std::span<const platform::RegWrite> batch,
                            uint32_t maxWaitMs) override {
    log_->push_back("batch {");
    auto result = MemoryRegistry::Apply(batch, maxWaitMs);
    log_->push_back("}");
    return result;
  }
  platform::RegResult SetValue(Hive hive, std::u16string_view key, std::u16string_view name,
                               platform::RegType type, std::span<const uint8_t> data) override {
    log_->push_back("single write:");
    return MemoryRegistry::SetValue(hive, key, name, type, data);
  }
  platform::RegResult DeleteValue(Hive hive, std::u16string_view key,
                                  std::u16string_view name) override {
    log_->push_back("single delete:");
    return MemoryRegistry::DeleteValue(hive, key, name);
  }

 private:
  std::vector<std::string>* log_;
};

class PublishTest : public ::testing::Test {
 protected:
  PublishTest() : reg(&log), files(&log) {
    schema::Write(reg, schema::kInstallDir, kDir);
    PutTable(u"country.dat", "1;United Kingdom;44\r\n2;France;33\r\n3;Atlantis;999\r\n");
    PutTable(u"manufacturers.dat", "7;acme;Acme Cards\r\n8;gone;Gone Cards\r\n");
    PutTable(u"acme.dat", "44;0800444;\r\n33;0800111; (evenings)\r\n33;0800222;\r\n");
    reg.OnChange([this](Hive, const std::u16string& key, const std::u16string& name) {
      std::u16string k = key.substr(key.rfind(u'\\') + 1);
      log.push_back(platform::Utf16ToUtf8(k + u"/" + name));
    });
    env.registry = &reg;
    env.files = &files;
    env.secrets = &secrets;
    profiles.Load(files, Path(u"profiles.dat"));
  }

  std::u16string Path(std::u16string_view name) {
    return std::u16string(kDir) + std::u16string(name);
  }
  void PutTable(std::u16string_view name, std::string_view text) {
    test::PutTable(files, Path(name), text);
  }
  // A selected profile of provider 7 at home in the United Kingdom.
  ProfileRecord& AddProfile(uint32_t providerId = 7) {
    size_t i = profiles.Add();
    ProfileRecord& p = *profiles.Get(i);
    p.name.Assign(u"Travel card");
    p.accountNumber.Assign(u"5550001");
    EXPECT_TRUE(SetPin(p, u"8642", secrets));
    p.providerId = providerId;
    p.homeCountryId = 1;
    p.homeCountryCode = 44;
    profiles.Select(i);
    return p;
  }
  PublishResult Publish(std::optional<ChosenLocation> chosen, bool enable = true) {
    log.clear();
    return PublishSettings(env, profiles, cardSettings, tables, enable, chosen);
  }

  std::optional<uint32_t> Dword(const schema::DwordValue& v, const schema::KeyDef* key = nullptr) {
    return schema::Read(reg, v, platform::TypeCheck::Strict, key);
  }
  std::optional<std::u16string> String(const schema::StringValue& v,
                                       const schema::KeyDef* key = nullptr) {
    return schema::Read(reg, v, platform::TypeCheck::Strict, key);
  }
  std::vector<uint8_t> Sequence(const schema::KeyDef& key) {
    platform::RegValue v;
    reg.QueryValue(key.hive, key.path, schema::kSequence.name, &v);
    return v.data;
  }

  std::vector<std::string> log;
  BatchLoggingRegistry reg;
  LoggingFiles files;
  MemorySecrets secrets;
  platform::Env env;
  ProfileStore profiles;
  CardSettingsStore cardSettings;
  ReferenceTables tables;
  const schema::KeyDef* intl = &schema::kInternationalKey;
  const schema::KeyDef* local = &schema::kLocalKey;
};

TEST_F(PublishTest, WritesEverythingInTheOrderOfTheOk) {
  AddProfile();
  const uint8_t seq[] = {1, 0, 5, 0, 2, 0, 3, 0, 4, 0};
  cardSettings.Load(files, Path(u"settings.dat"));
  CardSettingsRecord& r = cardSettings.FindOrCreate(7, 33, 44);
  SetAccessNumber(r, CallKind::International, u"0800999");
  SetSequence(r, CallKind::International, seq);
  SetSequence(r, CallKind::Local, seq);  // a sequence without access number is not published

  PublishResult result = Publish(ChosenLocation{2, u"France"});
  EXPECT_TRUE(result.profilesSaved);
  EXPECT_TRUE(result.settingsSaved);
  EXPECT_EQ(result.outcome, Outcome::Published);

  // The files first; then every registry value in one transaction, so that no reader ever sees
  // the new card's name with the old card's PIN or access number.
  const std::vector<std::string> expected = {
      "file profiles.pin",
      "file profiles.dat",
      "file settings.dat",
      "batch {",
      "Zorvex/Enable",
      "Zorvex/CurrentLocation",
      "Defaults/Name",
      "Defaults/AccountNumber",
      "Defaults/PIN",
      "Defaults/HomeCountryCode",
      "Defaults/CountryCode",
      "Defaults/CountryName",
      "International/Length",
      "International/Sequence",
      "International/AccessNumber",
      "Local/Length",
      "Local/Sequence",
      "Local/AccessNumber",
      "}",
  };
  EXPECT_EQ(log, expected);

  EXPECT_EQ(Dword(schema::kEnable), 1u);
  EXPECT_EQ(Dword(schema::kCurrentLocation), 2u);
  EXPECT_EQ(String(schema::kName), u"Travel card");
  EXPECT_EQ(String(schema::kAccountNumber), u"5550001");
  auto pin = String(schema::kPin);
  ASSERT_TRUE(pin);
  EXPECT_TRUE(platform::IsProtected(*pin));
  EXPECT_EQ(secrets.Unprotect(*pin), u"8642");
  EXPECT_EQ(Dword(schema::kHomeCountryCode), 44u);
  EXPECT_EQ(Dword(schema::kCountryCode), 33u);
  EXPECT_EQ(String(schema::kCountryName), u"France");

  std::vector<uint8_t> seq128(128, 0);
  std::copy(std::begin(seq), std::end(seq), seq128.begin());
  EXPECT_EQ(Dword(schema::kLength, intl), 10u);
  EXPECT_EQ(Sequence(*intl), seq128);
  EXPECT_EQ(String(schema::kAccessNumber, intl), u"0800999");
  // Local has a sequence but no access number: Length 0 and the provider's first number.
  EXPECT_EQ(Dword(schema::kLength, local), 0u);
  EXPECT_EQ(Sequence(*local), std::vector<uint8_t>(128, 0));
  EXPECT_EQ(String(schema::kAccessNumber, local), u"0800111");
}

TEST_F(PublishTest, UnconfiguredKindsGetTheProvidersFirstNumberForTheLocation) {
  AddProfile();
  struct Case {
    uint32_t location;
    const char16_t* access;
  } cases[] = {
      {2, u"0800111"},  // France: the first of two numbers
      {1, u"0800444"},  // United Kingdom
      {3, u""},         // no number for this location
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(Publish(ChosenLocation{c.location, u""}).outcome, Outcome::Published);
    for (auto key : {intl, local}) {
      EXPECT_EQ(Dword(schema::kLength, key), 0u);
      EXPECT_EQ(Sequence(*key).size(), 128u);
      EXPECT_EQ(String(schema::kAccessNumber, key), c.access);
    }
  }
  EXPECT_FALSE(files.Exists(Path(u"settings.dat")));  // no card settings: nothing saved
  EXPECT_FALSE(String(schema::kCountryName));         // no location text: no name
}

TEST_F(PublishTest, NameIsDeletedWithoutProfileOrLocation) {
  schema::Write(reg, schema::kName, u"Old card");
  schema::Write(reg, schema::kCountryCode, 49);

  // No profile at all.
  EXPECT_EQ(Publish(ChosenLocation{2, u"France"}).outcome, Outcome::NameDeleted);
  EXPECT_FALSE(String(schema::kName));
  EXPECT_EQ(Dword(schema::kCurrentLocation), 2u);
  EXPECT_EQ(Dword(schema::kCountryCode), 49u);  // nothing else is published
  EXPECT_TRUE(files.Exists(Path(u"profiles.dat")));

  // A profile, but no location chosen and none stored.
  AddProfile();
  schema::Write(reg, schema::kCurrentLocation, 0);
  schema::Write(reg, schema::kName, u"Old card");
  EXPECT_EQ(Publish(std::nullopt, false).outcome, Outcome::NameDeleted);
  EXPECT_FALSE(String(schema::kName));
  EXPECT_EQ(Dword(schema::kEnable), 0u);

  // The stored location serves when the page made no choice.
  schema::Write(reg, schema::kCurrentLocation, 1);
  EXPECT_EQ(Publish(std::nullopt).outcome, Outcome::Published);
  EXPECT_EQ(Dword(schema::kCountryCode), 44u);

  // Deleting the last profile: publishing deletes "Name" again.
  profiles.Delete(0);
  EXPECT_EQ(Publish(std::nullopt).outcome, Outcome::NameDeleted);
  EXPECT_FALSE(String(schema::kName));
}

// The card settings page shown with nothing chosen in its list (country.dat unreadable, or the
// stored location not in it) hands over location 0: the stored location is kept and used,
// never replaced by 0, which would delete the published card. A stored location the table
// does not have leaves no values of an earlier location behind.
TEST_F(PublishTest, ALocationOfZeroKeepsTheStoredOne) {
  AddProfile();
  for (uint32_t stored : {2u, 826u}) {  // France; an id country.dat does not have
    SCOPED_TRACE(stored);
    schema::Write(reg, schema::kCurrentLocation, stored);
    schema::Write(reg, schema::kCountryName, u"France");
    PublishResult result = Publish(ChosenLocation{0, u""});
    EXPECT_EQ(result.location, stored);
    EXPECT_EQ(Dword(schema::kCurrentLocation), stored);
    EXPECT_EQ(String(schema::kName), u"Travel card");
    if (stored == 2) {
      EXPECT_EQ(result.outcome, Outcome::Published);
      EXPECT_EQ(String(schema::kCountryName), u"France");  // no empty name over the stored one
      EXPECT_EQ(Dword(schema::kCountryCode), 33u);
    } else {
      EXPECT_EQ(result.outcome, Outcome::NoCountry);
      EXPECT_FALSE(String(schema::kCountryName));
      EXPECT_FALSE(Dword(schema::kCountryCode));
    }
  }
}

// A number stored with its comment (an older editor, or a script) is published without it.
TEST_F(PublishTest, TheAccessNumberIsPublishedWithoutItsComment) {
  ProfileRecord& profile = AddProfile();
  cardSettings.Load(files, Path(u"settings.dat"));
  CardSettingsRecord& record =
      cardSettings.FindOrCreate(profile.providerId, 33, profile.homeCountryCode);
  SetAccessNumber(record, CallKind::International, u"03023125101(Berlin)");
  SetAccessNumber(record, CallKind::Local, u"0800 (x) 123");
  EXPECT_EQ(Publish(ChosenLocation{2, u"France"}).outcome, Outcome::Published);
  EXPECT_EQ(String(schema::kAccessNumber, intl), u"03023125101");
  EXPECT_EQ(String(schema::kAccessNumber, local), u"0800");
}

TEST_F(PublishTest, MissingTablesAreIgnored) {
  AddProfile();
  Publish(ChosenLocation{2, u"France"});
  ASSERT_EQ(String(schema::kAccessNumber, intl), u"0800111");  // acme.dat is now loaded

  // A provider whose file is missing, or one not in manufacturers.dat, finds no numbers; the
  // numbers of the provider loaded before are not taken for its own.
  for (uint32_t provider : {8u, 9u}) {
    SCOPED_TRACE(provider);
    profiles.Get(0)->providerId = provider;
    EXPECT_EQ(Publish(ChosenLocation{2, u"France"}).outcome, Outcome::Published);
    EXPECT_EQ(String(schema::kAccessNumber, intl), u"");
    EXPECT_EQ(String(schema::kAccessNumber, local), u"");
    EXPECT_EQ(Dword(schema::kLength, local), 0u);
  }

  // Without country.dat the profile is published and the location is not: what an earlier
  // publish wrote for its location goes too, or the dialog would dial this card's account
  // and PIN after another card's access number. It then reads the data files.
  ProfileRecord& other = *profiles.Get(profiles.Add());
  other.name.Assign(u"Other card");
  other.providerId = 7;
  profiles.Select(1);
  tables.Clear();
  files.RemoveFile(Path(u"country.dat"));
  EXPECT_EQ(Publish(ChosenLocation{2, u"France"}).outcome, Outcome::NoCountry);
  EXPECT_EQ(String(schema::kName), u"Other card");
  EXPECT_FALSE(Dword(schema::kCountryCode));
  EXPECT_FALSE(String(schema::kCountryName));
  for (const schema::KeyDef* kind : {intl, local}) {
    EXPECT_FALSE(String(schema::kAccessNumber, kind));
    EXPECT_FALSE(Dword(schema::kLength, kind));
    EXPECT_TRUE(zorvex::test::ValuesOf(reg, kind->hive, kind->path).empty());
  }
}

TEST_F(PublishTest, CardSettingsAreReadFromTheFileWhenTheStoreIsEmpty) {
  AddProfile();
  {
    CardSettingsStore onDisk;
    onDisk.Load(files, Path(u"settings.dat"));
    SetAccessNumber(onDisk.FindOrCreate(7, 33, 44), CallKind::Local, u"0800777");
    ASSERT_TRUE(onDisk.Save());
  }
  const std::string before = *files.Get(Path(u"settings.dat"));
  Publish(ChosenLocation{2, u""});
  EXPECT_EQ(String(schema::kAccessNumber, local), u"0800777");
  EXPECT_EQ(String(schema::kAccessNumber, intl), u"0800111");
  EXPECT_EQ(*files.Get(Path(u"settings.dat")), before);
  EXPECT_EQ(std::count(log.begin(), log.end(), "file settings.dat"), 0);
}

TEST_F(PublishTest, APinThatCannotBeProtectedIsNotPublished) {
  // An older profiles.dat with a plain PIN, and no key to protect it.
  ProfileRecord& p = AddProfile();
  p.protectedPin.clear();
  p.pinField.Assign(u"8642");
  schema::Write(reg, schema::kName, u"Card before");
  schema::Write(reg, schema::kPin, u"ZVP1:before");
  secrets.FailProtect(true);
  PublishResult result = Publish(ChosenLocation{2, u"France"});
  EXPECT_FALSE(result.profilesSaved);
  // Nothing reaches the registry that the files do not hold: the card published before stays,
  // whole, and the plain PIN is never published.
  EXPECT_TRUE(result.defaultsSkipped);
  EXPECT_FALSE(result.defaultsWritten);
  EXPECT_EQ(String(schema::kPin), u"ZVP1:before");
  EXPECT_EQ(String(schema::kName), u"Card before");
  EXPECT_EQ(std::count(log.begin(), log.end(), "batch {"), 0);
}

}  // namespace
}  // namespace zorvex
