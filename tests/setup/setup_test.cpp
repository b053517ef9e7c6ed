// The setup library's hooks: starting the service after installation (or asking for a
// restart), stopping it before removal, and the control-panel applet touch of the touch build.
#include <gtest/gtest.h>

#include "platform/shell/device_shell.h"
#include "setup/setup_hooks.h"
#include "setup/setup_strings.h"
#include "tests/service/service_fixture.h"

namespace zorvex::test {
namespace {

// What the fake services host saw, reachable from plain function pointers.
struct FakeServices {
  // Returned by FakeActivate; the failure table sets it to 0 or 7 for each case.
  uint32_t activateResult = 7;
  // RunUninstallInit passes whatever FakeGetHandle returns to DeregisterService, which is why 9
  // shows up in deregistered.
  uint32_t handle = 9;
  std::vector<std::u16string> activated;
  std::vector<uint32_t> contexts;
  std::vector<std::u16string> handlesAsked;
  std::vector<uint32_t> deregistered;
};
// The fakes are plain function pointers with no user data, so they reach the fixture's
// FakeServices through this global, which is set in SetUp and cleared in TearDown.
FakeServices* services = nullptr;

uint32_t FakeActivate(const char16_t* name, uint32_t context) {
  services->activated.emplace_back(name);
  services->contexts.push_back(context);
  return services->activateResult;
}
uint32_t FakeGetHandle(const char16_t* instance, char16_t*, uint32_t*) {
  services->handlesAsked.emplace_back(instance);
  return services->handle;
}
int32_t FakeDeregister(uint32_t handle) {
  services->deregistered.push_back(handle);
  return 1;
}

class RecordingShell : public SetupShell {
 public:
  // Records every box and returns the canned answer. The default kIdNo declines the restart.
  int MessageBox(uintptr_t owner, std::u16string_view text, std::u16string_view caption,
                 uint32_t type) override {
    boxes.push_back({owner, std::u16string(text), std::u16string(caption), type});
    return answer;
  }
  void Restart() override { ++restarts; }
  std::optional<std::u16string> WindowsFolder() override { return folder; }
  uint32_t GetAttributes(std::u16string_view path) override {
    asked.emplace_back(path);
    auto it = attributes.find(std::u16string(path));
    // A path not in the map reports kNoFile, which is how a test models a missing applet.
    return it == attributes.end() ? kNoFile : it->second;
  }
  void SetAttributes(std::u16string_view path, uint32_t a) override {
    written.emplace_back(std::u16string(path), a);
  }

  struct Box {
    uintptr_t owner;
    std::u16string text, caption;
    uint32_t type;
  };
  int answer = platform::kIdNo;
  int restarts = 0;
  // With a trailing separator ("\\Windows\\"), the asked path is still "\\Windows\\Zorvex.cpl", so
  // the hook does not double the backslash.
  std::optional<std::u16string> folder = u"\\Windows";
  std::map<std::u16string, uint32_t> attributes;
  std::vector<std::u16string> asked;
  std::vector<std::pair<std::u16string, uint32_t>> written;
  std::vector<Box> boxes;
};

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override { services = &fake; }
  void TearDown() override { services = nullptr; }
  // Each flag leaves one export out of coredll.dll, so a test can take away a single function.
  void OfferCore(bool withActivate = true, bool withDeregister = true, bool withHandle = true) {
    std::map<std::string, void*> exports;
    if (withActivate) exports["ActivateService"] = reinterpret_cast<void*>(&FakeActivate);
    if (withHandle) exports["GetServiceHandle"] = reinterpret_cast<void*>(&FakeGetHandle);
    if (withDeregister) exports["DeregisterService"] = reinterpret_cast<void*>(&FakeDeregister);
    processes.AddLibrary(u"coredll.dll", exports);
  }

