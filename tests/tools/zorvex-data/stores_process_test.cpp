// The stores on a real device, with real processes: saves killed part-way, and the
// zorvex-data store verbs from profile to published defaults.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/dialing.h"
#include "core/gather_files.h"
#include "core/registry_schema.h"
#include "core/stores.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/files/device_files.h"
#include "platform/files/files.h"
#include "platform/secrets/sodium_secrets.h"
#include "platform/services/device_services.h"
#include "tests/support/read_all.h"
#include "tests/support/registry_lists.h"
#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace zorvex {
namespace {

using test::ReadAll;

namespace fs = std::filesystem;
using platform::Device;
using test::ToolRun;

// The tool is the built zorvex-data binary under the build directory fixed at compile time; every
// StoreTool test runs it as a separate process.
const fs::path kTool = fs::path(ZORVEX_BUILD_DIR) / "bin" / "zorvex-data";
// The install directory written into the registry by SetUp; Data prefixes it to the store file
// names to form device paths.
const std::u16string kInstall(schema::kDefaultInstallDir);

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before the next step reads or replaces it; write errors are not checked.
void WriteAll(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
}

// A minimal created device: registry with "InstallDir", file system, and three tables.
class DeviceTest : public ::testing::Test {
 protected:
  // Builds the device the stores and the tool expect: the registry names the install directory,
  // and the three tables sit there in the scrambled form the stores read.
  void SetUp() override {
    std::string error;
    auto reg = platform::OpenDeviceRegistry(device, &error);
    ASSERT_TRUE(reg) << error;
    // The registry handle is released right after the one write, so the fixture keeps no
    // connection open while tests and tool processes open their own.
    ASSERT_TRUE(schema::Write(*reg, schema::kInstallDir, kInstall));
    reg.reset();
    // HostPath maps the device path to a host path and may be empty, hence the assertion before it
    // is dereferenced.
    auto install = device.HostPath(kInstall);
    ASSERT_TRUE(install);
    fs::create_directories(*install);
    // Rows are semicolon-separated with CRLF endings; provider 7 in manufacturers.dat is named
    // "acme", which matches the acme.dat card table below.
    WriteAll(*install / "country.dat", test::Scrambled("1;United Kingdom;44\r\n2;France;33\r\n"));
    WriteAll(*install / "manufacturers.dat", test::Scrambled("7;acme;Acme Cards\r\n"));
    WriteAll(*install / "acme.dat", test::Scrambled("33;0800111;\r\n44;0800444;\r\n"));
    // Checked last, so every test starts from a device that counts as created.
    ASSERT_TRUE(device.Exists());
  }

  // Plain concatenation: no separator is inserted between the install directory and the name.
  std::u16string Data(std::u16string_view name) { return kInstall + std::u16string(name); }

