// The real Update program stopped at every step and at random moments, and on a full disk.
// After each stop a real reader (zorvex-data, loading through the product's table loader)
// reads the tables, and every table must be of one version; nothing may be left behind.
//
// The suite runs every step of the swap and a few random moments; ZORVEX_UPDATE_CANCELS=N
// runs N random moments instead (the long form).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/files/device_files.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "platform/registry/sqlite_registry.h"
#include "tests/support/read_all.h"
#include "tests/support/tool_run.h"
#include "tests/update/loopback_server.h"
#include "tests/update/update_fixture.h"
#include "update/settings.h"

namespace zorvex::test {
namespace {
namespace fs = std::filesystem;

const fs::path kBuild = ZORVEX_BUILD_DIR;

int CancelsWanted() {
  const char* text = std::getenv("ZORVEX_UPDATE_CANCELS");
  int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 8;
}

// The figures a sweep reports for the record.
struct Tally {
  int kills = 0, setsChecked = 0, mixed = 0, old = 0, fresh = 0;
  void Print(const char* what) const {
    std::printf("%s: %d kills, %d sets checked, %d mixed (%d old, %d new)\n", what, kills,
                setsChecked, mixed, old, fresh);
  }
};

class UpdateKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = MakeSweepScratch("zorvex-update-stop");
    ASSERT_FALSE(scratch_.empty());
    // Every table changes: six are replaced, one is added.
    for (const auto& [name, bytes] : site_) server_.Route("/zorvex/" + name, {Reply::Body, bytes});
    platform::Device device(Template());
    fs::create_directories(device.FsRoot());
    platform::DeviceFileSystem files(device);
    std::string error;
    auto registry = platform::SqliteRegistry::Open(device.RegistryDb(), &error);
    ASSERT_TRUE(registry) << error;
    InstallSet(files, *registry, oldSet_, publisher_.pub, 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }

  fs::path Template() const { return scratch_ / "template"; }
  // A fresh copy of the device with the old set installed.
  platform::Device FreshDevice(const std::string& name) {
    platform::Device device(scratch_ / name);
    fs::remove_all(device.Root());
    fs::copy(Template(), device.Root(), fs::copy_options::recursive);
    return device;
  }
  std::vector<std::string> Args() const { return {PageCommandLine(server_.Origin() + "/zorvex")}; }
  std::map<std::string, std::string> Env(const platform::Device& device,
                                         const std::string& faults = "") const {
    std::map<std::string, std::string> env = {{"ZORVEX_DEVICE", device.Root().string()}};
    if (!faults.empty()) env["ZORVEX_FAULTS"] = faults;
    return env;
  }

  // What a stopped run left, as the programs meet it: first a real reader (zorvex-data dumps
  // the card providers, which settles the directory), then nothing may be left behind, then
  // every table read through the loader must be of one version, the one the reader saw.
  void CheckAfterStop(const platform::Device& device, Tally* tally) {
    fs::path install = *device.HostPath(kInstallDir);
    ToolRun reader = RunTool(kBuild / "bin" / "zorvex-data",
                             {"dump", (install / "manufacturers.dat").string()}, scratch_);
    EXPECT_EQ(reader.exitCode, 0) << reader.err;
    EXPECT_FALSE(fs::exists(install / "update.new")) << "left behind after a program read";
    EXPECT_FALSE(fs::exists(device.FsRoot() / "Temp")) << "downloads left behind";

    platform::DeviceFileSystem files(device);
    ReadSet read = ReadAsAProgramDoes(files, kInstallDir, oldSet_, newSet_);
    ++tally->setsChecked;
    if (read.version == "mixed") ++tally->mixed;
    EXPECT_NE(read.version, "mixed") << ::testing::PrintToString(read.labels);
    const bool readerSawNew = reader.out.find("\tvoxtera\t") != std::string::npos;
    EXPECT_EQ(readerSawNew, read.version == "new") << reader.out;
    ++(read.version == "new" ? tally->fresh : tally->old);
    std::string error;
    auto registry = platform::SqliteRegistry::Open(device.RegistryDb(), &error);
    ASSERT_TRUE(registry) << error;
    if (read.version == "old") {
      EXPECT_EQ(update::InstalledDataVersion(*registry), 1u);
    }
  }

  fs::path scratch_;
  Publisher publisher_;
  const TableSet oldSet_ = Reversed(ShippedTables());
  const TableSet newSet_ = DemoTables();
  const Site site_ = publisher_.Publish(newSet_, 2);
  LoopbackServer server_;
};

// Killed at its Nth rename or removal (every step of the swap that others can see), then at
// its Nth write (the staged copies, the commit record, the log), N = 1, 2, ... until a run
// meets no kill and installs the set.
TEST_F(UpdateKillTest, KilledAtEveryStepEveryReaderSeesOneSet) {
  Tally tally;
  for (const char* op : {"file-rename", "file-remove", "file-write"}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(op) + " " + std::to_string(n));
      ASSERT_LT(n, 200) << "the run never gets through";
      platform::Device device = FreshDevice("sweep");
      ToolRun run = RunTool(kBuild / "bin" / "Update", Args(), scratch_, {},
                            Env(device, std::string(op) + ":" + std::to_string(n) + ":kill"));
      if (run.err.find("injected kill") == std::string::npos) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        platform::DeviceFileSystem files(device);
        EXPECT_EQ(ReadAsAProgramDoes(files, kInstallDir, oldSet_, newSet_).version, "new");
        EXPECT_GT(n, 1);
        break;
      }
      EXPECT_EQ(run.exitCode, 128 + SIGKILL);
      ++tally.kills;
      CheckAfterStop(device, &tally);
    }
  }
  EXPECT_GT(tally.old, 0);
  EXPECT_GT(tally.fresh, 0);
  tally.Print("kill sweep (Update.exe, every step)");
  RecordProperty("kills", tally.kills);
  RecordProperty("sets_checked", tally.setsChecked);
  RecordProperty("mixed_sets", tally.mixed);
}

