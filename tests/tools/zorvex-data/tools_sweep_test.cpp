// The store verbs of zorvex-data as real processes with ZORVEX_FAULTS failing each of their
// file writes, renames, reads and registry writes in turn, on a real device (files, registry,
// secrets key): after every run profiles.dat is whole and every PIN it refers to opens, and a
// run that did not complete its change exits non-zero with a message.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/registry_schema.h"
#include "core/stores.h"
#include "core/table_file.h"
#include "platform/base/device.h"
#include "platform/files/device_files.h"
#include "platform/files/files.h"
#include "platform/secrets/sodium_secrets.h"
#include "platform/services/device_services.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace zorvex::test {
namespace {

namespace fs = std::filesystem;
using platform::Device;

const fs::path kTool = fs::path(ZORVEX_BUILD_DIR) / "bin" / "zorvex-data";
const std::u16string kInstall(schema::kDefaultInstallDir);

struct Profile {
  std::u16string name, pin;
  bool operator==(const Profile&) const = default;
};

class ToolsSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Devices in memory where there is a memory file system: every write syncs.
    if (fs::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
  }

  // A fresh device with "InstallDir", the tables, and one profile "Old" with PIN 1111.
  void MakeDevice() {
    root.emplace();
    device.emplace(root->path());
    std::string error;
    auto reg = platform::OpenDeviceRegistry(*device, &error);
    ASSERT_TRUE(reg) << error;
    ASSERT_TRUE(schema::Write(*reg, schema::kInstallDir, kInstall));
    auto install = device->HostPath(kInstall);
    fs::create_directories(*install);
    auto put = [&](const char* name, std::string_view text) {
      test::PutHostTable(*install / name, text);
    };
    put("country.dat", "1;United Kingdom;44\r\n2;France;33\r\n");
    put("manufacturers.dat", "7;acme;Acme Cards\r\n");
    put("acme.dat", "33;0800111;\r\n44;0800444;\r\n");
    auto run = Run({"profiles", "add", "--name", "Old", "--account", "1", "--provider", "7",
                    "--home-country", "1", "--pin", "1111"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }

  test::ToolRun Run(const std::vector<std::string>& args, const std::string& faults = "") {
    std::map<std::string, std::string> env{{"ZORVEX_DEVICE", root->path().string()}};
    if (!faults.empty()) env["ZORVEX_FAULTS"] = faults;
    return test::RunTool(kTool, args, scratch.path(), {}, env);
  }

  // The profiles as a program of the device reads them; a profiles.dat that does not load
  // whole or a PIN that does not open fails the test.
  std::vector<Profile> Profiles() {
    platform::DeviceFileSystem files(*device);
    platform::SodiumSecrets secrets(device->SecretsDir());
    ProfileStore store;
    EXPECT_TRUE(store.Load(files, kInstall + std::u16string(kProfilesFile)))
        << "profiles.dat is not whole";
    std::vector<Profile> out;
    for (size_t i = 0; i < store.size(); ++i) {
      auto pin = GetPin(*store.Get(i), secrets);
      EXPECT_TRUE(pin) << "the PIN of profile " << i << " does not open";
      out.push_back({store.Get(i)->name.str(), pin.value_or(u"<lost>")});
    }
    return out;
  }

  // Runs args with the nth call of op failing (n = 1, 2, ... until a run meets no fault) on a
  // fresh device each time (prepare runs first); check runs after each.
  void Sweep(FaultOp op, bool persistent, const std::vector<std::string>& args,
             const std::function<void()>& prepare,
             const std::function<void(const test::ToolRun&, bool faulted)>& check) {
    for (int n = 1;; ++n) {
      const std::string faults = std::string(platform::FaultOpName(op)) + ":" + std::to_string(n) +
                                 (persistent ? ":persistent" : "");
      SCOPED_TRACE(faults);
      MakeDevice();
      prepare();
      auto run = Run(args, faults);
      const bool faulted = run.err.find("zorvex: injected fault:") != std::string::npos;
      if (run.exitCode != 0) {
        EXPECT_TRUE(faulted) << run.err;
        EXPECT_NE(run.err.find("zorvex-data: "), std::string::npos) << run.err;
      }
      check(run, faulted);
      if (::testing::Test::HasFatalFailure()) return;
      if (!faulted) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // A plan the program never met would make every sweep pass unseen.
        EXPECT_GT(n, 1) << "no call of the tool met the fault plan";
        return;
      }
      ASSERT_LT(n, 60) << "still meeting faults after 60 runs";
    }
  }

  test::TempDir scratch;
  std::optional<test::TempDir> root;
  std::optional<Device> device;
  const std::vector<Profile> kOld = {{u"Old", u"1111"}};
  const std::vector<Profile> kBoth = {{u"Old", u"1111"}, {u"New", u"2222"}};
};

TEST_F(ToolsSweepTest, AddingAProfileFailingAnywhereKeepsEveryPinAndSaysSo) {
  const std::vector<std::string> add = {"profiles", "add",        "--name", "New",   "--account",
                                        "2",        "--provider", "7",      "--pin", "2222"};
  // Adding a profile writes and renames; it removes no file, so removals have no point to fail.
  for (FaultOp op : {FaultOp::FileWrite, FaultOp::FileRename}) {
    for (bool persistent : {false, true}) {
      Sweep(
          op, persistent, add, [] {},
          [&](const test::ToolRun& run, bool) {
            auto profiles = Profiles();
            if (run.exitCode == 0) {
              EXPECT_EQ(profiles, kBoth) << "the tool said it succeeded\n" << run.err;
            } else {
              EXPECT_TRUE(profiles == kOld || profiles == kBoth);
            }
          });
    }
  }
}

TEST_F(ToolsSweepTest, PublishingFailingAnywhereNeverLeavesAPlainOrLostPinAndSaysSo) {
  const std::vector<std::string> publish = {"publish", "--location", "2"};
  auto prepare = [&] {
    auto run = Run({"profiles", "add", "--name", "New", "--account", "2", "--provider", "7",
                    "--home-country", "1", "--pin", "2222"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = Run({"profiles", "select", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  };
  // Every point of publishing is swept in process (publish_sweep_test); here, as a registry
  // that stops taking writes at each point would, and with the files failing.
  auto check = [&](const test::ToolRun& run, bool) {
    EXPECT_EQ(Profiles(), kBoth);
    std::string error;
    auto reg = platform::OpenDeviceRegistry(*device, &error);
    ASSERT_TRUE(reg) << error;
    platform::SodiumSecrets secrets(device->SecretsDir());
    auto pin = schema::Read(*reg, schema::kPin);
    if (pin) {
      EXPECT_TRUE(platform::IsProtected(*pin)) << "a plain PIN was published";
      EXPECT_TRUE(secrets.Unprotect(*pin)) << "the published PIN does not open";
    }
    if (run.exitCode == 0) {
      EXPECT_EQ(schema::Read(*reg, schema::kName), u"New") << run.err;
      EXPECT_EQ(pin ? secrets.Unprotect(*pin) : std::nullopt, u"2222") << run.err;
      EXPECT_EQ(schema::Read(*reg, schema::kCountryCode), 33u) << run.err;
    }
  };
  Sweep(FaultOp::RegistryWrite, true, publish, prepare, check);
  Sweep(FaultOp::FileWrite, false, publish, prepare, check);
}

}  // namespace
}  // namespace zorvex::test
