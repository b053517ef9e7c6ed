// zorvex-device create and reg, run as a user runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/base/text.h"
#include "platform/notify/state_broker.h"
#include "platform/registry/device_registry.h"
#include "platform/registry/volatile_registry.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace zorvex::platform {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh temporary directory with a device root path (not made on disk until a
// test does so) and a data directory; every tool run gets ZORVEX_DEVICE set to that root.
class DeviceTool : public ::testing::Test {
 protected:
  // The README.txt sits beside the two .dat files so the create test can check that only the .dat
  // files reach the install directory.
  void SetUp() override {
    fs::create_directories(data);
    std::ofstream(data / "country.dat") << "scrambled";
    std::ofstream(data / "providers.dat") << "scrambled too";
    std::ofstream(data / "README.txt") << "not a table";
  }
  // Runs ClearVolatileState on this device root after every test, including tests that never
  // created a device.
  void TearDown() override { ClearVolatileState(root, nullptr); }

  // Puts the tool binary in front of args and runs it with ZORVEX_DEVICE set to this fixture's
  // root, so every call acts only on this test's device; the result carries exit code, stdout and
  // stderr.
  test::RunResult Tool(std::vector<std::string> args) {
    args.insert(args.begin(), ZORVEX_DEVICE_TOOL);
    return test::Run(args, {{"ZORVEX_DEVICE", root.string()}});
  }
  // Extra flags go after the data directory, e.g. Create({"--force"}) runs "create --data
  // <dir>/data --force".
  test::RunResult Create(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"create", "--data", data.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return Tool(args);
  }
  // Opens registry.db directly, without the tool, so typed values can be checked; a failed open
  // records a non-fatal failure with the error text and still returns the pointer it got.
  std::unique_ptr<Registry> OpenRegistry() {
    std::string error;
    auto reg = DeviceRegistry::Open(root / "registry.db", &error);
    EXPECT_TRUE(reg) << error;
    return reg;
  }

  // Members are initialised in declaration order, so dir exists before root and data are built
  // from its path.
  test::TempDir dir;
  fs::path root = dir.path() / "device";
  fs::path data = dir.path() / "data";
};

