// Publishing the settings (the applet's OK, "zorvex-data publish") with the platform failing at
// every registry write, file write and rename it meets: the user's files stay whole with every
// PIN, the published PIN is never plain and always opens, the published card is the one
// before or the new one and never a mix of both, and a publish that did not leave the new
// settings in place reports a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/publish.h"
#include "core/registry_schema.h"
#include "platform/base/text.h"
#include "platform/faults/faulty_files.h"
#include "platform/faults/faulty_registry.h"
#include "platform/files/memory_files.h"
#include "platform/registry/memory_registry.h"
#include "platform/secrets/sodium_secrets.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/registry_lists.h"
#include "tests/support/table_fixture.h"

namespace zorvex::test {
namespace {

using platform::FaultyFileSystem;
using platform::FaultyRegistry;
using platform::MemoryFileSystem;
using platform::MemoryRegistry;
using platform::MemorySecrets;

constexpr std::u16string_view kDir = u"\\Program Files\\Orvane\\Zorvex\\";
std::u16string Path(std::u16string_view name) {
  return std::u16string(kDir) + std::u16string(name);
}

class PublishSweepTest : public ::testing::Test {
 protected:
  MemoryFileSystem disk;
  FaultPlan plan;
  FaultyFileSystem files{disk, plan};
  MemorySecrets secrets;
  std::unique_ptr<MemoryRegistry> base;
  std::unique_ptr<FaultyRegistry> reg;
  platform::Env env;
  std::string oldProfiles, oldPins, oldSettings;

  void PutTable(std::u16string_view name, std::string text) {
    disk.Put(Path(name), test::Scrambled(text));
  }

  void SetUp() override {
    PutTable(u"country.dat", "1;United Kingdom;44\r\n2;France;33\r\n");
    PutTable(u"manufacturers.dat", "7;acme;Acme Cards\r\n");
    PutTable(u"acme.dat", "44;0800444;\r\n33;0800111;\r\n");
    // Two cards; the first is published.
    FreshRegistry();
    ProfileStore profiles;
    profiles.Load(disk, Path(kProfilesFile));
    for (auto [account, pin] : {std::pair{u"5550001", u"1111"}, {u"5550002", u"2222"}}) {
      ProfileRecord& p = *profiles.Get(profiles.Add());
      p.name.Assign(std::u16string(u"Card ") + account);
      p.accountNumber.Assign(account);
      ASSERT_TRUE(SetPin(p, pin, secrets));
      p.providerId = 7;
      p.homeCountryId = 1;
      p.homeCountryCode = 44;
    }
    profiles.Select(0);
    CardSettingsStore settings;
    settings.Load(disk, Path(kCardSettingsFile));
    SetAccessNumber(settings.FindOrCreate(7, 33, 44), CallKind::International, u"0800999");
    ReferenceTables tables;
    platform::Env clean{.registry = base.get(), .files = &disk, .secrets = &secrets};
    PublishResult r =
        PublishSettings(clean, profiles, settings, tables, true, ChosenLocation{1, u""});
    ASSERT_TRUE(r.profilesSaved && r.settingsSaved && r.defaultsWritten);
    ASSERT_EQ(r.outcome, PublishResult::Outcome::Published);
    oldProfiles = *disk.Get(Path(kProfilesFile));
    oldPins = *disk.Get(Path(u"profiles.pin"));
    oldSettings = *disk.Get(Path(kCardSettingsFile));
    for (const schema::KeyDef* key : kCardKeys) {
      snapshot.emplace_back(key, zorvex::test::ValuesOf(*base, key->hive, key->path));
    }
  }

  // The keys of the published card.
  static constexpr const schema::KeyDef* kCardKeys[] = {
      &schema::kDefaultsKey, &schema::kInternationalKey, &schema::kLocalKey};

  // A registry in the state of the first publish (only InstallDir before SetUp has run).
  std::vector<std::pair<const schema::KeyDef*, std::vector<platform::RegValue>>> snapshot;
  void FreshRegistry() {
    base = std::make_unique<MemoryRegistry>();
    schema::Write(*base, schema::kInstallDir, kDir);
    for (const auto& [key, values] : snapshot) {
      base->CreateKey(key->hive, key->path);
      for (const auto& v : values) base->SetValue(key->hive, key->path, v.name, v.type, v.data);
    }
    reg = std::make_unique<FaultyRegistry>(*base, plan);
    env = platform::Env{.registry = reg.get(), .files = &files, .secrets = &secrets};
  }

