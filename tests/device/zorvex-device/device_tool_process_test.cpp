// zorvex-device as a user runs it: a private device of either kind, the package installed with
// the builds of the device's kind, uninstall that keeps or purges the user's data, packages
// with links refused, starts that run side by side, and a keypad phone driven to a card call;
// a device program that was not built is named with the command that builds it, and the
// device's logs are shown by name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/registry_schema.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/calllog/sqlite_calllog.h"
#include "platform/phone/phone_client.h"
#include "platform/process/process.h"
#include "platform/services/device_services.h"
#include "tests/support/read_all.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/wait_for.h"

namespace zorvex {
namespace {

using test::WaitFor;

using test::ReadAll;

namespace fs = std::filesystem;
using platform::CallState;
using platform::Hive;

const fs::path kBin = fs::path(ZORVEX_BUILD_DIR) / "bin";
const fs::path kPackage = fs::path(ZORVEX_BUILD_DIR) / "package";
// The trailing backslash lets file names be appended directly, as in kInstall + u"Dialgate.exe".
const std::u16string kInstall = u"\\Program Files\\Orvane\\Zorvex\\";

// lstat reports a link's own mode, not its target's. Only the permission bits are kept, and a
// missing path gives 0, which fails every mode check below.
unsigned Mode(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class DeviceToolProcess : public ::testing::Test {
 protected:
  // Short root: the phone's socket path must fit a socket address.
  DeviceToolProcess() : root_(fs::temp_directory_path() / ("zvk" + std::to_string(::getpid()))) {
    // Any directory left under the same pid-based name by an earlier run is cleared, so each test
    // starts without a device.
    fs::remove_all(root_);
  }
  // Programs are stopped only if a test started them. The registry is closed before the root is
  // deleted, and deletion errors are ignored instead of thrown.
  ~DeviceToolProcess() override {
    if (started_) Tool("zorvex-device", {"stop"});
    registry_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Every run gets the scratch directory as its working directory and this fixture's root as
  // ZORVEX_DEVICE, so no test touches a default device.
  test::ToolRun Tool(const std::string& program, const std::vector<std::string>& args) {
    return test::RunTool(kBin / program, args, scratch_.path(), {},
                         {{"ZORVEX_DEVICE", root_.string()}});
  }
  // The failure message names the program, its first argument and both outputs. ASSERT inside this
  // helper ends only the helper.
  void MustRun(const std::string& program, const std::vector<std::string>& args) {
    auto r = Tool(program, args);
    ASSERT_EQ(r.exitCode, 0) << program << " " << (args.empty() ? "" : args[0]) << ": " << r.out
                             << r.err;
  }
  // Trailing newlines are stripped so the output can be passed on as an argument; for example, the
  // encoded sequence later goes to --sequence.
  std::string Single(const std::string& program, const std::vector<std::string>& args) {
    auto r = Tool(program, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
  }
  platform::Device Device() const { return platform::Device(root_); }
  // Dereferences HostPath's result without a check, so devicePath must map to a host path.
  fs::path Host(std::u16string_view devicePath) const { return *Device().HostPath(devicePath); }
  // Opened on first use and then kept, so a test that never reads the registry never opens it. The
  // destructor releases it before the root is removed.
  platform::Registry& Registry() {
    if (!registry_) {
      std::string error;
      registry_ = platform::OpenDeviceRegistry(Device(), &error);
      EXPECT_TRUE(registry_) << error;
    }
    return *registry_;
  }
  // Used only as failure text: the phone log followed by the services log.
  std::string Logs() {
    return ReadAll(root_ / "run" / "phone.log") + ReadAll(root_ / "run" / "services.log");
  }

  test::TempDir scratch_;
  fs::path root_;
  // Set by tests that run start, so the destructor sends stop.
  bool started_ = false;
  std::unique_ptr<platform::Registry> registry_;
};

TEST_F(DeviceToolProcess, CreateMakesAPrivateDeviceOfItsKindAndRefusesForeignDirectories) {
  // A directory that holds something else is never filled, with or without --force.
  fs::create_directories(root_);
  std::ofstream(root_ / "notes.txt") << "mine";
  // Both plain create and create --force must exit 1, mention "not", and leave notes.txt as the
  // only entry.
  for (auto args : {std::vector<std::string>{"create"}, {"create", "--force"}}) {
    auto r = Tool("zorvex-device", args);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("not"), std::string::npos) << r.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
  }
  fs::remove(root_ / "notes.txt");
  auto bad = Tool("zorvex-device", {"create", "--kind", "flip"});
  // An unknown kind is a usage error (exit 2), and the message names the two accepted kinds.
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("touch or keypad"), std::string::npos) << bad.err;

  MustRun("zorvex-device", {"create", "--kind", "keypad"});
  EXPECT_EQ(Device().Kind(), platform::DeviceKind::Keypad);
  auto status = Tool("zorvex-device", {"status"});
  // The first status line names the kind, and the JSON form carries the same value.
  EXPECT_EQ(status.outLines().at(0), "kind keypad") << status.out;
  EXPECT_NE(Single("zorvex-device", {"status", "--json"}).find("\"kind\":\"keypad\""),
            std::string::npos);

  // Owner only, all the way down (the databases' own mode is the registry's business).
  EXPECT_EQ(Mode(root_), 0700u);
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(root_)) {
    std::string name = e.path().filename().string();
    // Names starting with registry.db or pim.vol are skipped; rfind(..., 0) == 0 is a prefix test.
    if (name.rfind("registry.db", 0) == 0 || name.rfind("pim.vol", 0) == 0) continue;
    EXPECT_EQ(Mode(e.path()), e.is_directory() ? 0700u : 0600u) << e.path();
    // Counts regular files; the check below requires more than two of them.
    files += e.is_regular_file();
  }
  EXPECT_GT(files, 2);  // the kind and the tables at least

  // --force starts over as the other kind.
  MustRun("zorvex-device", {"create", "--force"});
  // Here, create --force without --kind gives a touch device in place of the keypad one.
  EXPECT_EQ(Tool("zorvex-device", {"status"}).outLines().at(0), "kind touch");
}

TEST_F(DeviceToolProcess, EachKindGetsItsOwnBuildsAndPackagesWithLinksAreRefused) {
  ASSERT_TRUE(fs::exists(kPackage / "package.manifest")) << "build the package first";
  const std::u16string dialgate = kInstall + u"Dialgate.exe";
  const std::u16string setup = u"\\Windows\\AppMgr\\Orvane Zorvex\\setup.dll";
  // Each kind must receive its own Dialgate and setup builds, byte for byte, from the package.
  struct Case {
    const char* kind;
    const char* dialgate;
    const char* setup;
  } cases[] = {
      {"touch", "files/Dialgate.exe", "setup/ZorvexSetup.dll"},
      {"keypad", "files/DialgateKeypad.exe", "setup/ZorvexSetupKeypad.dll"},
  };
  for (const auto& c : cases) {
    MustRun("zorvex-device", {"create", "--force", "--kind", c.kind});
    auto r = Tool("zorvex-device", {"install", kPackage.string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The install output names the build it chose, for example "(touch build)".
    EXPECT_NE(r.out.find(std::string("(") + c.kind + " build)"), std::string::npos) << r.out;
    EXPECT_EQ(ReadAll(Host(dialgate)), ReadAll(kPackage / c.dialgate)) << c.kind;
    EXPECT_EQ(ReadAll(Host(setup)), ReadAll(kPackage / c.setup)) << c.kind;
    // The program is installed owner-executable (0700) and the data file owner read-write (0600).
    EXPECT_EQ(Mode(Host(dialgate)), 0700u);
    EXPECT_EQ(Mode(Host(kInstall + u"country.dat")), 0600u);
    // Uninstall each round, so the check that follows sees Dialgate removed before the next kind
    // is created.
    MustRun("zorvex-device", {"uninstall"});
    EXPECT_FALSE(fs::exists(Host(dialgate)));
  }

  // A package with a link in it is refused before the device changes.
  fs::path linked = scratch_.path() / "linked";
  // A copy of the package with country.dat replaced by a link; install must exit 1, name the link,
  // and leave Dialgate uninstalled.
  fs::copy(kPackage, linked, fs::copy_options::recursive);
  fs::remove(linked / "files" / "country.dat");
  fs::create_symlink("/etc/passwd", linked / "files" / "country.dat");
  auto r = Tool("zorvex-device", {"install", linked.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("symbolic link"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Host(dialgate)));

  // A link planted in the device: install writes nothing through it.
  fs::path outside = scratch_.path() / "outside";
  fs::create_directories(outside);
  // The device's Windows directory is swapped for a link to a scratch directory. Install must fail
  // and write nothing into that directory.
  fs::remove_all(Device().FsRoot() / "Windows");
  fs::create_directory_symlink(outside, Device().FsRoot() / "Windows");
  r = Tool("zorvex-device", {"install", kPackage.string()});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(DeviceToolProcess, UninstallKeepsTheUsersDataAndPurgeRemovesIt) {
  MustRun("zorvex-device", {"create"});
  MustRun("zorvex-device", {"install", kPackage.string()});
  // Profile, card and published settings give the install directory its user files and fill the
  // secrets directory.
  MustRun("zorvex-data", {"profiles", "add", "--name", "Travel", "--account", "123456",
                          "--provider", "1", "--home-country", "276", "--pin", "4711"});
  MustRun("zorvex-data", {"cards", "set", "--provider", "1", "--location", "49", "--home", "49",
                          "--kind", "international", "--access", "03023125101"});
  MustRun("zorvex-data", {"publish", "--enable", "1", "--location", "276"});
  auto userFiles = [&] {
    std::vector<std::string> out;
    // The three user files that plain uninstall keeps and uninstall --purge removes.
    for (const auto& name : {"profiles.dat", "profiles.pin", "settings.dat"}) {
      if (fs::exists(Host(kInstall + platform::Utf8ToUtf16(name)))) out.push_back(name);
    }
    return out;
  };
  ASSERT_EQ(userFiles().size(), 3u);
  ASSERT_FALSE(fs::is_empty(Device().SecretsDir()));

  auto r = Tool("zorvex-device", {"uninstall"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The output must name each kept file, the registry key, the --purge option and the secrets.
  for (const char* kept : {"profiles.dat", "profiles.pin", "settings.dat",
                           "HKEY_CURRENT_USER\\Software\\Orvane\\Zorvex", "--purge", "secrets"}) {
    EXPECT_NE(r.out.find(kept), std::string::npos) << kept << "\n" << r.out;
  }
  EXPECT_EQ(userFiles().size(), 3u);
  EXPECT_FALSE(fs::exists(Host(kInstall + u"Dialgate.exe")));
  // The published enable value survives a plain uninstall.
  EXPECT_EQ(schema::ReadOr(Registry(), schema::kEnable), 1u);

  MustRun("zorvex-device", {"install", kPackage.string()});
  r = Tool("zorvex-device", {"uninstall", "--purge"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(userFiles().empty());
  // Purge removes the install directory itself, the Zorvex key and its parent Orvane key, and
  // empties the secrets directory.
  EXPECT_FALSE(fs::exists(Host(kInstall)));
  EXPECT_FALSE(Registry().KeyExists(Hive::CurrentUser, u"\\Software\\Orvane\\Zorvex"));
  EXPECT_FALSE(Registry().KeyExists(Hive::CurrentUser, u"\\Software\\Orvane"));
  EXPECT_TRUE(fs::is_empty(Device().SecretsDir()));
  EXPECT_EQ(r.out.find("kept"), std::string::npos) << r.out;
}

TEST_F(DeviceToolProcess, StartsSideBySideReportThePidThatRuns) {
  MustRun("zorvex-device", {"create"});
  started_ = true;
  std::vector<std::unique_ptr<platform::Process>> starts;
  for (int i = 0; i < 4; ++i) {
    std::string error;
    // Four starts run at the same time, each with its own output file, so their reports can be
    // read apart.
    starts.push_back(platform::SpawnHostProgram(
        kBin / "zorvex-device", {"start"}, {"ZORVEX_DEVICE=" + root_.string()},
        scratch_.path() / ("start-" + std::to_string(i) + ".out"), &error));
    ASSERT_TRUE(starts.back()) << error;
  }
  std::string reported;
  for (size_t i = 0; i < starts.size(); ++i) {
    // Every start must exit, and with 0; a start that lost the race reports success too.
    ASSERT_EQ(starts[i]->Wait(60000), platform::WaitResult::Exited);
    std::string out = ReadAll(scratch_.path() / ("start-" + std::to_string(i) + ".out"));
    EXPECT_EQ(starts[i]->ExitCode(), 0) << out << Logs();
    reported += out;
  }
  std::string runningLine;
  for (const auto& line : Tool("zorvex-device", {"status"}).outLines()) {
    // The status line "phone running <pid>" gives the pid that actually runs.
    if (line.rfind("phone running ", 0) == 0) runningLine = line;
  }
  ASSERT_FALSE(runningLine.empty());
  std::string pid = runningLine.substr(std::string("phone running ").size());
  // Every start names the phone that runs, and no other pid.
  size_t named = 0;
  // For each "phone: " in the joined output, the text between the next "(pid " and ")" must be
  // that pid. For example, "phone: ... (pid 4242)" yields "4242".
  for (size_t at = reported.find("phone: "); at != std::string::npos;
       at = reported.find("phone: ", at + 1)) {
    size_t open = reported.find("(pid ", at);
    ASSERT_NE(open, std::string::npos) << reported;
    EXPECT_EQ(reported.substr(open + 5, reported.find(')', open) - open - 5), pid) << reported;
    ++named;
  }
  // Four starts give exactly four "phone: " reports, one per start.
  EXPECT_EQ(named, starts.size()) << reported;
}

TEST_F(DeviceToolProcess, MissingProgramsSayWhatBuildsThemAndLogsAreShownByName) {
  MustRun("zorvex-device", {"create"});
  // A zorvex-device without the programs it starts beside it.
  const fs::path lone = scratch_.path() / "bin";
  fs::create_directories(lone);
  fs::copy_file(kBin / "zorvex-device", lone / "zorvex-device");
  fs::create_directories(Host(u"\\Windows"));
  // A Zorvex.cpl exists on the device, and the settings case still expects the missing
  // zorvex-control-panel to be named.
  std::ofstream(Host(u"\\Windows\\Zorvex.cpl")) << "an installed applet";
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string out, err;
  } cases[] = {
      {{"start"},
       1,
       "",
       "zorvex-device: zorvex-phone is not built (no " + (lone / "zorvex-phone").string() +
           "): run ./zorvex run or ./zorvex build in the checkout"},
      {{"settings"},
       1,
       "",
       "zorvex-device: settings: zorvex-control-panel is not built (no " +
           (lone / "zorvex-control-panel").string() +
           "): run ./zorvex run or ./zorvex build in the checkout"},
      {{"log"},
       1,
       "",
       "zorvex-device: log: no services log on the device (logs there: none yet; the programs "
       "write theirs once started)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // The lone copy is run directly, not through Tool, which would use the full bin directory.
    auto r = test::RunTool(lone / "zorvex-device", c.args, scratch_.path(), {},
                           {{"ZORVEX_DEVICE", root_.string()}});
    EXPECT_EQ(r.exitCode, c.exit) << r.err;
    EXPECT_EQ(r.out, c.out);
    // The expected messages leave out the final newline, which is added here.
    EXPECT_EQ(r.err, c.err + "\n");
  }

  std::ofstream(root_ / "run" / "phone.log") << "zorvex-phone: started\nzorvex-phone: stopped\n";
  std::ofstream(root_ / "run" / "services.log") << "zorvex-services: started\n";
  Case logs[] = {
      {{"log"}, 0, "zorvex-services: started\n", ""},
      {{"log", "phone", "--lines", "1"}, 0, "zorvex-phone: stopped\n", ""},
      {{"log", "phone", "--lines", "0"}, 0, "", ""},
      {{"log", "../phone"},
       1,
       "",
       "zorvex-device: log: no ../phone log on the device (logs there: phone, services; the "
       "programs write theirs once started)\n"},
      {{"log", "--lines", "x"}, 2, "", "zorvex-device: log: --lines wants a number, not 'x'\n"},
      {{"log", "phone", "services"}, 2, "", "zorvex-device: log: unexpected 'services'\n"},
  };
  for (const Case& c : logs) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    auto r = Tool("zorvex-device", c.args);
    EXPECT_EQ(r.exitCode, c.exit) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(DeviceToolProcess, AKeypadPhoneMakesTheCardCall) {
  const std::string kDialed = "+12125550199";
  const std::string kAccess = "03023125101";
  // The commands a user types for a keypad phone.
  MustRun("zorvex-device", {"create", "--kind", "keypad"});
  MustRun("zorvex-device", {"install", kPackage.string()});
  MustRun("zorvex-device", {"start"});
  started_ = true;
  // The encoded sequence comes back trimmed by Single and is handed to the card as --sequence.
  std::string sequence =
      Single("zorvex-data", {"sequence", "encode", "access", "wait:2", "account", "pin", "dest"});
  MustRun("zorvex-data", {"profiles", "add", "--name", "Travel", "--account", "123456",
                          "--provider", "1", "--home-country", "276", "--pin", "4711"});
  MustRun("zorvex-data", {"cards", "set", "--provider", "1", "--location", "49", "--home", "49",
                          "--kind", "international", "--access", kAccess, "--sequence", sequence});
  MustRun("zorvex-data", {"publish", "--enable", "1", "--location", "276"});
  MustRun("zorvex-device",
          {"reg", "set", "HKCU\\Software\\Orvane\\Zorvex", "PhoneSettings", "--dword", "2"});
  // A keypad device must have the keypad Dialgate installed before the call.
  ASSERT_EQ(ReadAll(Host(kInstall + u"Dialgate.exe")),
            ReadAll(kPackage / "files/DialgateKeypad.exe"));

  MustRun("zorvex-device", {"phone", "dial", kDialed});
  platform::PhoneClient phone{Device()};
  // Success means the phone is talking to the card's access number, not to kDialed. The wait
  // allows up to 60 seconds.
  ASSERT_TRUE(WaitFor(std::chrono::seconds(60), [&] {
    auto s = phone.Status();
    return s && s->state == CallState::Talking && platform::Utf16ToUtf8(s->number) == kAccess;
  })) << Logs();
  // kMyMade reads 2 while the call is up; after hangup the wait below expects 0.
  EXPECT_EQ(schema::ReadOr(Registry(), schema::kMyMade), 2u);
  MustRun("zorvex-device", {"phone", "hangup"});

  platform::SqliteCallLog callLog(Device().PimVolume());
  // After hangup, the test waits until the call log is empty and kMyMade is back to 0.
  EXPECT_TRUE(WaitFor(std::chrono::seconds(30), [&] {
    auto entries = callLog.List();
    return entries && entries->empty() && schema::ReadOr(Registry(), schema::kMyMade) == 0;
  })) << Logs();
}

// Every verb, and every command of a verb, answers --help with its usage (exit 0, nothing on
// stderr), without a device.
TEST_F(DeviceToolProcess, EveryVerbAndEachOfItsCommandsAnswersHelp) {
  std::vector<std::vector<std::string>> asks;
  // The verbs as the tool lists them, so that a new verb is asked too.
  auto top = Tool("zorvex-device", {"--help"});
  ASSERT_EQ(top.exitCode, 0);
  // Lines after "verbs:" that start with two spaces each give a verb: the text from column 2 up to
  // the next space. For example, "  phone ..." gives "phone".
  bool inVerbs = false;
  for (const std::string& line : top.outLines()) {
    if (line == "verbs:") inVerbs = true;
    if (inVerbs && line.rfind("  ", 0) == 0)
      asks.push_back({line.substr(2, line.find(' ', 2) - 2)});
  }
  // More than eight verbs means the verb list was parsed and did not come back empty.
  ASSERT_GT(asks.size(), 8u) << top.out;
  // The first entry is the verb and the rest are its commands; create is asked with its --kind
  // option.
  const std::vector<std::vector<std::string>> commands = {
      {"phone", "dial", "end", "hangup", "continue", "status", "wait", "network", "config"},
      {"calllog", "list", "wait"},
      {"reg", "query", "set", "delete", "export"},
      {"ui", "dump", "windows", "front", "click", "dropdown", "select", "type", "spin", "menu",
       "key", "close", "tab", "row", "open", "column", "bar", "scroll"},
      {"create", "--kind"},
  };
  for (const auto& verb : commands) {
    for (size_t i = 1; i < verb.size(); ++i) asks.push_back({verb[0], verb[i]});
  }
  // Here --help comes after an option placed between the verb and the command.
  asks.push_back({"ui", "--window", "Phone", "click", "--help"});
  for (auto args : asks) {
    std::string asked;
    for (const auto& a : args) asked += a + " ";
    // --help is added after the message text is built, so failures show only what was asked.
    args.push_back("--help");
    auto r = Tool("zorvex-device", args);
    EXPECT_EQ(r.exitCode, 0) << asked << r.err;
    // The usage text must begin with "usage: zorvex-device" and the verb.
    EXPECT_EQ(r.out.rfind("usage: zorvex-device " + args[0], 0), 0u) << asked << r.out;
    EXPECT_EQ(r.err, "") << asked;
  }
  // No help request may create the device root.
  EXPECT_FALSE(fs::exists(root_)) << "asking for help made a device";
}

}  // namespace
}  // namespace zorvex