// Creates a device and checks its layout; then a marker value set through reg must survive a plain
// create (exit 1, naming --force) and be gone after create --force; last, an unknown file in the
// root stops even --force.
TEST_F(DeviceTool, CreateMakesADeviceAndRefusesToClobberIt) {
  auto r = Create();
  ASSERT_EQ(r.code, 0) << r.err;
  for (auto sub : {"fs", "run", "secrets"}) EXPECT_TRUE(fs::is_directory(root / sub)) << sub;
  struct stat st;
  ASSERT_EQ(stat((root / "secrets").c_str(), &st), 0);
  // Only the permission bits are compared: secrets must be owner-only (0700), whatever its
  // file-type bits are.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The install directory inside fs/ is the InstallDir registry value checked below, with its
  // backslashes as path separators.
  auto install = root / "fs" / "Program Files" / "Orvane" / "Zorvex";
  EXPECT_TRUE(fs::is_regular_file(install / "country.dat"));
  EXPECT_TRUE(fs::is_regular_file(install / "providers.dat"));
  EXPECT_FALSE(fs::exists(install / "README.txt"));
  {
    auto reg = OpenRegistry();
    RegValue v;
    ASSERT_EQ(reg->QueryValue(Hive::CurrentUser, u"\\Software\\Orvane\\Zorvex", u"InstallDir", &v),
              RegResult::Ok);
    EXPECT_EQ(v.type, RegType::Sz);
    EXPECT_EQ(std::string(v.data.begin(), v.data.end()),
              Utf16ToBytes(u"\\Program Files\\Orvane\\Zorvex\\", true));
    ASSERT_EQ(reg->QueryValue(Hive::LocalMachine, u"System\\State\\Phone", u"Status", &v),
              RegResult::Ok);
    EXPECT_EQ(v.type, RegType::Dword);
    // Four zero bytes are the DWORD 0, which reg query later prints as "0".
    EXPECT_EQ(v.data, std::vector<uint8_t>(4, 0));
  }

  // A marker that a refused create must leave in place and create --force must remove.
  ASSERT_EQ(Tool({"reg", "set", "HKCU\\Mine", "Keep", "--dword", "1"}).code, 0);
  r = Create();
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
  EXPECT_EQ(Tool({"reg", "query", "HKCU\\Mine", "Keep"}).out, "1\n");  // untouched

  r = Create({"--force"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Exit 1 from query means the marker is missing, so --force rebuilt the registry, and the
  // default Phone Status is written again.
  EXPECT_EQ(Tool({"reg", "query", "HKCU\\Mine", "Keep"}).code, 1);  // started over
  EXPECT_EQ(Tool({"reg", "query", "HKLM\\System\\State\\Phone", "Status"}).out, "0\n");

  // A directory holding anything a device does not is never emptied, even with --force.
  std::ofstream(root / "thesis.tex") << "years of work";
  // Any entry a device does not hold makes create --force exit 1 naming it, leaving both that file
  // and the existing registry.db.
  r = Create({"--force"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("thesis.tex"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(root / "thesis.tex"));
  EXPECT_TRUE(fs::exists(root / "registry.db"));
}

// Each case sets a value with one type flag, reads it back, and adds the line the key listing
// should show: name, REG_ type and data split by tabs, a tab in data shown as \t and the empty
// name as (default).
TEST_F(DeviceTool, RegSetQueryDeleteRoundTrip) {
  ASSERT_EQ(Create().code, 0);
  const std::string key = "HKEY_CURRENT_USER\\Software\\Orvane\\Zorvex\\Test";
  struct Case {
    std::string name, option, input, printed, listed;
  };
  // Examples: "0x2A" is read as hex and printed 42; 4294967295 is the largest DWORD accepted (the
  // usage test refuses 4294967296); binary 00FF10 is printed in lower case.
  const Case cases[] = {
      {"Count", "--dword", "0x2A", "42", "Count\tREG_DWORD\t42"},
      {"Big", "--dword", "4294967295", "4294967295", "Big\tREG_DWORD\t4294967295"},
      {"Name", "--sz", "Žofie 1", "Žofie 1", "Name\tREG_SZ\tŽofie 1"},
      {"Lines", "--sz", "a\tb", "a\tb", "Lines\tREG_SZ\ta\\tb"},
      {"Sequence", "--binary", "00FF10", "00ff10", "Sequence\tREG_BINARY\t00ff10"},
      {"", "--sz", "unnamed", "unnamed", "(default)\tREG_SZ\tunnamed"},
  };
  std::string listing;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Tool({"reg", "set", key, c.name, c.option, c.input});
    ASSERT_EQ(r.code, 0) << r.err;
    r = Tool({"reg", "query", key, c.name});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.printed + "\n");
    listing += c.listed + "\n";
  }
  // Any spelling of the key, the hive's short name included.
  EXPECT_EQ(Tool({"reg", "query", "hkcu\\SOFTWARE\\orvane\\zorvex\\test"}).out, listing);
  // "(default)" as a value name selects the unnamed value.
  EXPECT_EQ(Tool({"reg", "query", key, "(default)"}).out, "unnamed\n");

  // Exporting the parent key includes its subkeys in .reg text: strings quoted with backslashes
  // doubled, dword as eight hex digits, binary as comma-separated hex, the unnamed value as @;
  // only each fragment's presence is checked, not order.
  auto exported = Tool({"reg", "export", "HKCU\\Software\\Orvane"});
  EXPECT_EQ(exported.code, 0);
  for (auto line :
       {"[HKEY_CURRENT_USER\\Software\\Orvane\\Zorvex]\n"
        "\"InstallDir\"=\"\\\\Program Files\\\\Orvane\\\\Zorvex\\\\\"\n",
        "[HKEY_CURRENT_USER\\Software\\Orvane\\Zorvex\\Test]\n", "\"Count\"=dword:0000002a\n",
        "\"Sequence\"=hex:00,ff,10\n", "@=\"unnamed\"\n"}) {
    EXPECT_NE(exported.out.find(line), std::string::npos) << line << "\nin:\n" << exported.out;
  }

  // After a value is deleted, query exits 1 with empty stdout and the name in stderr, and a second
  // delete also exits 1; deleting the Zorvex key takes its Test subkey with it.
  EXPECT_EQ(Tool({"reg", "delete", key, "Count"}).code, 0);
  auto r = Tool({"reg", "query", key, "Count"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("Count"), std::string::npos) << r.err;
  EXPECT_EQ(Tool({"reg", "delete", key, "Count"}).code, 1);
  EXPECT_EQ(Tool({"reg", "delete", "HKCU\\Software\\Orvane\\Zorvex"}).code, 0);
  EXPECT_EQ(Tool({"reg", "query", key}).code, 1);
  EXPECT_EQ(Tool({"reg", "query", "HKCU\\Software\\Orvane"}).code, 0);  // the parent stays
}

// Usage mistakes must exit 2 and missing keys or values 1, each with exactly one stderr line
// starting "zorvex-device: "; deleting a whole hive counts as 1, not 2.
TEST_F(DeviceTool, UsageErrorsAndMissingThingsAreRefusedCleanly) {
  ASSERT_EQ(Create().code, 0);
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {
      {{"reg"}, 2},
      {{"reg", "frobnicate", "HKCU\\A"}, 2},
      {{"reg", "query"}, 2},
      {{"reg", "query", "HKXX\\A"}, 2},
      {{"reg", "query", "HKCU\\A", "v", "extra"}, 2},
      {{"reg", "set", "HKCU\\A", "v"}, 2},                               // no data
      {{"reg", "set", "HKCU\\A", "v", "--dword", "1", "--sz", "x"}, 2},  // two data
      {{"reg", "set", "HKCU\\A", "v", "--dword", "4294967296"}, 2},      // too big
      {{"reg", "set", "HKCU\\A", "v", "--dword", "12abc"}, 2},
      {{"reg", "set", "HKCU\\A", "v", "--binary", "abc"}, 2},  // odd
      {{"reg", "set", "HKCU\\A", "v", "--binary", "zz"}, 2},
      {{"reg", "query", "HKCU\\A", "--bogus"}, 2},
      {{"create", "surplus"}, 2},
      {{"reg", "query", "HKCU\\Missing"}, 1},
      {{"reg", "query", "HKCU\\Software\\Orvane\\Zorvex", "Missing"}, 1},
      {{"reg", "delete", "HKCU\\Missing"}, 1},
      {{"reg", "delete", "HKLM"}, 1},  // a whole hive
      {{"reg", "export", "HKCU\\Missing"}, 1},
  };
  for (const auto& c : cases) {
    auto r = Tool(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.code, c.code) << shown << "\n" << r.err;
    // rfind starting at position 0 can only match at the start, so this is a prefix check.
    EXPECT_EQ(r.err.rfind("zorvex-device: ", 0), 0u) << shown << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << "\n" << r.err;
  }
  // Nothing above changed the device.
  EXPECT_EQ(Tool({"reg", "query", "HKCU\\A"}).code, 1);
  // --help is the one reg form here that exits 0 without a key.
  EXPECT_EQ(Tool({"reg", "--help"}).code, 0);
}

// A root that exists but was never made by create counts as no device: reg set exits 1 and must
// leave the directory empty, with no registry.db made.
TEST_F(DeviceTool, NothingHappensWithoutADevice) {
  fs::create_directories(root);  // exists, but was never created as a device
  auto r = Tool({"reg", "set", "HKCU\\A", "v", "--dword", "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no device"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(root));  // no registry made on the side

  // Neither ZORVEX_DEVICE nor anywhere to put a default: never the current directory.
  auto none = test::Run({ZORVEX_DEVICE_TOOL, "reg", "query", "HKCU\\A"},
                        {{"ZORVEX_DEVICE", ""}, {"XDG_DATA_HOME", ""}, {"HOME", ""}});
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.err.find("ZORVEX_DEVICE"), std::string::npos) << none.err;

  // A --data directory that does not exist makes create fail naming it, and root stays empty.
  r = Tool({"create", "--data", (dir.path() / "nowhere").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("nowhere"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(root));
}

}  // namespace
}  // namespace zorvex::platform