  std::optional<std::u16string> Published(const schema::StringValue& v) {
    return schema::Read(*base, v);
  }
  // Every value of the defaults and of both kinds of call, as stored (a PIN as its text).
  std::vector<std::string> Card() {
    std::vector<std::string> card;
    for (const schema::KeyDef* key : kCardKeys) {
      for (const auto& v : zorvex::test::ValuesOf(*base, key->hive, key->path)) {
        std::string data(v.data.begin(), v.data.end());
        if (platform::EqualsNoCase(v.name, schema::kPin.name)) {
          auto pin = Published(schema::kPin);
          data = platform::Utf16ToUtf8(pin ? secrets.Unprotect(*pin).value_or(u"?") : u"-");
        }
        card.push_back(platform::Utf16ToUtf8(v.name) + "=" + data);
      }
    }
    std::sort(card.begin(), card.end());
    return card;
  }
};

// The second card is chosen, travelling in France, and its card settings are edited.
PublishResult PublishSecondCard(const platform::Env& env, ProfileStore& profiles,
                                CardSettingsStore& settings) {
  profiles.Select(1);
  SetAccessNumber(settings.FindOrCreate(7, 33, 44), CallKind::Local, u"0800777");
  ReferenceTables tables;
  return PublishSettings(env, profiles, settings, tables, true, ChosenLocation{2, u"France"});
}

TEST_F(PublishSweepTest, APublishFailingAnywhereKeepsEveryPinAndReportsTheFailure) {
  const std::vector<std::string> cardBefore = Card();
  std::vector<std::string> cardAfter;
  {
    disk.Put(Path(kProfilesFile), oldProfiles);
    disk.Put(Path(u"profiles.pin"), oldPins);
    disk.Put(Path(kCardSettingsFile), oldSettings);
    FreshRegistry();
    ProfileStore profiles;
    CardSettingsStore settings;
    ASSERT_TRUE(profiles.Load(files, Path(kProfilesFile)));
    ASSERT_TRUE(settings.Load(files, Path(kCardSettingsFile)));
    ASSERT_TRUE(PublishSecondCard(env, profiles, settings).Succeeded());
    cardAfter = Card();
    ASSERT_NE(cardAfter, cardBefore);
  }
  int mixed = 0;
  for (FaultOp op : {FaultOp::RegistryWrite, FaultOp::FileWrite, FaultOp::FileRename}) {
    for (int length : kFaultLengths) {
      ProfileStore profiles;
      CardSettingsStore settings;
      PublishResult result;
      int runs = SweepFaults(
          plan, op, length,
          [&] {
            disk.Put(Path(kProfilesFile), oldProfiles);
            disk.Put(Path(u"profiles.pin"), oldPins);
            disk.Put(Path(kCardSettingsFile), oldSettings);
            FreshRegistry();
            profiles = ProfileStore();
            settings = CardSettingsStore();
            ASSERT_TRUE(profiles.Load(files, Path(kProfilesFile)));
            ASSERT_TRUE(settings.Load(files, Path(kCardSettingsFile)));
          },
          [&] { result = PublishSecondCard(env, profiles, settings); },
          [&](const SweepRun& run) {
            // The user's files: whole, and every PIN they refer to opens.
            ProfileStore onDisk;
            ASSERT_TRUE(onDisk.Load(disk, Path(kProfilesFile)));
            ASSERT_EQ(onDisk.size(), 2u);
            EXPECT_EQ(GetPin(*onDisk.Get(0), secrets), u"1111");
            EXPECT_EQ(GetPin(*onDisk.Get(1), secrets), u"2222");
            CardSettingsStore settingsOnDisk;
            EXPECT_TRUE(settingsOnDisk.Load(disk, Path(kCardSettingsFile)));

            // The published card: the one before or the new one, whole.
            const auto card = Card();
            EXPECT_TRUE(card == cardBefore || card == cardAfter) << "a mix of two cards";
            mixed += card == cardBefore || card == cardAfter ? 0 : 1;
            // The published PIN: never plain, always one of the cards' PINs.
            auto pin = Published(schema::kPin);
            ASSERT_TRUE(pin.has_value()) << "the published PIN was dropped";
            EXPECT_TRUE(platform::IsProtected(*pin));
            auto opened = secrets.Unprotect(*pin);
            EXPECT_TRUE(opened == u"1111" || opened == u"2222");

            const bool reportedSuccess =
                result.profilesSaved && result.settingsSaved && result.defaultsWritten;
            if (!run.faulted) {
              EXPECT_TRUE(reportedSuccess);
            }
            if (reportedSuccess) {
              EXPECT_EQ(onDisk.header().selected, 1u);
              EXPECT_EQ(Published(schema::kName), u"Card 5550002");
              EXPECT_EQ(Published(schema::kAccountNumber), u"5550002");
              EXPECT_EQ(opened, u"2222");
              EXPECT_EQ(schema::Read(*base, schema::kCountryCode), 33u);
              EXPECT_EQ(schema::Read(*base, schema::kAccessNumber, platform::TypeCheck::Lenient,
                                     &schema::CallKindKeyOf(1)),
                        u"0800777");
            }
          });
      EXPECT_GE(runs, 2) << "the publish met no fault at all";
    }
  }
  EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace zorvex::test