  FakeServices fake;
  RecordingProcesses processes;
  RecordingShell shell;
};

TEST_F(SetupTest, InstallExitActivatesTheServiceWithoutAsking) {
  OfferCore();
  EXPECT_EQ(RunInstallExit(processes, shell, SetupBuild::Keypad, 0x55), 0);
  EXPECT_EQ(fake.activated, std::vector<std::u16string>{u"Zorvex"});
  EXPECT_EQ(fake.contexts, std::vector<uint32_t>{0});
  EXPECT_TRUE(shell.boxes.empty());
  EXPECT_TRUE(shell.asked.empty()) << "the keypad build has no applet to touch";
}

TEST_F(SetupTest, FailedActivationAsksToRestartAndOnlyYesRestarts) {
  struct Case {
    bool coreLoads, hasActivate;
    uint32_t result;
    int answer;
    int restarts;
  };
  // Activation result 0, a missing ActivateService, and a missing coredll.dll all lead to one
  // restart box. For example, the case {true, true, 0, kIdNo, 0} shows the box and gets No, so
  // there are 0 restarts.
  for (Case c :
       {Case{true, true, 0, platform::kIdYes, 1}, Case{true, true, 0, platform::kIdNo, 0},
        Case{true, false, 7, platform::kIdYes, 1}, Case{false, true, 7, platform::kIdYes, 1}}) {
    RecordingProcesses p;
    RecordingShell s;
    fake.activateResult = c.result;
    s.answer = c.answer;
    if (c.coreLoads) {
      std::map<std::string, void*> exports;
      if (c.hasActivate) exports["ActivateService"] = reinterpret_cast<void*>(&FakeActivate);
      p.AddLibrary(u"coredll.dll", exports);
    }
    // The hook returns 0 even when activation fails.
    EXPECT_EQ(RunInstallExit(p, s, SetupBuild::Keypad, 0x55), 0);
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0].owner, 0x55u);
    EXPECT_EQ(s.boxes[0].text, u"Soft reset is needed.\rRestart now ?");
    EXPECT_EQ(s.boxes[0].caption, u"Orvane Zorvex");
    EXPECT_EQ(s.boxes[0].type, 0x24u);
    EXPECT_EQ(s.restarts, c.restarts);
  }
}

TEST_F(SetupTest, TouchBuildRewritesTheAppletAttributesBeforeActivating) {
  OfferCore();
  shell.attributes[u"\\Windows\\Zorvex.cpl"] = 0x21;
  // The value written back equals the one stored (0x21), so the test checks that the attributes
  // are read and then written unchanged.
  RunInstallExit(processes, shell, SetupBuild::Touch, 0);
  EXPECT_EQ(shell.written,
            (std::vector<std::pair<std::u16string, uint32_t>>{{u"\\Windows\\Zorvex.cpl", 0x21}}));
  EXPECT_EQ(fake.activated.size(), 1u);

  // No applet, or no Windows folder: nothing written, activation still runs.
  for (std::optional<std::u16string> folder :
       {std::optional<std::u16string>(u"\\Windows\\"), std::optional<std::u16string>()}) {
    RecordingShell s;
    s.folder = folder;
    RunInstallExit(processes, s, SetupBuild::Touch, 0);
    EXPECT_TRUE(s.written.empty());
    EXPECT_EQ(s.asked.size(), folder ? 1u : 0u);
    if (folder) {
      EXPECT_EQ(s.asked[0], u"\\Windows\\Zorvex.cpl");
    }
  }
  // There are three activations: one from the first run and one for each loop shell, all recorded
  // in the same fake.
  EXPECT_EQ(fake.activated.size(), 3u);
}

TEST_F(SetupTest, UninstallInitDeregistersTheRunningInstance) {
  OfferCore();
  EXPECT_EQ(RunUninstallInit(processes), 0);
  EXPECT_EQ(fake.handlesAsked, std::vector<std::u16string>{u"ZVS0:"});
  EXPECT_EQ(fake.deregistered, std::vector<uint32_t>{9});

  fake.handle = 0;  // no instance: nothing to deregister
  RunUninstallInit(processes);
  EXPECT_EQ(fake.deregistered.size(), 1u);
}

TEST_F(SetupTest, UninstallInitGoesOnWhenAFunctionIsMissing) {
  // handlesAsked stays empty even when only DeregisterService is missing, so GetServiceHandle is
  // not called unless both functions are present.
  for (auto [deregister, handle] : {std::pair{false, true}, std::pair{true, false}}) {
    RecordingProcesses p;
    fake.handlesAsked.clear();
    std::map<std::string, void*> exports;
    if (handle) exports["GetServiceHandle"] = reinterpret_cast<void*>(&FakeGetHandle);
    if (deregister) exports["DeregisterService"] = reinterpret_cast<void*>(&FakeDeregister);
    p.AddLibrary(u"coredll.dll", exports);
    EXPECT_EQ(RunUninstallInit(p), 0);
    EXPECT_TRUE(fake.handlesAsked.empty());
  }
  RecordingProcesses none;
  EXPECT_EQ(RunUninstallInit(none), 0);
  // No fake was ever called, so nothing was deregistered across the loop or the run without a
  // library.
  EXPECT_TRUE(fake.deregistered.empty());
}

TEST(SetupStringsTest, TableHoldsTheTwoStrings) {
  EXPECT_EQ(LoadSetupString(101), u"Soft reset is needed.\rRestart now ?");
  EXPECT_EQ(LoadSetupString(102), u"Orvane Zorvex");
  // An id outside the table yields an empty string.
  EXPECT_EQ(LoadSetupString(103), u"");
}

}  // namespace
}  // namespace zorvex::test