// "Cancel update" at random moments: the tool is ended as the Update page ends it
// (Process::Terminate, a SIGKILL) once its log has reached a random line.
TEST_F(UpdateKillTest, CancelledAtRandomMomentsEveryReaderSeesOneSet) {
  // The lines of a whole run, to draw the moments from.
  platform::Device whole = FreshDevice("whole");
  ToolRun full = RunTool(kBuild / "bin" / "Update", Args(), scratch_, {}, Env(whole));
  ASSERT_EQ(full.exitCode, 0) << full.err;
  std::string fullLog = ReadAll(*whole.HostPath(kLogPath));
  const int lines = static_cast<int>(std::count(fullLog.begin(), fullLog.end(), '\n'));

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  Tally tally;
  int ranThrough = 0;
  for (int i = 0, wanted = CancelsWanted(); i < wanted; ++i) {
    const int atLine = std::uniform_int_distribution<int>(1, lines)(random);
    SCOPED_TRACE("cancelled at log line " + std::to_string(atLine));
    platform::Device device = FreshDevice("cancel");
    const fs::path log = *device.HostPath(kLogPath);
    std::vector<std::string> env;
    for (const auto& [name, value] : Env(device)) env.push_back(name + "=" + value);
    std::string error;
    auto tool = platform::SpawnHostProgram(kBuild / "bin" / "Update", Args(), env,
                                           scratch_ / "cancel.out", &error);
    ASSERT_TRUE(tool) << error;
    // Waits for the moment (the log's line), or for the tool to end first.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      std::string text = ReadAll(log);
      if (std::count(text.begin(), text.end(), '\n') >= atLine) break;
      if (tool->Wait(0) == platform::WaitResult::Exited) break;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the tool hangs";
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!tool->Terminate(0)) {
      ++ranThrough;  // it had ended by itself
      tool->Wait(platform::kWaitForever);
      EXPECT_EQ(tool->ExitCode(), 0);
    } else {
      ++tally.kills;
    }
    CheckAfterStop(device, &tally);
  }
  EXPECT_EQ(tally.mixed, 0);
  EXPECT_GT(tally.kills, 0);
  tally.Print("kill sweep (Update.exe, random cancels)");
  std::printf("  %d runs ended before their cancel\n", ranThrough);
  RecordProperty("kills", tally.kills);
  RecordProperty("sets_checked", tally.setsChecked);
  RecordProperty("mixed_sets", tally.mixed);
}

// A disk with one page free: the log still gets written, and names the reason.
TEST_F(UpdateKillTest, OnAFullDiskTheLogSaysTheDiskIsFull) {
  if (RunTool("/usr/bin/unshare", {"-r", "-m", "true"}, scratch_).exitCode != 0) {
    GTEST_SKIP() << "no user namespaces here to mount a small file system in";
  }
  platform::Device device = FreshDevice("full");
  const fs::path seed = scratch_ / "seed", out = scratch_ / "out";
  fs::rename(device.FsRoot(), seed);
  fs::create_directories(device.FsRoot());
  fs::create_directories(out);
  // A small file system of its own over fs/, the old set copied in, every page filled, then
  // one page (4 KiB) given back; Update runs there and what it left is copied out.
  const std::string script =
      "set -u; mount -t tmpfs -o size=256k tmpfs \"$FS\" || exit 90; cp -a \"$SEED/.\" \"$FS/\" "
      "|| exit 91; dd if=/dev/zero of=\"$FS/filler\" bs=4096 2>/dev/null; "
      "truncate -s -4096 \"$FS/filler\" || exit 92; \"$TOOL\" \"$LINE\"; rc=$?; "
      "rm \"$FS/filler\"; cp -a \"$FS/.\" \"$OUT/\"; exit $rc";
  ToolRun run = RunTool("/usr/bin/unshare", {"-r", "-m", "sh", "-c", script}, scratch_, {},
                        {{"ZORVEX_DEVICE", device.Root().string()},
                         {"FS", device.FsRoot().string()},
                         {"SEED", seed.string()},
                         {"OUT", out.string()},
                         {"TOOL", (kBuild / "bin" / "Update").string()},
                         {"LINE", Args()[0]}});
  ASSERT_LT(run.exitCode, 90) << run.err;
  EXPECT_EQ(run.exitCode, 2) << run.err;
  const fs::path install = out / fs::relative(*device.HostPath(kInstallDir), device.FsRoot());
  std::string log = ReadAll(install / "update.log");
  EXPECT_NE(log.find("Failed: cannot stage"), std::string::npos) << log;
  EXPECT_NE(log.find(": the disk is full\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("The installed data were not changed"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(install / "update.new"));
  for (const auto& [name, text] : oldSet_) {
    EXPECT_EQ(ReadAll(install / name), Scramble(text)) << name;
  }
}

}  // namespace
}  // namespace zorvex::test
