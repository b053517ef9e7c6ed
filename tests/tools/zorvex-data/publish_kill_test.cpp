// zorvex-data on a real device while other things happen to it: "publish" (what the settings'
// OK does) killed at each of its writes, through strace's fault injection, with the published
// card checked after every kill; and two tools saving the profiles at the same time.
//
// The suite visits every write of the files and every third write of the registry; with
// ZORVEX_FULL_SWEEPS=1 in the environment it visits every one.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/registry_schema.h"
#include "core/stores.h"
#include "core/table_file.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/secrets/sodium_secrets.h"
#include "platform/services/device_services.h"
#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;
using test::ToolRun;

const fs::path kTool = fs::path(ZORVEX_BUILD_DIR) / "bin" / "zorvex-data";
const std::u16string kInstall(schema::kDefaultInstallDir);

// strace from PATH; empty when there is none.
fs::path FindStrace() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t pos = 0; pos <= dirs.size();) {
    size_t end = dirs.find(':', pos);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(pos, end - pos)) / "strace";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    pos = end + 1;
  }
  return {};
}

bool FullSweeps() {
  const char* full = std::getenv("ZORVEX_FULL_SWEEPS");
  return full != nullptr && std::string(full) == "1";
}

class ToolDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Devices in memory where there is a memory file system: every save syncs.
    if (fs::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
    root.emplace();
    scratch.emplace();
    device.emplace(root->path());
    std::string error;
    {
      auto reg = platform::OpenDeviceRegistry(*device, &error);
      ASSERT_TRUE(reg) << error;
      ASSERT_TRUE(schema::Write(*reg, schema::kInstallDir, kInstall));
    }
    install = *device->HostPath(kInstall);
    fs::create_directories(install);
    auto put = [&](const char* name, std::string_view text) {
      test::PutHostTable(install / name, text);
    };
    put("country.dat", "1;United Kingdom;44\r\n2;France;33\r\n");
    put("manufacturers.dat", "7;acme;Acme Cards\r\n8;globe;Globe Talk\r\n");
    put("acme.dat", "33;0800111;\r\n44;0800444;\r\n");
    put("globe.dat", "33;0900333;\r\n44;0900444;\r\n");
  }

  ToolRun Run(const std::vector<std::string>& args, const fs::path& dir = {}) {
    return test::RunTool(kTool, args, dir.empty() ? scratch->path() : dir, {},
                         {{"ZORVEX_DEVICE", root->path().string()}});
  }
  void MustRun(const std::vector<std::string>& args) {
    ToolRun run = Run(args);
    ASSERT_EQ(run.exitCode, 0) << args[0] << " " << args[1] << ": " << run.err;
  }

  std::optional<test::TempDir> root, scratch;
  std::optional<platform::Device> device;
  fs::path install;
};

// --- publish killed at each write --------------------------------------------------------

// Every value the OK writes into the registry, as one snapshot (a PIN as its opened text).
using Card = std::vector<std::string>;

class PublishKillTest : public ToolDeviceTest {
 protected:
  Card Published() {
    std::string error;
    auto reg = platform::OpenDeviceRegistry(*device, &error);
    EXPECT_TRUE(reg) << error;
    if (!reg) return {};
    const schema::KeyDef* intl = &schema::kInternationalKey;
    const schema::KeyDef* local = &schema::kLocalKey;
    std::vector<platform::RegRead> reads = {schema::ReadOf(schema::kEnable),
                                            schema::ReadOf(schema::kCurrentLocation),
                                            schema::ReadOf(schema::kName),
                                            schema::ReadOf(schema::kAccountNumber),
                                            schema::ReadOf(schema::kPin),
                                            schema::ReadOf(schema::kHomeCountryCode),
                                            schema::ReadOf(schema::kCountryCode),
                                            schema::ReadOf(schema::kCountryName),
                                            schema::ReadOf(schema::kAccessNumber, intl),
                                            schema::ReadOf(schema::kLength, intl),
                                            schema::ReadOf(schema::kSequence, intl),
                                            schema::ReadOf(schema::kAccessNumber, local),
                                            schema::ReadOf(schema::kLength, local),
                                            schema::ReadOf(schema::kSequence, local)};
    EXPECT_EQ(reg->QueryValues(reads), platform::RegResult::Ok);
    platform::SodiumSecrets secrets(device->SecretsDir());
    Card card;
    for (size_t i = 0; i < reads.size(); ++i) {
      std::string value(reads[i].value.data.begin(), reads[i].value.data.end());
      if (i == 4) {  // the PIN: its protected form differs per protection, its text does not
        auto pin = schema::ValueOf(reads[i], schema::kPin);
        auto opened = pin ? secrets.Unprotect(*pin) : std::nullopt;
        value = opened ? platform::Utf16ToUtf8(*opened) : "(none)";
      }
      card.push_back(reads[i].result == platform::RegResult::Ok ? value : "(missing)");
    }
    return card;
  }

  // The temporary files of saves in the installation directory.
  int Temporaries() {
    int n = 0;
    for (const auto& e : fs::directory_iterator(install)) {
      n += e.path().filename().string().find(".tmp.") != std::string::npos ? 1 : 0;
    }
    return n;
  }
};

