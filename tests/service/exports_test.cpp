// The service library's exports: start and stop, the stream interface, self-registration and
// the "Use dialed number" menu command.
#include "service/exports.h"

#include <gtest/gtest.h>

#include "service/registration.h"
#include "tests/service/service_fixture.h"
#include "tests/support/registry_lists.h"

namespace zorvex::test {
namespace {

// Keeps every message the service sends, stamped with the clock in milliseconds since the clock's
// default start, and reports the fixed window below as the foreground one.
class RecordingKeySink : public KeySink {
 public:
  struct Sent {
    WindowHandle window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    // Lets tests check the pause between characters: with one 50 ms wait per character, the stamps
    // read 0, 50, 100 and so on.
    uint64_t atMs;  // the clock when it was sent
  };
  explicit RecordingKeySink(platform::ManualClock& clock) : clock_(clock) {}
  WindowHandle ForegroundWindow() override { return foreground; }
  void Send(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    // Now() minus the start is in FileTime ticks, and dividing by 10000 turns those into
    // milliseconds: a clock moved on by 50 ms gives 500000 ticks, which becomes 50.
    uint64_t ms =
        static_cast<uint64_t>(clock_.Now() - platform::ManualClock::kDefaultStart) / 10000;
    sent.push_back({window, message, wParam, lParam, ms});
  }
  std::u16string Typed() const {
    std::u16string out;
    // Rebuilds the typed text by taking each message's wParam as one UTF-16 character, so it is
    // only meaningful when every message recorded is a character message.
    for (const auto& s : sent) out += static_cast<char16_t>(s.wParam);
    return out;
  }
  // The tests check that every character goes to this window.
  WindowHandle foreground = 0x1234;
  std::vector<Sent> sent;

 private:
  platform::ManualClock& clock_;
};

// Each test runs against the fixture's world and key sink. TearDown stops the service even if the
// test never started it, so a started service cannot carry over into the next test.
class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseEnvironment(&world.env);
    UseKeySink(&keys);
  }
  void TearDown() override {
    ZVS_Deinit(1);
    UseEnvironment(nullptr);
    UseKeySink(nullptr);
  }
  // Starts the service in a world of its own, with the install directory stored or left out, then
  // makes one call so that Dialgate is started. It returns the module path of the first program
  // started, and switches back to the fixture's world before it returns.
  std::u16string InstallDirAfterInit(std::optional<std::u16string> stored) {
    ServiceWorld w;
    if (stored) w.SetString(schema::kInstallDir, *stored);
    UseEnvironment(&w.env);
    ZVS_Init(0);
    // Enable is written after ZVS_Init and the call is still taken over.
    w.SetDword(schema::kEnable, 1);
    w.phone.MakeCall(u"5550100");
    ZVS_Deinit(1);
    UseEnvironment(&world.env);
    auto started = w.processes.Started();
    return started.empty() ? u"(nothing started)" : started[0].module;
  }

  ServiceWorld world;
  // Declared after world, so world.clock exists when the sink takes its reference to it.
  RecordingKeySink keys{world.clock};
};

TEST_F(ExportsTest, InitCreatesTheSettingsKeyWithTheHandshakeCleared) {
  ASSERT_FALSE(world.registry.KeyExists(Hive::CurrentUser, schema::kSettingsKey.path));
  EXPECT_EQ(ZVS_Init(0), 1u);
  auto values =
      zorvex::test::ValuesOf(world.registry, Hive::CurrentUser, schema::kSettingsKey.path);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, u"MyMade");
  EXPECT_EQ(values[0].type, platform::RegType::Dword);
  // Only the handshake value is created, as a DWORD whose four bytes are all zero.
  EXPECT_EQ(values[0].data, (std::vector<uint8_t>{0, 0, 0, 0}));

  // A start after an earlier run clears a handshake left behind with nothing to clean up; the
  // own-call bit stays, as Dialgate may be about to dial.
  for (uint32_t left : {1u, 2u, 3u}) {
    world.SetDword(schema::kMyMade, left);
    EXPECT_EQ(ZVS_Deinit(1), 0);
    EXPECT_EQ(ZVS_Init(0), 1u);
    // Expects the stored value kept when it has the own-call bit, and 0 otherwise.
    EXPECT_EQ(world.Dword(schema::kMyMade), left & schema::kMyMadeOwnCall ? left : 0u) << left;
  }
}

