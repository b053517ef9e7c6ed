// The services host and the package installer as real processes on a temporary device: the
// host starts, finds and stops services and survives broken entries; the built package
// installs, starts the service, and uninstalls without leaving anything behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/registry_schema.h"
#include "platform/base/text.h"
#include "platform/process/process.h"
#include "platform/registry/reg_key.h"
#include "platform/services/device_services.h"
#include "platform/services/services.h"
#include "tests/support/read_all.h"
#include "tests/support/temp_device.h"
#include "tests/support/wait_for.h"

namespace zorvex::test {
namespace {

namespace fs = std::filesystem;
using platform::Hive;
using test::RunOnDevice;
using test::TempDevice;

// Both process tests run the programs and the package from the build tree named at compile time,
// so they need a finished build. kBin holds the programs and kPackage holds the package.
const fs::path kBin = fs::path(ZORVEX_BUILD_DIR) / "bin";
const fs::path kPackage = fs::path(ZORVEX_BUILD_DIR) / "package";

// The services host of a temporary device, stopped with SIGTERM at the end.
class RunningHost {
 public:
  // The host gets the temporary device through ZORVEX_DEVICE, and its output goes to services.log
  // in the device root. ready_ turns true only once the pid file has content and the host is still
  // running afterwards. This catches a host that wrote its pid and then quit. A failed spawn, a
  // host that exits early, or a WaitFor timeout all leave ready_ false.
  explicit RunningHost(const TempDevice& device) : device_(device) {
    std::string error;
    process_ = platform::SpawnHostProgram(kBin / "zorvex-services", {},
                                          {"ZORVEX_DEVICE=" + device.root().string()},
                                          device.root() / "services.log", &error);
    EXPECT_TRUE(process_) << error;
    // WaitFor also stops as soon as the host has an exit code, so a host that dies at once is not
    // waited on until the timeout.
    ready_ = process_ && WaitFor([&] {
               return process_->ExitCode() ||
                      !test::ReadAll(platform::services_wire::PidPath(device.device())).empty();
             }) &&
             !process_->ExitCode();
    EXPECT_TRUE(ready_) << Log();
  }
  // Stopping in the destructor means a test that fails early leaves no host process behind. Stop
  // on a host that has already exited only reads its code.
  ~RunningHost() { Stop(); }
  // SIGTERM; the exit code, -1 when it had to be killed.
  int Stop() {
    // With no process the result is -1. With a process that already exited, its own code comes
    // back and no signal is sent.
    if (!process_ || process_->ExitCode()) return process_ ? *process_->ExitCode() : -1;
    ::kill(process_->Id(), SIGTERM);
    // If the host has not exited within the wait, it is terminated with -1, and that value is
    // reported, as is a missing exit code.
    if (process_->Wait(20000) != platform::WaitResult::Exited) process_->Terminate(-1);
    return process_->ExitCode().value_or(-1);
  }
  bool ready() const { return ready_; }
  // The whole services log serves as the failure message and as the text searched for the host's
  // messages.
  std::string Log() const { return test::ReadAll(device_.root() / "services.log"); }

