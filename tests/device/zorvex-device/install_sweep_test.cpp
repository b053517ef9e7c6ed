// The package installer (zorvex-device install, with the setup library's hooks and the
// service's self-registration) run as a real process with ZORVEX_FAULTS failing each of its
// file writes, renames and registry writes in turn: no installed file is ever partial or left
// as a temporary, and an installation that does not end as a clean one does says so (exit
// code not 0, a one-line message).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/services/device_services.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/registry_lists.h"
#include "tests/support/temp_device.h"
#include "tests/support/tool_run.h"

namespace zorvex::test {
namespace {

namespace fs = std::filesystem;
using platform::Hive;

const fs::path kBuild = ZORVEX_BUILD_DIR;
const fs::path kPackage = kBuild / "package";

// A small package of the real pieces: the setup library, the service (which registers itself)
// and one table, with two registry values.
fs::path SmallPackage(const fs::path& dir) {
  fs::create_directories(dir / "files");
  fs::create_directories(dir / "setup");
  fs::copy_file(kPackage / "setup" / "ZorvexSetup.dll", dir / "setup" / "ZorvexSetup.dll");
  fs::copy_file(kPackage / "files" / "ZorvexService.dll", dir / "files" / "ZorvexService.dll");
  fs::copy_file(kPackage / "files" / "country.dat", dir / "files" / "country.dat");
  std::ofstream(dir / "package.manifest")
      << "package\tOrvane Zorvex\n"
      << "file\t\\Windows\\ZorvexService.dll\tfiles/ZorvexService.dll\n"
      << "file\t\\Program Files\\Orvane\\Zorvex\\country.dat\tfiles/country.dat\n"
      << "reg\tHKCU\t\\Software\\Orvane\\Zorvex\tInstallDir\tsz\t\\Program "
         "Files\\Orvane\\Zorvex\\\n"
      << "reg\tHKLM\tServices\\Zorvex\tDll\tsz\tZorvexService.dll\n"
      << "register\t\\Windows\\ZorvexService.dll\n"
      << "setup\tsetup/ZorvexSetup.dll\n";
  return dir;
}

// A file's contents, short enough to show in a failure: size and hash.
std::string Digest(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  return std::to_string(bytes.size()) + " bytes #" +
         std::to_string(std::hash<std::string>()(bytes));
}

// Every file of the device file system, by path relative to fs/.
std::map<std::string, std::string> Files(const test::TempDevice& device) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(device.device().FsRoot())) {
    if (e.is_regular_file()) out[fs::relative(e.path(), device.device().FsRoot())] = Digest(e);
  }
  return out;
}

// Every value of every hive, as "hive\key\name" -> type and data.
void Walk(platform::Registry& reg, Hive hive, const std::u16string& key,
          std::map<std::string, std::string>* out) {
  for (const auto& v : zorvex::test::ValuesOf(reg, hive, key)) {
    (*out)[std::to_string(int(hive)) + "\\" + platform::Utf16ToUtf8(key + u"\\" + v.name)] =
        std::to_string(int(v.type)) + ":" + std::to_string(v.data.size()) + " bytes #" +
        std::to_string(std::hash<std::string>()(std::string(v.data.begin(), v.data.end())));
  }
  for (const auto& sub : zorvex::test::SubkeysOf(reg, hive, key)) {
    Walk(reg, hive, key.empty() ? sub : key + u"\\" + sub, out);
  }
}
std::map<std::string, std::string> Values(const test::TempDevice& device) {
  std::string error;
  auto reg = platform::OpenDeviceRegistry(device.device(), &error);
  std::map<std::string, std::string> out;
  if (!reg) return out;
  for (Hive h : {Hive::ClassesRoot, Hive::CurrentUser, Hive::LocalMachine}) {
    Walk(*reg, h, u"", &out);
  }
  return out;
}

class InstallSweepTest : public ::testing::Test {
 protected:
  fs::path scratch;
  std::map<std::string, std::string> cleanFiles, cleanValues;
  std::map<std::string, std::string> createdValues;  // of a device just created