TEST_F(ExportsTest, InstallDirectoryGetsItsBackslashAndDefaultsWhenMissing) {
  // A backslash is added only when the stored directory lacks one, so both spellings give the same
  // path.
  EXPECT_EQ(InstallDirAfterInit(u"\\Apps\\Card"), u"\\Apps\\Card\\Dialgate.exe");
  EXPECT_EQ(InstallDirAfterInit(u"\\Apps\\Card\\"), u"\\Apps\\Card\\Dialgate.exe");
  EXPECT_EQ(InstallDirAfterInit(std::nullopt), u"\\Program Files\\Orvane\\Zorvex\\Dialgate.exe");
}

TEST_F(ExportsTest, StartedServiceFollowsTheStatusAndStoppedOneDoesNot) {
  world.SetDword(schema::kEnable, 1);
  ZVS_Init(0);
  ASSERT_EQ(world.phone.MakeCall(u"+4930123456"), platform::kPhoneOk);
  EXPECT_EQ(world.processes.Started().size(), 1u);
  ZVS_Deinit(1);
  ASSERT_EQ(world.phone.MakeCall(u"+4930123456"), platform::kPhoneOk);
  EXPECT_EQ(world.processes.Started().size(), 1u);
  // A second start works again.
  ASSERT_EQ(world.phone.HangUp(), platform::kPhoneOk);
  ZVS_Init(0);
  ASSERT_EQ(world.phone.MakeCall(u"+4930123456"), platform::kPhoneOk);
  EXPECT_EQ(world.processes.Started().size(), 2u);
}

TEST_F(ExportsTest, StreamInterfaceResults) {
  // The output buffer is filled with 9s and actual is set to 77 beforehand, so any write by these
  // calls would show in the checks at the end.
  uint8_t in[4] = {1, 2, 3, 4}, out[4] = {9, 9, 9, 9};
  uint32_t actual = 77;
  EXPECT_EQ(ZVS_Open(1, 0, 0), 0u);
  EXPECT_EQ(ZVS_Close(1), 1);
  EXPECT_EQ(ZVS_Read(1, out, sizeof(out)), 0u);
  EXPECT_EQ(ZVS_Write(1, in, sizeof(in)), 0u);
  EXPECT_EQ(ZVS_Seek(1, 10, 0), 0u);
  for (uint32_t code : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(ZVS_IOControl(1, code, in, sizeof(in), out, sizeof(out), &actual), 1);
  }
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{9, 9, 9, 9}));
  EXPECT_EQ(actual, 77u);
  EXPECT_EQ(DllCanUnloadNow(), kSOk);
}

TEST_F(ExportsTest, RegistrationWritesExactlyTheMenuEntriesAndRemovesThem) {
  // Puts each value under the class key, its server key and the menu key into one string of key,
  // name, type number and raw data bytes, so that a single comparison covers the names, the types
  // and the contents.
  auto snapshot = [&] {
    std::vector<std::string> out;
    for (auto [hive, key] : {std::pair{Hive::ClassesRoot, ClassKeyPath()},
                             std::pair{Hive::ClassesRoot, InprocServerKeyPath()},
                             std::pair{Hive::LocalMachine, ShellMenuKeyPath()}}) {
      for (const auto& v : zorvex::test::ValuesOf(world.registry, hive, key)) {
        out.push_back(platform::Utf16ToUtf8(key + u"|" + v.name) + "|" +
                      std::to_string(static_cast<int>(v.type)) + "|" +
                      std::string(v.data.begin(), v.data.end()));
      }
    }
    return out;
  };
  // Registering twice must leave exactly one set of entries.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(DllRegisterServer(), kSOk);
  auto text = [](std::u16string_view s) { return platform::Utf16ToBytes(s, true); };
  EXPECT_EQ(snapshot(), (std::vector<std::string>{
                            "CLSID\\{4D99A542-728E-4844-AEE9-07A4E8F51405}||1|" +
                                text(u"Orvane Zorvex Menu Extension"),
                            "CLSID\\{4D99A542-728E-4844-AEE9-07A4E8F51405}\\InprocServer32||1|" +
                                text(u"ZorvexService.dll"),
                            "SOFTWARE\\Microsoft\\Shell\\Extensions\\ContextMenus\\Phone\\MSCProg\\"
                            "{4D99A542-728E-4844-AEE9-07A4E8F51405}||1|" +
                                text(u"Use dialed number"),
                            "SOFTWARE\\Microsoft\\Shell\\Extensions\\ContextMenus\\Phone\\MSCProg\\"
                            "{4D99A542-728E-4844-AEE9-07A4E8F51405}|DelayLoad|4|" +
                                std::string("\x01\0\0\0", 4)}));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(DllUnregisterServer(), kSOk);
  EXPECT_TRUE(snapshot().empty());
  EXPECT_FALSE(world.registry.KeyExists(Hive::ClassesRoot, ClassKeyPath()));
  EXPECT_FALSE(world.registry.KeyExists(Hive::LocalMachine, ShellMenuKeyPath()));
  // Unregistering removes only the extension's own menu key and leaves its parent in place.
  EXPECT_TRUE(world.registry.KeyExists(Hive::LocalMachine,
                                       u"SOFTWARE\\Microsoft\\Shell\\Extensions\\ContextMenus\\"
                                       u"Phone\\MSCProg"));
}

