// The dialing verbs of zorvex-data, run as real processes: outputs, exit codes, stdin mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/registry_schema.h"
#include "platform/base/device.h"
#include "platform/services/device_services.h"
#include "tests/support/table_fixture.h"
#include "tests/support/tool_run.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;
using test::ToolRun;

const fs::path kTool = fs::path(ZORVEX_BUILD_DIR) / "bin" / "zorvex-data";

void WriteAll(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const std::vector<std::string> kCountries = {
    "60;Bermuda;1441",       "840;United States;1", "250;France;33",
    "826;United Kingdom;44", "831;Guernsey;441",    "276;Germany;49",
};

class DialingTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("zorvex-dialing-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    table = dir / "country.dat";
    WriteAll(table, test::ScrambledRows(kCountries));
  }
  void TearDown() override { fs::remove_all(dir); }

  ToolRun Tool(const std::vector<std::string>& args, std::string_view input = {},
               const std::map<std::string, std::string>& env = {}) {
    return test::RunTool(kTool, args, dir, input, env);
  }

  fs::path dir, table;
};

TEST_F(DialingTool, ClassifyNumbersFromArgumentsAndStdin) {
  ToolRun run = Tool({"classify", "--home", "44", "--table", table.string(), "+442079460123",
                      "+14415550100", "0033123", "011447", "02079460123", "+999"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "44\n1441\n33\n44\n44\n0\n");  // 011 is national at home 44
  run = Tool({"classify", "--home", "1", "--table", table.string(), "011447", "0114930"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "44\n49\n");
  EXPECT_EQ(run.err, "");

  // One line in, one line out, CR LF or LF, empty lines included.
  run =
      Tool({"classify", "--home=33", "--table", table.string()}, "+49301234\r\n\n+441481\n0612\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "49\n33\n441\n33\n");

  // A large batch: the table is read once and every number answered, in order.
  std::string input;
  std::string expected;
  const char* numbers[] = {"+1441000", "+4420", "0049301", "5550100"};
  const char* codes[] = {"1441\n", "44\n", "49\n", "33\n"};
  for (int i = 0; i < 100000; ++i) {
    input += numbers[i % 4] + std::to_string(i) + "\n";
    expected += codes[i % 4];
  }
  run = Tool({"classify", "--home", "33", "--table", table.string()}, input);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.out == expected) << "outputs differ; lines: " << Lines(run.out).size();
}

TEST_F(DialingTool, ClassifyFromTheDevicesInstallDir) {
  fs::path root = dir / "device";
  platform::Device device(root);
  fs::create_directories(root / "fs" / "Apps" / "Zorvex");
  WriteAll(root / "fs" / "Apps" / "Zorvex" / "country.dat", test::ScrambledRows(kCountries));
  {
    std::string error;
    auto reg = platform::OpenDeviceRegistry(device, &error);
    ASSERT_TRUE(reg) << error;
    schema::Write(*reg, schema::kInstallDir, u"\\Apps\\Zorvex");
  }
  ToolRun run =
      Tool({"classify", "--home", "44", "+4930", "+1441"}, {}, {{"ZORVEX_DEVICE", root.string()}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "49\n1441\n");

  // No device there: an error, never a guess.
  run = Tool({"classify", "--home", "44", "+4930"}, {},
             {{"ZORVEX_DEVICE", (dir / "nothing").string()}});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("zorvex-data: "), std::string::npos);
}

TEST_F(DialingTool, ClassifyErrors) {
  // The answers before the table was needed stay; then one line names file and problem.
  ToolRun run = Tool(
      {"classify", "--home", "44", "--table", (dir / "none.dat").string(), "0207", "+44", "+33"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "44\n");
  EXPECT_EQ(run.err,
            "zorvex-data: " + (dir / "none.dat").string() + ": Unable to open file ! (code 2)\n");

  WriteAll(table, test::ScrambledRows({"826;United Kingdom;44", "broken"}));
  run = Tool({"classify", "--home", "33", "--table", table.string(), "+44"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Unable to load file ! (code 1)"), std::string::npos) << run.err;

  const std::vector<std::vector<std::string>> usage = {
      {"classify", "--table", table.string(), "+44"},
      {"classify", "--home", "UK", "--table", table.string()},
      {"classify", "--home", "-1", "--table", table.string()},
      {"classify", "--home", "44", "--tabel", table.string()},
      {"classify", "--home"},
  };
  for (const auto& args : usage) {
    ToolRun bad = Tool(args);
    EXPECT_EQ(bad.exitCode, 2) << args[1] << " " << args.back();
    EXPECT_EQ(bad.err.rfind("zorvex-data: ", 0), 0u) << bad.err;
    EXPECT_EQ(Lines(bad.err).size(), 1u) << bad.err;
  }
}

TEST_F(DialingTool, Compose) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out, err;
  };
  const std::string card = "0100050002000503030004000603313223";
  const Case cases[] = {
      {{"--kind", "international", "--sequence", card, "--access", "0800 123", "--account", "5551",
        "--pin", "9876", "--dest", "+44 20 7946 0123"},
       0,
       "0800123W5551,,,987644207946012312#\n",
       ""},
      {{"--kind", "local", "--sequence", "01 00 04 00", "--access", "0800", "--dest", "0207"},
       0,
       "08000207\n",
       ""},
      {{"--kind", "local", "--access", "0800 555 (free)", "--dest", "+44", "--json"},
       0,
       "{\"dial\":\"0800555\",\"raw\":\"0800 555\",\"noSequence\":true}\n",
       ""},
      // The comment is never dialed: "(Berlin)" used to leave a "B" behind the number.
      {{"--kind", "local", "--access", "03023125101 (Berlin)", "--dest", "+49"},
       0,
       "03023125101\n",
       ""},
      // 011 is an international prefix only at home 1.
      {{"--kind", "international", "--sequence", "0400", "--home", "1", "--dest", "011442079"},
       0,
       "442079\n",
       ""},
      {{"--kind", "international", "--sequence", "0400", "--home", "44", "--dest", "01214960"},
       0,
       "01214960\n",
       ""},
      // Nothing to dial is an error, not an empty line.
      {{"--kind", "international", "--dest", "123"},
       1,
       "",
       "zorvex-data: Enter the access number ! (no sequence and no access number)\n"},
      {{"--kind", "international", "--sequence", "0603786170", "--dest", "123"},
       1,
       "",
       "zorvex-data: Unable to create the dial number (nothing dialable)\n"},
      {{"--kind", "international", "--sequence", "0400", "--dest", "+1 \"555\"", "--json"},
       0,
       "{\"dial\":\"1555\",\"raw\":\"1 \\\"555\\\"\",\"noSequence\":false}\n",
       ""},
      {{"--kind", "local", "--sequence", "0550", "--dest", "1"},
       1,
       "",
       "zorvex-data: Unable to create the dial number\n"},
      {{"--kind", "local", "--sequence", "054f0500", "--dest", "1"},
       1,
       "",
       "zorvex-data: Unable to create the dial number\n"},
      {{"--kind", "local", "--sequence", "0900", "--dest", "1"},
       1,
       "",
       "zorvex-data: Unable to create the dial number\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "compose");
    ToolRun run = Tool(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << args[4];
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  const std::vector<std::vector<std::string>> usage = {
      {"compose", "--kind", "none", "--dest", "1"},
      {"compose", "--kind", "local"},
      {"compose", "--dest", "1"},
      {"compose", "--kind", "local", "--dest", "1", "--sequence", "0x01"},
      {"compose", "--kind", "local", "--dest", "1", "--sequence", "010"},
      {"compose", "--kind", "local", "--dest", "1", "--sequence", std::string(256, '0')},
      {"compose", "--kind", "local", "--dest", "1", "extra"},
  };
  for (const auto& args : usage) {
    ToolRun bad = Tool(args);
    EXPECT_EQ(bad.exitCode, 2) << args.back();
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(Lines(bad.err).size(), 1u) << bad.err;
  }
}

TEST_F(DialingTool, SequenceListDecodeEncode) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out, err;
  };
  std::vector<std::string> tooMany = {"sequence", "encode"};
  for (int i = 0; i < 64; ++i) tooMany.push_back("pin");
  std::vector<std::string> fits = {"sequence", "encode"};
  for (int i = 0; i < 62; ++i) fits.push_back("wait:2");
  fits.push_back("digits:9");
  std::string fitsHex;
  for (int i = 0; i < 62; ++i) fitsHex += "0501";
  fitsHex += "060139";

  const Case cases[] = {
      {{"sequence", "list", "01 00 02 00 03 00 04 00"},
       0,
       "Dial the access number\nDial the account number\nDial PIN\nDial the destination number\n",
       ""},
      {{"sequence", "list", "05000505", "057F", "0604313233", "23"},
       0,
       "Wait for dial tone\nWait for 10 seconds\nWait for 254 seconds\nDial 123#\n",
       ""},
      {{"sequence", "list", "0100 0700 0200"},
       1,
       "Dial the access number\n",
       "zorvex-data: Data corrupted\n"},
      {{"sequence", "list", "0610"}, 1, "", "zorvex-data: Data corrupted\n"},
      {{"sequence", "decode", "010005000200050303000409060331322306 00"},
       0,
       "access\nwait:0\naccount\nwait:6\npin\ndest:9\ndigits:12#\ndigits:\n",
       ""},
      {{"sequence", "encode", "access", "wait:0", "account", "wait:6", "pin", "dest:9",
        "digits:12#", "digits:"},
       0,
       "010005000200050303000409060331322306"
       "00\n",
       ""},
      {{"sequence", "encode"}, 0, "\n", ""},
      {{"sequence", "encode", "wait:158", "wait:2", "wait:0"}, 0, "054f05010500\n", ""},
      {fits, 0, fitsHex + "\n", ""},
      {tooMany, 1, "", "zorvex-data: Too many card settings !\n"},
  };
  for (const auto& c : cases) {
    ToolRun run = Tool(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1] << " " << c.args.back();
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  const std::vector<std::vector<std::string>> usage = {
      {"sequence"},
      {"sequence", "show", "0100"},
      {"sequence", "list"},
      {"sequence", "list", "01 0"},
      {"sequence", "list", "zz"},
      {"sequence", "encode", "wait"},
      {"sequence", "encode", "wait:256"},
      // What a step cannot hold exactly, or composition would refuse, is refused here.
      {"sequence", "encode", "wait:1"},    // would become a dial-tone wait
      {"sequence", "encode", "wait:3"},    // would become 2 seconds
      {"sequence", "encode", "wait:160"},  // argument 80: composition fails
      {"sequence", "encode", "wait:254"},
      {"sequence", "encode", "digits:\xD0\xB6"},  // not in the code page
      {"sequence", "encode", "wait:x"},
      {"sequence", "encode", "digits:1234567890123456"},
      {"sequence", "encode", "pin:3"},
      {"sequence", "encode", "bogus"},
  };
  for (const auto& args : usage) {
    ToolRun bad = Tool(args);
    EXPECT_EQ(bad.exitCode, 2) << args.back();
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("zorvex-data"), std::string::npos);
  }
}

TEST_F(DialingTool, EveryVerbExplainsItself) {
  for (std::string verb : {"classify", "compose", "sequence"}) {
    ToolRun run = Tool({verb, "--help"});
    EXPECT_EQ(run.exitCode, 0) << verb;
    EXPECT_NE(run.out.find("usage: zorvex-data " + verb), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace zorvex