  void SetUp() override {
    ASSERT_TRUE(fs::exists(kPackage / "package.manifest")) << "build the package first";
    // Devices in memory where there is a memory file system: every write syncs.
    if (fs::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
    scratch = fs::temp_directory_path() / ("zvf" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    SmallPackage(scratch / "package");
    test::TempDevice device;
    createdValues = Values(device);
    auto run = Install(device, "");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    cleanFiles = Files(device);
    cleanValues = Values(device);
    ASSERT_TRUE(cleanFiles.count("Program Files/Orvane/Zorvex/country.dat"));
    ASSERT_GT(cleanValues.size(), 2u);  // the manifest's values and the service's registration
  }
  void TearDown() override { fs::remove_all(scratch); }

  test::ToolRun Install(const test::TempDevice& device, const std::string& faults) {
    std::map<std::string, std::string> env{{"ZORVEX_DEVICE", device.root().string()}};
    if (!faults.empty()) env["ZORVEX_FAULTS"] = faults;
    return test::RunTool(kBuild / "bin" / "zorvex-device",
                         {"install", (scratch / "package").string()}, scratch, {}, env);
  }

  // Installs with the nth call of op failing (and every one after, when persistent), n = 1,
  // 2, ... until an install meets no fault; check runs after each.
  void Sweep(FaultOp op, bool persistent,
             const std::function<void(const test::TempDevice&, const test::ToolRun&, bool faulted)>&
                 check) {
    for (int n = 1;; ++n) {
      const std::string faults = std::string(platform::FaultOpName(op)) + ":" + std::to_string(n) +
                                 (persistent ? ":persistent" : "");
      SCOPED_TRACE(faults);
      test::TempDevice device;
      auto run = Install(device, faults);
      const bool faulted = run.err.find("zorvex: injected fault:") != std::string::npos;
      check(device, run, faulted);
      if (!faulted) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // A plan the installer never met would make every sweep pass unseen.
        EXPECT_GT(n, 1) << "no call of the install met the fault plan";
        return;
      }
      ASSERT_LT(n, 60) << "the install still met a fault after 60 runs";
    }
  }
};

TEST_F(InstallSweepTest, AnInstallFailingAnywhereLeavesNoPartialOrTemporaryFile) {
  auto check = [&](const test::TempDevice& device, const test::ToolRun& run, bool faulted) {
    for (const auto& [path, digest] : Files(device)) {
      EXPECT_EQ(path.find(".tmp."), std::string::npos) << "a temporary file stayed: " << path;
      auto clean = cleanFiles.find(path);
      EXPECT_TRUE(clean != cleanFiles.end() && digest == clean->second)
          << "a partial or unknown file: " << path;
    }
    if (run.exitCode != 0) {
      EXPECT_TRUE(faulted) << run.err;
      EXPECT_NE(run.err.find("zorvex-device: "), std::string::npos) << run.err;
    }
  };
  Sweep(FaultOp::FileWrite, false, check);
  Sweep(FaultOp::FileWrite, true, check);
  Sweep(FaultOp::FileRename, false, check);
  Sweep(FaultOp::RegistryWrite, false, check);
  Sweep(FaultOp::RegistryWrite, true, check);
}

// An install that exits 0 left every file and value of a clean one: a file, a registry value,
// the libraries' self-registration (which reports no failure of its own) or the record of the
// installation that did not go in makes it fail. A first installation that fails is taken back
// (the device is as it was created) unless it says that taking it back failed too.
TEST_F(InstallSweepTest, AnInstallThatSaysItSucceededIsComplete) {
  auto check = [&](const test::TempDevice& device, const test::ToolRun& run, bool) {
    if (run.exitCode == 0) {
      EXPECT_EQ(Files(device), cleanFiles) << "the install said it succeeded\n" << run.err;
      EXPECT_EQ(Values(device), cleanValues) << "the install said it succeeded\n" << run.err;
    } else if (run.err.find("taking it back failed too") == std::string::npos) {
      EXPECT_TRUE(Files(device).empty()) << "a failed first install left files\n" << run.err;
      EXPECT_EQ(Values(device), createdValues) << "a failed first install left values\n" << run.err;
    }
  };
  Sweep(FaultOp::FileWrite, false, check);
  Sweep(FaultOp::FileRename, false, check);
  Sweep(FaultOp::RegistryWrite, false, check);
  Sweep(FaultOp::RegistryWrite, true, check);
}

// An uninstall that cannot list a key it would delete leaves the key (it may hold what is not
// the package's) and fails with a message; run again, it finishes.
TEST_F(InstallSweepTest, AnUninstallThatCannotReadAKeyLeavesItAndFails) {
  test::TempDevice device;
  ASSERT_EQ(Install(device, "").exitCode, 0);
  auto uninstall = [&](const std::string& faults) {
    std::map<std::string, std::string> env{{"ZORVEX_DEVICE", device.root().string()}};
    if (!faults.empty()) env["ZORVEX_FAULTS"] = faults;
    return test::RunTool(kBuild / "bin" / "zorvex-device", {"uninstall"}, scratch, {}, env);
  };
  auto keyExists = [&](Hive hive, std::u16string_view key) {
    std::string error;
    auto reg = platform::OpenDeviceRegistry(device.device(), &error);
    return reg && reg->KeyExists(hive, key);
  };
  ASSERT_TRUE(keyExists(Hive::LocalMachine, u"Services\\Zorvex"));

  auto failed = uninstall("registry-list:1:persistent");
  EXPECT_NE(failed.exitCode, 0);
  EXPECT_NE(failed.err.find("cannot read the registry key"), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("run the uninstall again"), std::string::npos) << failed.err;
  EXPECT_TRUE(keyExists(Hive::LocalMachine, u"Services\\Zorvex"));

  auto again = uninstall("");
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_FALSE(keyExists(Hive::LocalMachine, u"Services\\Zorvex"));
}

}  // namespace
}  // namespace zorvex::test