  test::TempDir root;
  // Declared after root, so root's directory exists when the device is built on it; destruction
  // runs in reverse, and the device goes before its directory.
  Device device{root.path()};
};

// --- Saves killed part-way ----------------------------------------------------------------

// Two versions of the user's data that a saving process alternates between.
void Fill(ProfileStore& profiles, CardSettingsStore& cards, int version,
          platform::Secrets& secrets) {
  while (!profiles.empty()) profiles.Delete(0);
  // The profile count identifies the version: 2 profiles mean version 0, 5 mean version 1. PINs
  // are version*1000+i, so version 1 profile 3 gets "1003" and version 0 profile 1 gets "1".
  const int count = version == 0 ? 2 : 5;
  for (int i = 0; i < count; ++i) {
    // Add returns the new record's index, and Get turns it back into the record to fill.
    ProfileRecord& p = *profiles.Get(profiles.Add());
    p.name.Assign(u"v" + platform::Utf8ToUtf16(std::to_string(version)));
    SetPin(p, platform::Utf8ToUtf16(std::to_string(version * 1000 + i)), secrets);
  }
  for (int i = 0; i < count; ++i) {
    // FindOrCreate reuses the record for provider 7, location i and home 44. Cards are never
    // deleted, so after one version-1 save the file keeps at least 5 records, and it never drops
    // below 2.
    CardSettingsRecord& r = cards.FindOrCreate(7, static_cast<uint32_t>(i), 44);
    SetAccessNumber(r, CallKind::Local, version == 0 ? u"0800" : u"0900");
  }
}

// A child process saves two alternating versions in a loop and is killed at a different moment
// each round; after each kill both files must load and hold exactly one whole version.
TEST_F(DeviceTest, ASaveKilledAtAnyMomentLeavesAWholeFile) {
  platform::DeviceFileSystem files(device);
  platform::SodiumSecrets secrets(device.SecretsDir());
  ASSERT_TRUE(secrets.Protect(u"0"));  // the key exists before the children start

  // With the sleep below growing by 3500 µs per round, the 20 kills land from 0 to 66.5 ms after
  // the first completed save.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int progress[2];
    // The pipe carries one byte from the child for each finished save, so the parent can wait for
    // a complete file before it starts timing the kill.
    ASSERT_EQ(::pipe(progress), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child loops until it is killed. It reloads both stores from disk on every pass, so each
    // save starts from whatever the previous save left, and it leaves with _exit so no
    // test-framework teardown runs in the forked copy.
    if (child == 0) {
      ::close(progress[0]);
      // The child opens its own secrets object over the same key directory that the parent created
      // before forking.
      platform::SodiumSecrets childSecrets(device.SecretsDir());
      for (int n = 0;; ++n) {
        ProfileStore profiles;
        CardSettingsStore cards;
        profiles.Load(files, Data(kProfilesFile));
        cards.Load(files, Data(kCardSettingsFile));
        Fill(profiles, cards, n % 2, childSecrets);
        // The card store is saved only when the profile save succeeded, because && short-circuits.
        bool ok = profiles.Save(childSecrets) && cards.Save();
        // '!' reports a failed save; the parent requires its first mark to be '+'.
        char mark = ok ? '+' : '!';
        if (::write(progress[1], &mark, 1) != 1) ::_exit(1);
      }
    }
    ::close(progress[1]);
    // Whatever happens below, the child does not outlive this round.
    struct Reaper {
      // The pid to kill on scope exit; zero or negative means there is nothing left to reap.
      pid_t pid;
      // Runs when an ASSERT leaves the round early, so a looping child is never left behind.
      ~Reaper() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    } reaper{child};
    // Let the child finish a save, then kill it a little later each round, so that the kills
    // land all over the next save (one takes some tens of milliseconds with its syncs).
    char mark = 0;
    // Blocks until the child has finished its first save, or fails if the pipe closes first.
    ASSERT_EQ(::read(progress[0], &mark, 1), 1);
    ASSERT_EQ(mark, '+');
    // Round 0 kills at once, and round 19 waits 19 × 3500 µs = 66.5 ms.
    std::this_thread::sleep_for(std::chrono::microseconds(round * 3500));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Disarms the reaper once the child is already killed and reaped, so a reused pid is never
    // signalled.
    reaper.pid = -1;
    ::close(progress[0]);

    ProfileStore profiles;
    CardSettingsStore cards;
    // Both stores must load after any kill; a file left half-written would fail here.
    ASSERT_TRUE(profiles.Load(files, Data(kProfilesFile)));
    ASSERT_TRUE(cards.Load(files, Data(kCardSettingsFile)));
    // A count other than 2 or 5 would mean profiles from the two versions were mixed.
    ASSERT_TRUE(profiles.size() == 2 || profiles.size() == 5) << profiles.size();
    const int version = profiles.size() == 2 ? 0 : 1;
    for (size_t i = 0; i < profiles.size(); ++i) {
      const ProfileRecord& p = *profiles.Get(i);
      EXPECT_EQ(p.name.view(), u"v" + platform::Utf8ToUtf16(std::to_string(version)));
      // Each PIN must open through the parent's own secrets object and match its version, e.g.
      // version 0 profile 1 gives "1".
      EXPECT_EQ(GetPin(p, secrets),
                platform::Utf8ToUtf16(std::to_string(version * 1000 + static_cast<int>(i))));
    }
    // Card records only ever grow; each is whole.
    EXPECT_GE(cards.size(), 2u);
    // Every record Fill creates uses provider 7, so a torn record would show a different provider.
    for (size_t i = 0; i < cards.size(); ++i) EXPECT_EQ(cards[i].providerId, 7u);
  }
  // Nothing else is left beside the data files and their locks: the temporary file a killed
  // save left went when the stores were next opened.
  for (const auto& entry : fs::directory_iterator(*device.HostPath(kInstall))) {
    // The only names allowed are the data files, the protected-PIN file and the lock files.
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.ends_with(".dat") || name == "profiles.pin" || name.ends_with(".dat.lock"))
        << name;
  }
}