 private:
  // This is a reference and not a copy, so a RunningHost must not outlive the TempDevice it was
  // built from.
  const TempDevice& device_;
  std::unique_ptr<platform::Process> process_;
  bool ready_ = false;
};

// Writes Services\<name> under LocalMachine with Prefix ZVS, so the instance name is the prefix,
// the index and a colon: index 0 gives "ZVS0:". An ASSERT failure here ends only this helper, not
// the calling test.
void RegisterService(platform::Registry& reg, std::u16string_view name, std::u16string_view dll,
                     uint32_t index, uint32_t flags) {
  std::u16string key = u"Services\\" + std::u16string(name);
  auto k = platform::RegKey::Create(reg, Hive::LocalMachine, key);
  ASSERT_TRUE(k);
  k->WriteString(u"Dll", dll);
  k->WriteString(u"Prefix", u"ZVS");
  k->WriteDword(u"Index", index);
  k->WriteDword(u"Flags", flags);
}

TEST(ServicesHostProcessTest, ActivatesFindsAndStopsServicesAndSurvivesBrokenOnes) {
  TempDevice device;
  // The setup DLL is copied in under a service-like name, so "Hollow" points at a real file that
  // lacks ZVS_Init.
  device.Install(kPackage / "files" / "ZorvexService.dll", "\\Windows\\ZorvexService.dll", false);
  device.Install(kPackage / "setup" / "ZorvexSetup.dll", "\\Windows\\NotAService.dll", false);
  std::string error;
  auto reg = platform::OpenDeviceRegistry(device.device(), &error);
  ASSERT_TRUE(reg) << error;
  // Only Missing is loaded at start. Zorvex and Hollow carry kServiceNoAutoLoad and wait for
  // Activate.
  RegisterService(*reg, u"Zorvex", u"ZorvexService.dll", 0, platform::kServiceNoAutoLoad);
  RegisterService(*reg, u"Missing", u"Missing.dll", 1, 0);  // auto-loaded, fails
  RegisterService(*reg, u"Hollow", u"\\Windows\\NotAService.dll", 2, platform::kServiceNoAutoLoad);

  RunningHost host(device);
  ASSERT_TRUE(host.ready());
  // A failing auto-load is logged, and the host still reaches ready.
  EXPECT_NE(host.Log().find("cannot start Missing"), std::string::npos) << host.Log();
  platform::ServicesClient client(device.device());
  EXPECT_EQ(client.Handle(u"ZVS0:"), 0u) << "no-auto-load entries wait for activation";
  // The settings key is absent here, so the kMyMade value read after activation can only have been
  // written during activation.
  EXPECT_FALSE(reg->KeyExists(Hive::CurrentUser, schema::kSettingsKey.path));

  auto handle = client.Activate(u"Zorvex", 0);
  ASSERT_NE(handle, 0u) << client.LastError();
  EXPECT_EQ(schema::Read(*reg, schema::kMyMade), 0u) << "ZVS_Init ran in the host";
  std::u16string dll;
  // The lowercase "zvs0:" finds the same instance as "ZVS0:", and the DLL name is returned through
  // the out parameter.
  EXPECT_EQ(client.Handle(u"zvs0:", &dll), handle);
  EXPECT_EQ(dll, u"ZorvexService.dll");

  struct Refusal {
    std::u16string name;
    std::string why;
  };
  // Each refused activation returns handle 0, and LastError must contain the quoted reason. The
  // list includes a second activation of a running service and a name that tries to leave the
  // Services key.
  for (const auto& r : {Refusal{u"Zorvex", "already running"}, Refusal{u"Hollow", "lacks ZVS_Init"},
                        Refusal{u"Missing", "Missing.dll"}, Refusal{u"Nobody", "no service"},
                        Refusal{u"..\\Zorvex", "not a service name"}}) {
    EXPECT_EQ(client.Activate(r.name, 0), 0u);
    EXPECT_NE(client.LastError().find(r.why), std::string::npos) << client.LastError();
  }
  // Only the one successful activation appears in the list; the refused ones leave no instance
  // behind.
  auto list = client.List();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].instance, u"ZVS0:");

  // A handle deregisters once; after that the instance is gone and a second Deregister fails.
  EXPECT_TRUE(client.Deregister(handle));
  EXPECT_EQ(client.Handle(u"ZVS0:"), 0u);
  EXPECT_FALSE(client.Deregister(handle));