TEST_F(PublishKillTest, AKillAtAnyWriteLeavesTheCardPublishedBeforeOrTheNewOneNeverAMix) {
  const fs::path strace = FindStrace();
  if (strace.empty()) GTEST_SKIP() << "strace is needed to kill a program at its Nth write";
  MustRun({"profiles", "add", "--name", "Orbit card", "--account", "5550001", "--provider", "7",
           "--home-country", "1", "--pin", "1111"});
  MustRun({"profiles", "add", "--name", "Globe card", "--account", "5550002", "--provider", "8",
           "--home-country", "1", "--pin", "2222"});
  MustRun({"cards", "set", "--provider", "8", "--location", "33", "--home", "44", "--kind",
           "international", "--access", "0900999", "--sequence", "01 00 05 00 02 00 03 00 04 00"});
  // The two cards as a clean publish leaves them: A (profile 0, at home in the United Kingdom)
  // and B (profile 1, travelling in France, with a dialing sequence).
  MustRun({"profiles", "select", "1"});
  MustRun({"publish", "--location", "2"});
  const Card cardB = Published();
  MustRun({"profiles", "select", "0"});
  MustRun({"publish", "--location", "1"});
  const Card cardA = Published();
  ASSERT_NE(cardA, cardB);
  ASSERT_EQ(cardA[2], platform::Utf16ToBytes(u"Orbit card", true));

  // LeakSanitizer cannot run under a tracer: a sanitized build checks for leaks elsewhere.
  const std::map<std::string, std::string> env = {{"ZORVEX_DEVICE", root->path().string()},
                                                  {"ASAN_OPTIONS", "detect_leaks=0"}};
  int kills = 0, checked = 0, mixed = 0, leftovers = 0;
  // The registry's writes (pwrite64, its WAL), the files' (write) and their renames.
  for (const std::string call : {"pwrite64", "write", "renameat"}) {
    const int stride = FullSweeps() || call != "pwrite64" ? 1 : 3;
    int killsOfCall = 0;
    for (int n = 1; n < 400; n += stride) {
      SCOPED_TRACE(call + " " + std::to_string(n));
      // From the card published now to the other one: both ways are visited.
      const bool toB = Published() == cardA;
      MustRun({"profiles", "select", toB ? "1" : "0"});
      // The select opened the stores: what a killed save left behind went.
      EXPECT_EQ(Temporaries(), 0);
      ToolRun run = test::RunTool(strace,
                                  {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                                   "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(n),
                                   kTool.string(), "publish", "--location", toB ? "2" : "1"},
                                  scratch->path(), {}, env);
      const bool killed = run.exitCode == 128 + SIGKILL;
      const Card card = Published();
      ++checked;
      if (card != cardA && card != cardB) {
        ++mixed;
        ADD_FAILURE() << "a mix of two cards is published";
      }
      if (HasFatalFailure()) return;
      if (!killed) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(card, toB ? cardB : cardA);
        break;
      }
      ++kills;
      ++killsOfCall;
      leftovers += Temporaries();
    }
    EXPECT_GT(killsOfCall, 0) << call;
    std::cout << call << ": killed at " << killsOfCall << " of its calls\n";
  }
  std::cout << "publish killed " << kills << " times; published cards checked: " << checked
            << ", mixed: " << mixed << "\n";
  RecordProperty("kills", kills);
  RecordProperty("cardsChecked", checked);
  RecordProperty("mixedCards", mixed);
  EXPECT_EQ(mixed, 0);
  EXPECT_GT(leftovers, 0) << "no kill left a temporary file to tidy";
}

// --- two tools at once -------------------------------------------------------------------

// Two tools change the PINs of two profiles over and over at the same time. Each save either
// goes in whole or is refused because the other tool was saving or had just saved; afterwards
// every profile holds the PIN of the last save that said it went in: no PIN lost.
TEST_F(ToolDeviceTest, TwoToolsSavingAtOnceLoseNoPin) {
  MustRun({"profiles", "add", "--name", "A", "--account", "1", "--provider", "7", "--pin", "1000"});
  MustRun({"profiles", "add", "--name", "B", "--account", "2", "--provider", "7", "--pin", "2000"});
  constexpr int kRuns = 20;
  std::string last[2] = {"1000", "2000"};
  int saved[2] = {0, 0}, refused[2] = {0, 0};
  std::optional<test::TempDir> dirs[2];
  dirs[0].emplace();
  dirs[1].emplace();
  auto writer = [&](int i) {
    for (int k = 1; k <= kRuns; ++k) {
      const std::string pin = std::to_string((i + 1) * 1000 + k);
      ToolRun run = Run({"profiles", "edit", std::to_string(i), "--pin", pin}, dirs[i]->path());
      if (run.exitCode == 0) {
        last[i] = pin;
        ++saved[i];
      } else {
        EXPECT_NE(run.err.find("another program"), std::string::npos) << run.err;
        ++refused[i];
      }
    }
  };
  std::thread first(writer, 0), second(writer, 1);
  first.join();
  second.join();

  ToolRun list = Run({"profiles", "list", "--show-pin", "--json"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  int lost = 0;
  for (int i = 0; i < 2; ++i) {
    const bool kept = list.out.find("\"pin\":\"" + last[i] + "\"") != std::string::npos;
    EXPECT_TRUE(kept) << "profile " << i << " lost PIN " << last[i] << ": " << list.out;
    lost += kept ? 0 : 1;
    EXPECT_GT(saved[i], 0);
  }
  std::cout << "two tools: " << saved[0] + saved[1] << " saves, " << refused[0] + refused[1]
            << " refused, PINs lost: " << lost << "\n";
  RecordProperty("pinsLost", lost);
}

}  // namespace
}  // namespace zorvex