// --- zorvex-data profiles / cards / publish -------------------------------------------------

class StoreTool : public DeviceTest {
 protected:
  // Runs the tool with io as its scratch directory, input fed to stdin, and ZORVEX_DEVICE pointing
  // at the fixture's device root.
  ToolRun Tool(const std::vector<std::string>& args, std::string_view input = {}) {
    return test::RunTool(kTool, args, io.path(), input, {{"ZORVEX_DEVICE", root.path().string()}});
  }

  // Every file under the device root, with its bytes.
  // Every file of the device, byte for byte.
  std::map<std::string, std::string> RawDeviceFiles() {
    // Keys are full host paths, so two snapshots compare equal only if the same files exist with
    // the same bytes.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root.path())) {
      // is_regular_file follows links: a link to a file is read as that file, and a link leading
      // nowhere is left out.
      if (e.is_regular_file()) out[e.path().string()] = ReadAll(e.path());
    }
    return out;
  }

  // Every file of the device, byte for byte, except the registry's database files: SQLite
  // moves pages between the database and its log whenever a connection closes, so the
  // registry is compared by what it holds (every key and value of every hive).
  std::map<std::string, std::string> DeviceFiles() {
    std::map<std::string, std::string> out = RawDeviceFiles();
    std::erase_if(out, [](const auto& file) {
      // rfind with position 0 is a prefix test, so it drops "registry.db" and every file whose
      // name starts with it, such as the log.
      return fs::path(file.first).filename().string().rfind("registry.db", 0) == 0;
    });
    std::string error;
    auto reg = platform::OpenDeviceRegistry(device, &error);
    EXPECT_TRUE(reg) << error;
    if (!reg) return out;
    // Stored under a key that is not a file path, so it never collides with a file entry.
    std::string& dump = out["registry contents"];
    for (auto hive :
         {platform::Hive::ClassesRoot, platform::Hive::CurrentUser, platform::Hive::LocalMachine}) {
      // Each hive is walked from its root, the empty key.
      DumpKey(*reg, hive, u"", dump);
    }
    // The walk reaches the values (else the comparison would see nothing).
    EXPECT_NE(dump.find("InstallDir"), std::string::npos) << dump;
    return out;
  }

  static void DumpKey(platform::Registry& reg, platform::Hive hive, const std::u16string& key,
                      std::string& dump) {
    // Each key gets one line, made of the hive number, a colon and the key path; the values follow
    // below it.
    dump += std::to_string(static_cast<int>(hive)) + ":" + platform::Utf16ToUtf8(key) + "\n";
    for (const auto& v : zorvex::test::ValuesOf(reg, hive, key)) {
      // Each value line holds the name, the numeric type and the raw data bytes, so a change in
      // type or in content shows up in the comparison.
      dump += "  " + platform::Utf16ToUtf8(v.name) + " " +
              std::to_string(static_cast<uint32_t>(v.type)) + " " +
              std::string(v.data.begin(), v.data.end()) + "\n";
    }
    for (const auto& sub : zorvex::test::SubkeysOf(reg, hive, key)) {
      // Subkeys of the root get no leading backslash, and deeper ones are joined with one.
      DumpKey(reg, hive, key.empty() ? sub : key + u"\\" + sub, dump);
    }
  }

  // The scratch directory passed to every tool run.
  test::TempDir io;
};