  // The platform's C functions reach the same host; a service left running stops on SIGTERM.
  ::setenv("ZORVEX_DEVICE", device.root().c_str(), 1);
  // ActivateService takes no device, so it uses the ZORVEX_DEVICE set just above. The earlier
  // instance was deregistered, so this activation gets ZVS0: again.
  uint32_t again = ActivateService(u"Zorvex", 0);
  EXPECT_NE(again, 0u) << platform::ServicesLastError();
  // The buffer holds 8 units, so "ZorvexService.dll" is cut to 7 characters plus the terminator:
  // "ZorvexS". chars comes back as 18, which is 17 characters plus the terminator, the size the
  // full name would need.
  char16_t name[8] = {};
  uint32_t chars = 8;
  EXPECT_EQ(GetServiceHandle(u"ZVS0:", name, &chars), again);
  EXPECT_EQ(std::u16string(name), u"ZorvexS");
  EXPECT_EQ(chars, 18u);
  ::unsetenv("ZORVEX_DEVICE");
  // Exit code 0 after SIGTERM, the "stopped Zorvex" log line and the removed socket together show
  // that the host shut down the still-running service itself.
  EXPECT_EQ(host.Stop(), 0);
  EXPECT_NE(host.Log().find("stopped Zorvex"), std::string::npos) << host.Log();
  EXPECT_FALSE(fs::exists(platform::services_wire::SocketPath(device.device())));
}