TEST_F(ExportsTest, MenuCommandTypesOnlyDialableCharactersWithAPauseEach) {
  auto stored = world.secrets.Protect(u"44 20-7946 x0018#*+,9");
  ASSERT_TRUE(stored);
  world.SetString(schema::kUseNumber, *stored);
  // Set to a non-null value so that the check below shows the call cleared it.
  void* object = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(DllGetClassObject(&kMenuExtensionClassId, &kMenuExtensionClassId, &object),
            kClassNotAvailable);
  EXPECT_EQ(object, nullptr);
  // Spaces, '-' and 'x' are dropped: the 21 stored characters become these 17.
  EXPECT_EQ(keys.Typed(), u"442079460018#*+,9");
  for (size_t i = 0; i < keys.sent.size(); ++i) {
    EXPECT_EQ(keys.sent[i].window, 0x1234u);
    EXPECT_EQ(keys.sent[i].message, 0x0102u);
    EXPECT_EQ(keys.sent[i].lParam, 1);
    EXPECT_EQ(keys.sent[i].atMs, 50 * i) << "character " << i;
  }
  // Seventeen waits of 50 ms, one per character, with each character sent 50 ms after the one
  // before it.
  EXPECT_EQ(world.clock.Sleeps(), std::vector<uint32_t>(17, 50));
  // The value is deleted once it has been used.
  EXPECT_FALSE(world.String(schema::kUseNumber));

  // One-shot: a second use types nothing.
  DllGetClassObject(&kMenuExtensionClassId, nullptr, &object);
  EXPECT_EQ(keys.sent.size(), 17u);
}

TEST_F(ExportsTest, MenuCommandTakesPlainTextAndConsumesAnEmptyValue) {
  for (auto [stored, typed] :
       {std::pair<std::u16string, std::u16string>{u"12a3", u"123"}, {u"", u""}}) {
    keys.sent.clear();
    world.SetString(schema::kUseNumber, stored);
    void* object = nullptr;
    DllGetClassObject(&kMenuExtensionClassId, nullptr, &object);
    EXPECT_EQ(keys.Typed(), typed);
    EXPECT_FALSE(world.String(schema::kUseNumber));
  }
}

TEST_F(ExportsTest, MenuCommandWithoutValueOrKeyTypesAndDeletesNothing) {
  void* object = nullptr;
  // The first call has no settings key at all. After Enable is written, the key exists but holds
  // no number to type.
  EXPECT_EQ(DllGetClassObject(&kMenuExtensionClassId, nullptr, &object), kClassNotAvailable);
  world.SetDword(schema::kEnable, 1);
  DllGetClassObject(&kMenuExtensionClassId, nullptr, &object);
  EXPECT_TRUE(keys.sent.empty());
  EXPECT_TRUE(world.clock.Sleeps().empty());
}

TEST_F(ExportsTest, OtherClassLeavesTheRegistryAlone) {
  world.SetString(schema::kUseNumber, u"123");
  ClassId other = kMenuExtensionClassId;
  // Flipping one bit gives a class ID that differs from the extension's own.
  other.data4[7] ^= 1;
  int changes = 0;
  // Counts every registry change, so any write or delete made for an unknown class would show.
  world.registry.OnChange([&](Hive, const std::u16string&, const std::u16string&) { ++changes; });
  void* object = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(DllGetClassObject(&other, nullptr, &object), kClassNotAvailable);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(world.String(schema::kUseNumber), u"123");
  EXPECT_TRUE(keys.sent.empty());
}

}  // namespace
}  // namespace zorvex::test