TEST_F(StoreTool, ThePinIsNowhereInPlainTextYetStillDials) {
  const std::string pin = "86420975";
  ToolRun run = Tool({"profiles", "add", "--name", "Travel card", "--account", "5550001",
                      "--provider", "7", "--home-country", "1", "--pin-stdin"},
                     pin + "\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The first profile on an empty store gets index 0.
  EXPECT_EQ(run.out, "added profile 0\n");
  run =
      Tool({"cards", "set", "--provider", "7", "--location", "33", "--home", "44", "--kind",
            "international", "--access", "0800999", "--sequence", "01 00 05 00 02 00 03 0004 00"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Location 2 is France in country.dat (code 33), which the check of the published country name
  // relies on.
  run = Tool({"publish", "--location", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  std::string wide;
  // Builds the UTF-16LE form of the PIN: each character is followed by a zero byte. Neither form
  // may appear in any file.
  for (char c : pin) wide += std::string{c, '\0'};
  for (const auto& [path, bytes] : RawDeviceFiles()) {
    EXPECT_EQ(bytes.find(pin), std::string::npos) << path;
    EXPECT_EQ(bytes.find(wide), std::string::npos) << path;
  }
  run = Tool({"profiles", "list"});
  // Without --show-pin the listing leaves the PIN out but still shows the name.
  EXPECT_EQ(run.out.find(pin), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Travel card"), std::string::npos) << run.out;
  run = Tool({"profiles", "list", "--show-pin", "--json"});
  EXPECT_NE(run.out.find("\"pin\":\"" + pin + "\""), std::string::npos) << run.out;

  // The data files still compose the PIN into the dial string...
  platform::DeviceFileSystem files(device);
  platform::SodiumSecrets secrets(device.SecretsDir());
  ProfileStore profiles;
  CardSettingsStore cards;
  ASSERT_TRUE(profiles.Load(files, Data(kProfilesFile)));
  ASSERT_TRUE(cards.Load(files, Data(kCardSettingsFile)));
  auto values =
      GatherFromDataFiles(profiles.Selected(), cards, 33, CallKind::International, secrets);
  ASSERT_TRUE(values);
  auto dial = ComposeDialString(CallKind::International, u"+4420794", &*values, u"");
  ASSERT_TRUE(dial);
  // The expected text is the access number, then "W", then the account, then the PIN, then the
  // number without its "+".
  EXPECT_EQ(dial->text, u"0800999W5550001" + platform::Utf8ToUtf16(pin) + u"4420794");

  // ...and so does the published PIN.
  std::string error;
  auto reg = platform::OpenDeviceRegistry(device, &error);
  ASSERT_TRUE(reg) << error;
  auto published = schema::Read(*reg, schema::kPin);
  ASSERT_TRUE(published);
  // The published PIN stays protected in the registry, and Unprotect on the same key directory
  // gives back the digits.
  EXPECT_TRUE(platform::IsProtected(*published));
  EXPECT_EQ(secrets.Unprotect(*published), platform::Utf8ToUtf16(pin));
  // The access number is read under the international key with a strict type check.
  EXPECT_EQ(schema::Read(*reg, schema::kAccessNumber, platform::TypeCheck::Strict,
                         &schema::kInternationalKey),
            u"0800999");
  EXPECT_EQ(schema::Read(*reg, schema::kCountryName), u"France");
}

TEST_F(StoreTool, BadInputIsRefusedAndLosesNothing) {
  ASSERT_EQ(
      Tool({"profiles", "add", "--name", "A", "--account", "1", "--provider", "7", "--pin", "1234"})
          .exitCode,
      0);
  ASSERT_EQ(Tool({"cards", "set", "--provider", "7", "--location", "33", "--home", "44", "--kind",
                  "local", "--access", "0800"})
                .exitCode,
            0);
  // The snapshot is taken after two valid commands, so every refusal below is measured against
  // real data.
  const auto before = DeviceFiles();

  // Exit code 2 marks input the tool refuses; 1 marks a well-formed request that fails, such as
  // editing profile 3 or deleting profile 1 when only profile 0 exists.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {{"profiles", "add", "--name", std::string(32, 'n'), "--account", "1", "--provider", "7"}, 2},
      {{"profiles", "add", "--name", "B", "--account", std::string(16, '1'), "--provider", "7"}, 2},
      {{"profiles", "add", "--name", "B", "--account", "1", "--provider", "7", "--pin",
        std::string(16, '1')},
       2},
      {{"profiles", "add", "--name", "B", "--account", "1", "--provider", "7", "--pin", "1",
        "--pin-stdin"},
       2},
      // An account number or a PIN holds what the phone dials; letters would be dropped.
      {{"profiles", "add", "--name", "B", "--account", "1", "--provider", "7", "--pin",
        "12ab\u20ac\U0001F600x"},
       2},
      {{"profiles", "add", "--name", "B", "--account", "12ab", "--provider", "7"}, 2},
      {{"profiles", "edit", "0", "--pin", "47 11"}, 2},
      {{"profiles", "add", "--name", "", "--account", "1", "--provider", "7"}, 2},
      {{"profiles", "add", "--name", "B", "--account", "1"}, 2},
      {{"profiles", "add", "--name", "B", "--account", "1", "--provider", "x7"}, 2},
      {{"profiles", "add", "--name"}, 2},
      {{"profiles", "edit", "--name", "B"}, 2},
      {{"profiles", "edit", "3", "--name", "B"}, 1},
      {{"profiles", "delete", "1"}, 1},
      {{"profiles", "select", "-1"}, 2},
      {{"profiles", "rename", "0"}, 2},
      {{"profiles", "list", "--all"}, 2},
      {{"cards", "set", "--provider", "7", "--location", "33", "--home", "44", "--kind", "local",
        "--access", std::string(20, '1')},
       2},
      {{"cards", "set", "--provider", "7", "--location", "33", "--home", "44", "--kind", "home",
        "--access", "1"},
       2},
      {{"cards", "set", "--provider", "7", "--location", "33", "--home", "44", "--kind", "local",
        "--sequence", "0"},
       2},
      {{"cards", "set", "--provider", "7", "--location", "33", "--home", "44", "--kind", "local",
        "--sequence", "09 00"},
       2},
      {{"cards", "set", "--provider", "7", "--location", "33", "--kind", "local", "--access", "1"},
       2},
      {{"publish", "--enable", "2"}, 2},
      {{"publish", "--location", "France"}, 2},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    ToolRun run = Tool(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    // Every refusal starts with "zorvex-data: " and is exactly one line long.
    EXPECT_EQ(run.err.rfind("zorvex-data: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // A PIN given on stdin is checked like one given on the command line.
  ToolRun typed = Tool({"profiles", "edit", "0", "--pin-stdin"}, "12ab\n");
  EXPECT_EQ(typed.exitCode, 2);
  EXPECT_NE(typed.err.find("the PIN takes only what the phone dials"), std::string::npos)
      << typed.err;
  // None of the refused commands changed a file or a registry value.
  EXPECT_EQ(DeviceFiles(), before);

  // Each verb's --help succeeds and prints usage on stdout.
  for (const char* verb : {"profiles", "cards", "publish"}) {
    ToolRun run = Tool({verb, "--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("usage: zorvex-data ", 0), 0u) << run.out;
  }
}

// A damaged profiles.dat or settings.dat is not saved over unless the user says so; then it is
// kept beside itself, and the PINs of the profiles that could not be read survive.
TEST_F(StoreTool, DamagedFilesAreKeptAndTheirPinsSurvive) {
  // Profile A gets PIN "11234" and B gets "21234", which are checked after the restore below.
  for (const char* name : {"A", "B"}) {
    ASSERT_EQ(Tool({"profiles", "add", "--name", name, "--account", "1", "--provider", "7", "--pin",
                    std::string(name == std::string("A") ? "1" : "2") + "1234"})
                  .exitCode,
              0);
  }
  ASSERT_EQ(Tool({"cards", "set", "--provider", "7", "--location", "33", "--home", "44", "--kind",
                  "local", "--access", "0800"})
                .exitCode,
            0);
  const fs::path install = *device.HostPath(kInstall);
  const std::string whole = ReadAll(install / "profiles.dat");
  const std::string settings = ReadAll(install / "settings.dat");
  // 12 + 140 + 70 = 222 bytes are kept.
  WriteAll(install / "profiles.dat", whole.substr(0, 12 + 140 + 70));  // cut inside profile B
  WriteAll(install / "settings.dat", settings.substr(0, 11));
  const auto before = DeviceFiles();

  // Each of these commands would save something, and each must stop with exit code 1 while a file
  // is damaged.
  const std::vector<std::vector<std::string>> saves = {
      {"profiles", "add", "--name", "C", "--account", "1", "--provider", "7"},
      {"profiles", "select", "0"},
      {"cards", "set", "--provider", "7", "--location", "44", "--home", "44", "--kind", "local",
       "--access", "1"},
      {"publish"},
  };
  for (const auto& args : saves) {
    // The trace shows the verb and the last argument, enough to tell the four runs apart.
    SCOPED_TRACE(args.front() + " " + args.back());
    ToolRun run = Tool(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("damaged, read only in part; nothing saved"), std::string::npos)
        << run.err;
  }
  // The refused saves left the damaged files byte for byte as they were.
  EXPECT_EQ(DeviceFiles(), before);

  // --accept-damaged lets the save go ahead over the damaged profiles.dat.
  ToolRun run = Tool({"profiles", "add", "--name", "C", "--account", "1", "--provider", "7",
                      "--pin", "31234", "--accept-damaged"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The message names the kept copy: the file's path plus ".damaged-" and a suffix.
  EXPECT_NE(run.err.find("the damaged file was kept as " + (install / "profiles.dat").string() +
                         ".damaged-"),
            std::string::npos)
      << run.err;
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(install)) {
    if (e.path().filename().string().starts_with("profiles.dat.damaged-")) kept.push_back(e);
  }
  // There is exactly one kept copy, and it holds the cut bytes unchanged.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadAll(kept[0]), whole.substr(0, 12 + 140 + 70));

  // The user puts the whole file back: B's PIN is still there to be opened.
  WriteAll(install / "profiles.dat", whole);
  run = Tool({"profiles", "list", "--show-pin", "--json"});
  EXPECT_NE(run.out.find("\"pin\":\"11234\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"pin\":\"21234\""), std::string::npos) << run.out;

  // settings.dat is still cut here, so publishing needs --accept-damaged as well.
  run = Tool({"publish", "--accept-damaged"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

// What the issue found: a profiles.dat that is a link (even one leading nowhere) or a
// profiles.pin cut inside a line was taken for missing; "list" showed no profile and said
// nothing wrong, and the next save deleted every protected PIN. Now each is damaged.
TEST_F(StoreTool, ALinkOrAPinFileCutShortIsDamagedNeverMissing) {
  // Both profiles get the same PIN, so profiles.pin holds two entries.
  for (const char* name : {"A", "B"}) {
    ASSERT_EQ(Tool({"profiles", "add", "--name", name, "--account", "1", "--provider", "7", "--pin",
                    "4711"})
                  .exitCode,
              0);
  }
  const fs::path install = *device.HostPath(kInstall);
  const std::string dat = ReadAll(install / "profiles.dat");
  const std::string pins = ReadAll(install / "profiles.pin");
  struct Case {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"profiles.dat a link that leads nowhere",
       [&] {
         fs::remove(install / "profiles.dat");
         // The link points at a path that does not exist, so profiles.dat cannot be opened even
         // though the name is present.
         fs::create_symlink("/nonexistent/profiles.dat", install / "profiles.dat");
       }},
      {"profiles.pin cut inside a line",
       [&] { WriteAll(install / "profiles.pin", pins.substr(0, pins.size() - 9)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed first because the previous case may have left a link there, and writing through the
    // link would not replace it.
    fs::remove(install / "profiles.dat");
    WriteAll(install / "profiles.dat", dat);
    WriteAll(install / "profiles.pin", pins);
    c.damage();
    // The snapshot is raw, so the registry database is compared byte for byte as well.
    const auto before = RawDeviceFiles();

    ToolRun list = Tool({"profiles", "list"});
    EXPECT_EQ(list.exitCode, 1);
    EXPECT_NE(list.err.find("damaged"), std::string::npos) << list.err;
    ToolRun add =
        Tool({"profiles", "add", "--name", "C", "--account", "1", "--provider", "7", "--pin", "5"});
    EXPECT_EQ(add.exitCode, 1);
    EXPECT_NE(add.err.find("nothing saved"), std::string::npos) << add.err;
    // The refused list and add changed nothing on the device.
    EXPECT_EQ(RawDeviceFiles(), before);

    add = Tool({"profiles", "add", "--name", "C", "--account", "1", "--provider", "7", "--pin", "5",
                "--accept-damaged"});
    EXPECT_EQ(add.exitCode, 0) << add.err;
    // The damaged file is kept as it was (a link as a link), and no PIN line was dropped.
    int kept = 0;
    for (const auto& e : fs::directory_iterator(install)) {
      kept += e.path().filename().string().find(".damaged-") != std::string::npos ? 1 : 0;
    }
    // At least one kept copy must exist after the accepted save.
    EXPECT_GE(kept, 1);
    const std::string side = ReadAll(install / "profiles.pin");
    const std::string& was = before.at((install / "profiles.pin").string());
    // Every newline-ended line of the old profiles.pin, newline included, must still appear in the
    // new one; the cut tail in the second case has no newline and so is not required.
    for (size_t pos = 0, end; (end = was.find('\n', pos)) != std::string::npos; pos = end + 1) {
      EXPECT_NE(side.find(was.substr(pos, end - pos + 1)), std::string::npos) << "PIN dropped";
    }
    // Kept copies are removed so the next case counts only its own.
    for (const auto& e : fs::directory_iterator(install)) {
      if (e.path().filename().string().find(".damaged-") != std::string::npos) fs::remove(e);
    }
  }
}

TEST_F(StoreTool, SelectionFollowsTheProfilesThroughDeletes) {
  for (const char* name : {"A", "B", "C"}) {
    ASSERT_EQ(
        Tool({"profiles", "add", "--name", name, "--account", "1", "--provider", "7"}).exitCode, 0);
  }
  // Index 2 is C.
  ASSERT_EQ(Tool({"profiles", "select", "2"}).exitCode, 0);
  ASSERT_EQ(Tool({"profiles", "delete", "0"}).exitCode, 0);  // C stays selected
  // After profile 0 is deleted, C moves to index 1 and keeps the "*" mark.
  EXPECT_NE(Tool({"profiles", "list"}).out.find("* 1  C"), std::string::npos);
  // Deleting the selected profile moves the selection to the first remaining one, which is B.
  ASSERT_EQ(Tool({"profiles", "delete", "1"}).exitCode, 0);  // the selected: B, the first
  EXPECT_NE(Tool({"profiles", "list"}).out.find("* 0  B"), std::string::npos);
  // Home country 2 is France, which the JSON below shows as homeCountryId 2 with code 33.
  ASSERT_EQ(Tool({"profiles", "edit", "0", "--name", "Bee", "--home-country", "2"}).exitCode, 0);
  EXPECT_NE(
      Tool({"profiles", "list", "--json"})
          .out.find(
              "\"name\":\"Bee\",\"account\":\"1\",\"providerId\":7,\"provider\":\"Acme Cards\","
              "\"homeCountryId\":2,\"homeCountryCode\":33"),
      std::string::npos);
}

}  // namespace
}  // namespace zorvex