// Sorted paths of regular files relative to the device's file root, so two snapshots compare with
// ==. Directories are not listed, so an empty directory left behind does not count.
std::vector<std::string> DeviceFiles(const TempDevice& device) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(device.device().FsRoot())) {
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), device.device().FsRoot()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(InstallProcessTest, PackageInstallsStartsTheServiceAndUninstallsCleanly) {
  // Fails at once with a hint when the package has not been built, instead of failing somewhere
  // inside the install.
  ASSERT_TRUE(fs::exists(kPackage / "package.manifest")) << "build the package first";
  TempDevice device;
  const fs::path tool = kBin / "zorvex-device";
  auto before = DeviceFiles(device);
  std::string error;
  auto reg = platform::OpenDeviceRegistry(device.device(), &error);
  ASSERT_TRUE(reg) << error;

  // No services host: activation fails and the setup asks for a restart; the answer is no.
  auto run = RunOnDevice(device, tool, {"install", kPackage.string()});
  // Install exits 0 even though activation failed and the restart was declined.
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("Orvane Zorvex: Soft reset is needed. Restart now ? -> no"),
            std::string::npos)
      << run.out;
  auto installed = device.device().HostPath(u"\\Program Files\\Orvane\\Zorvex\\country.dat");
  EXPECT_TRUE(fs::exists(*installed));
  EXPECT_TRUE(fs::exists(*device.device().HostPath(u"\\Windows\\ZorvexService.dll")));
  auto loader = device.device().HostPath(u"\\Program Files\\Orvane\\Zorvex\\ZVSLoader.exe");
  ASSERT_TRUE(fs::exists(*loader));
  // The stored install directory keeps its trailing backslash.
  EXPECT_EQ(schema::Read(*reg, schema::kInstallDir), u"\\Program Files\\Orvane\\Zorvex\\");
  auto service = platform::RegKey::Open(*reg, Hive::LocalMachine, u"Services\\Zorvex");
  ASSERT_TRUE(service);
  EXPECT_EQ(service->ReadString(u"Dll", 259), u"ZorvexService.dll");
  EXPECT_EQ(service->ReadString(u"Prefix", 259), u"ZVS");
  EXPECT_EQ(service->ReadDword(u"Index"), 0u);
  // The install also registers a COM class with an in-process server; uninstall must remove the
  // whole CLSID key, as checked further down.
  EXPECT_TRUE(reg->KeyExists(Hive::ClassesRoot,
                             u"CLSID\\{4D99A542-728E-4844-AEE9-07A4E8F51405}\\InprocServer32"));

  {
    // The host starts the installed service by itself; ZVSLoader changes nothing then.
    RunningHost host(device);
    ASSERT_TRUE(host.ready());
    platform::ServicesClient client(device.device());
    auto handle = client.Handle(u"ZVS0:");
    EXPECT_NE(handle, 0u) << host.Log();
    platform::DeviceProcesses processes(device.device());
    auto loaderRun =
        processes.Create(u"\\Program Files\\Orvane\\Zorvex\\ZVSLoader.exe", u"", &error);
    ASSERT_TRUE(loaderRun) << error;
    // Both the wait and the exit code are checked, so a loader that hangs fails here instead of at
    // the handle check.
    ASSERT_EQ(loaderRun->Wait(20000), platform::WaitResult::Exited);
    EXPECT_EQ(loaderRun->ExitCode(), 0);
    EXPECT_EQ(client.Handle(u"ZVS0:"), handle);

    // Uninstall stops the service first, then takes everything away.
    run = RunOnDevice(device, tool, {"uninstall"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(client.Handle(u"ZVS0:"), 0u);
    EXPECT_NE(host.Log().find("stopped Zorvex"), std::string::npos) << host.Log();
    // The file list equals the one taken before install, so uninstall removed every file that
    // install added.
    EXPECT_EQ(DeviceFiles(device), before);
    EXPECT_FALSE(reg->KeyExists(Hive::LocalMachine, u"Services\\Zorvex"));
    EXPECT_FALSE(
        reg->KeyExists(Hive::ClassesRoot, u"CLSID\\{4D99A542-728E-4844-AEE9-07A4E8F51405}"));
    EXPECT_FALSE(schema::Read(*reg, schema::kInstallDir));

    // With the host running, installing starts the service at once: no question.
    run = RunOnDevice(device, tool, {"install", kPackage.string()});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // With a host running, the output contains no restart prompt at all.
    EXPECT_EQ(run.out.find("Restart now"), std::string::npos) << run.out;
    EXPECT_NE(client.Handle(u"ZVS0:"), 0u);
    EXPECT_EQ(host.Stop(), 0);
  }
}

// Each case rewrites one manifest; install must exit 1, print the expected reason, and leave the
// device's files as they were before.
TEST(InstallProcessTest, BadPackagesChangeNothing) {
  TempDevice device;
  const fs::path tool = kBin / "zorvex-device";
  auto before = DeviceFiles(device);
  fs::path bad = device.root() / "badpkg";
  fs::create_directories(bad);
  struct Case {
    std::string manifest;
    std::string message;
  };
  const Case cases[] = {
      {"", "no package line"},
      {"package\tX\nfile\t\\Windows\\a.dll\t../../etc/passwd\nsetup\ts.dll\n",
       "leaves the package"},
      {"package\tX\nfile\t\\..\\a.dll\ta.dll\nsetup\ts.dll\n", "cannot read"},
      {"package\tX\nreg\tHKXX\tK\tV\tsz\tx\nsetup\ts.dll\n", "unknown hive"},
      {"package\tX\nreg\tHKLM\tK\tV\tdword\tlots\nsetup\ts.dll\n", "not a 32-bit number"},
      {"package\tX\nfile\t\\Windows\\a.dll\tmissing.dll\nsetup\ts.dll\n", "cannot read"},
      {"package\t..\nsetup\ts.dll\n", "not usable"},
  };
  for (const auto& c : cases) {
    // trunc replaces the previous case's manifest entirely, so no line carries over into the next
    // case.
    std::ofstream(bad / "package.manifest", std::ios::trunc) << c.manifest;
    auto run = RunOnDevice(device, tool, {"install", bad.string()});
    EXPECT_EQ(run.exitCode, 1) << c.manifest;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    EXPECT_EQ(DeviceFiles(device), before) << c.manifest;
  }
  // Install without a package path is a usage error (exit 2). Uninstall with nothing installed
  // fails with exit 1.
  EXPECT_EQ(RunOnDevice(device, tool, {"install"}).exitCode, 2);
  EXPECT_EQ(RunOnDevice(device, tool, {"uninstall"}).exitCode, 1);
}

}  // namespace
}  // namespace zorvex::test
