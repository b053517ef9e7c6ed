// The real programs: Update on a device directory against a loopback server (Python's
// http.server serving the demo set the build published, or our own misbehaving server), and
// zorvex-data's update verbs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "platform/registry/sqlite_registry.h"
#include "tests/support/read_all.h"
#include "tests/support/tool_run.h"
#include "tests/support/wait_for.h"
#include "tests/update/loopback_server.h"
#include "tests/update/update_fixture.h"
#include "update/index.h"
#include "update/settings.h"

namespace zorvex::test {
namespace {
namespace fs = std::filesystem;

const fs::path kBuild = ZORVEX_BUILD_DIR;
// The directory the Python server serves; the published files sit in its zorvex subdirectory.
const fs::path kDemoSite = kBuild / "update" / "demo-site";

fs::path FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  // Splits PATH at each colon; the condition start <= size lets a trailing empty entry be tried
  // too, and an empty entry makes the candidate a bare relative name. An empty path comes back
  // when no entry holds an executable program.
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// python3 -m http.server on a free loopback port, stopped by the destructor.
class PythonServer {
 public:
  PythonServer(const fs::path& directory, const fs::path& scratch) {
    fs::path python = FindOnPath("python3");
    EXPECT_FALSE(python.empty()) << "python3 not found";
    output_ = scratch / "http-server.out";
    std::string error;
    // Port 0 lets the system pick a free port, and -u keeps Python's output unbuffered so the
    // banner reaches the output file while the server is still running.
    process_ = platform::SpawnHostProgram(
        python,
        {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", directory.string()},
        {}, output_, &error);
    EXPECT_TRUE(process_) << error;
    // "Serving HTTP on 127.0.0.1 port 40123 (http://127.0.0.1:40123/) ..."
    bool up = process_ && WaitFor(std::chrono::seconds(30), [&] {
                std::string out = ReadAll(output_);
                size_t at = out.find(" port ");
                if (at == std::string::npos) return false;
                // For "... port 40123 (..." this skips the six characters of " port " and atoi
                // reads 40123, stopping at the space; until the banner appears the wait keeps
                // polling.
                port_ = std::atoi(out.c_str() + at + 6);
                return port_ > 0;
              });
    EXPECT_TRUE(up) << ReadAll(output_);
  }
  ~PythonServer() {
    if (process_) {
      // Waiting after Terminate means the server has ended before TearDown removes the scratch
      // directory holding its output file.
      process_->Terminate(0);
      process_->Wait(platform::kWaitForever);
    }
  }
  // Points at the zorvex subdirectory, where the demo site's files are.
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/zorvex"; }

 private:
  fs::path output_;
  std::unique_ptr<platform::Process> process_;
  int port_ = 0;
};

class UpdateToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zorvex-update-tool-XXXXXX").string();
    // mkdtemp rewrites the six X characters in place, which is why the string's own buffer is
    // passed.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    device_ = std::make_unique<platform::Device>(scratch_ / "device");
    fs::create_directories(device_->FsRoot());
    installDir_ = *device_->HostPath(kInstallDir);
    fs::create_directories(installDir_);
    // The package's files: the shipped tables, the tool and the publisher's key of this build.
    for (const auto& entry : fs::directory_iterator(kBuild / "data")) {
      if (entry.path().extension() == ".dat") fs::copy(entry.path(), installDir_);
    }
    fs::copy(kBuild / "update" / "publisher.pub", installDir_ / "update.pub");
    std::string error;
    auto registry = platform::SqliteRegistry::Open(device_->RegistryDb(), &error);
    ASSERT_TRUE(registry) << error;
    // Version 1 is recorded so the demo set, installed as version 2, counts as newer; before_
    // keeps the starting tables for the tests that expect nothing to change.
    update::RecordDataVersion(*registry, 1);
    before_ = Tables();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }

  std::map<std::string, std::string> Tables() const {
    std::map<std::string, std::string> out;
    // Only .dat files count, so update.log, update.pub and anything staged beside them never make
    // two snapshots differ.
    for (const auto& entry : fs::directory_iterator(installDir_)) {
      if (entry.path().extension() == ".dat") {
        out[entry.path().filename().string()] = ReadAll(entry.path());
      }
    }
    return out;
  }
  std::map<std::string, std::string> Published() const {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(kDemoSite / "zorvex")) {
      if (entry.path().extension() == ".dat") {
        out[entry.path().filename().string()] = ReadAll(entry.path());
      }
    }
    return out;
  }
  std::map<std::string, std::string> Env() const {
    return {{"ZORVEX_DEVICE", device_->Root().string()}};
  }
  // Update started as the device starts it: the whole command line as one argument.
  ToolRun RunUpdate(const std::string& base) {
    // PageCommandLine packs the whole command line into one argument, as the device passes it;
    // UsageAndStartErrors shows a bare argument is refused.
    return RunTool(kBuild / "bin" / "Update", {PageCommandLine(base)}, scratch_, {}, Env());
  }
  std::string Log() const { return ReadAll(installDir_ / "update.log"); }

  fs::path scratch_;
  std::unique_ptr<platform::Device> device_;
  fs::path installDir_;
  std::map<std::string, std::string> before_;
};

TEST_F(UpdateToolTest, InstallsThePublishedDemoSetThenFindsNothingNewer) {
  PythonServer server(kDemoSite, scratch_);
  ToolRun first = RunUpdate(server.Base());
  ASSERT_EQ(first.exitCode, 0) << first.err << Log();
  EXPECT_NE(Log().find("Installed data version 2\r\n"), std::string::npos) << Log();
  auto published = Published();
  auto installed = Tables();
  // Every published table must match byte for byte, and voxtera.dat, the table the update adds,
  // must now exist.
  for (const auto& [name, bytes] : published) EXPECT_EQ(installed[name], bytes) << name;
  EXPECT_TRUE(installed.count("voxtera.dat"));
  EXPECT_FALSE(fs::exists(installDir_ / "update.new"));
  EXPECT_FALSE(fs::exists(device_->FsRoot() / "Temp"));

  ToolRun second = RunUpdate(server.Base());
  // Exit status 1: the second run finds version 2 already installed and leaves the tables as the
  // first run made them.
  EXPECT_EQ(second.exitCode, 1) << second.err << Log();
  EXPECT_NE(Log().find("No newer data: the server offers version 2"), std::string::npos);
  EXPECT_EQ(Tables(), installed);
}

TEST_F(UpdateToolTest, KilledWhileDownloadingLeavesTheTablesAndAGoodRunInstallsLater) {
  LoopbackServer stalling;
  for (const auto& entry : fs::directory_iterator(kDemoSite / "zorvex")) {
    stalling.Route("/zorvex/" + entry.path().filename().string(),
                   {Reply::Body, ReadAll(entry.path())});
  }
  // Route replaces the entry just made for voxtera.dat, so every other file downloads normally and
  // only this one stalls after its headers.
  stalling.Route("/zorvex/voxtera.dat", {Reply::Stall, Published()["voxtera.dat"]});
  std::vector<std::string> env;
  for (const auto& [name, value] : Env()) env.push_back(name + "=" + value);
  std::string error;
  auto tool = platform::SpawnHostProgram(kBuild / "bin" / "Update",
                                         {PageCommandLine(stalling.Origin() + "/zorvex")}, env,
                                         scratch_ / "update.out", &error);
  ASSERT_TRUE(tool) << error;
  // Waiting for the log line puts the kill inside the stalled download rather than before the run
  // has started.
  EXPECT_TRUE(WaitFor(std::chrono::seconds(60), [&] {
    return Log().find("Downloading voxtera.dat") != std::string::npos;
  })) << Log();
  tool->Terminate(0);  // as "Cancel update" ends it
  tool->Wait(platform::kWaitForever);
  EXPECT_EQ(Tables(), before_);
  // Downloads are held in memory and nothing is staged before the set is verified.
  EXPECT_FALSE(fs::exists(installDir_ / "update.new"));
  EXPECT_FALSE(fs::exists(device_->FsRoot() / "Temp"));

  // A fresh, well-behaved server shows the killed run left nothing that blocks a later install.
  PythonServer good(kDemoSite, scratch_);
  ToolRun next = RunUpdate(good.Base());
  EXPECT_EQ(next.exitCode, 0) << next.err << Log();
  auto installed = Tables();
  for (const auto& [name, bytes] : Published()) EXPECT_EQ(installed[name], bytes) << name;
}

TEST_F(UpdateToolTest, UsageAndStartErrors) {
  const fs::path tool = kBuild / "bin" / "Update";
  ToolRun help = RunTool(tool, {"--help"}, scratch_);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Exit status: 0 new data installed"), std::string::npos);

  // One argument carrying too few fields is a usage error, status 2.
  ToolRun tooFew = RunTool(tool, {"http://127.0.0.1:1/zorvex \"\\A\\\""}, scratch_, {}, Env());
  EXPECT_EQ(tooFew.exitCode, 2);
  EXPECT_NE(tooFew.err.find("Update: expects 6 arguments"), std::string::npos) << tooFew.err;

  // A device root that does not exist is a start error, also status 2, and leaves the installed
  // tables as they were.
  ToolRun noDevice = RunTool(tool, {PageCommandLine("http://127.0.0.1:1/zorvex")}, scratch_, {},
                             {{"ZORVEX_DEVICE", (scratch_ / "none").string()}});
  EXPECT_EQ(noDevice.exitCode, 2);
  EXPECT_NE(noDevice.err.find("Update: "), std::string::npos);
  EXPECT_EQ(Tables(), before_);
}

// --- zorvex-data update-keygen / update-publish ---------------------------------------------

class PublishToolTest : public UpdateToolTest {
 protected:
  ToolRun Data(const std::vector<std::string>& args) {
    return RunTool(kBuild / "bin" / "zorvex-data", args, scratch_);
  }
  fs::path Sources(const TableSet& tables) {
    fs::path dir = scratch_ / "src";
    fs::create_directories(dir);
    for (const auto& [name, text] : tables) {
      // Each table is written as its source text: the last four characters, ".dat", become ".txt",
      // so voxtera.dat becomes voxtera.txt; binary mode keeps the line endings as given.
      std::ofstream(dir / (name.substr(0, name.size() - 4) + ".txt"), std::ios::binary) << text;
    }
    return dir;
  }
};

TEST_F(PublishToolTest, KeygenMakesAPairAndNeverOverwritesASecret) {
  fs::path secret = scratch_ / "k.key", pub = scratch_ / "k.pub";
  ToolRun made = Data({"update-keygen", secret.string(), pub.string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  struct stat st {};
  ASSERT_EQ(::stat(secret.c_str(), &st), 0);
  // The secret key must be readable and writable by its owner only: permission bits 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The secret file holds 64 bytes as hex and the public one 32, and the public half derived from
  // the secret must equal the public file.
  auto key = update::FromHex<64>(ReadAll(secret));
  auto half = update::FromHex<32>(ReadAll(pub));
  ASSERT_TRUE(key && half);
  EXPECT_EQ(update::PublicHalf(*key), *half);

  std::string before = ReadAll(secret);
  ToolRun again = Data({"update-keygen", secret.string(), pub.string()});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("not overwritten"), std::string::npos) << again.err;
  // With --keep an existing pair is not an error, and in every case the secret stays byte for byte
  // the same.
  EXPECT_EQ(Data({"update-keygen", "--keep", secret.string(), pub.string()}).exitCode, 0);
  EXPECT_EQ(ReadAll(secret), before);
}

TEST_F(PublishToolTest, PublishesASetTheToolAccepts) {
  fs::path secret = scratch_ / "k.key", pub = scratch_ / "k.pub";
  ASSERT_EQ(Data({"update-keygen", secret.string(), pub.string()}).exitCode, 0);
  fs::path out = scratch_ / "site" / "zorvex";
  ToolRun published = Data({"update-publish", "--key", secret.string(), "--version", "5",
                            Sources(DemoTables()).string(), out.string()});
  ASSERT_EQ(published.exitCode, 0) << published.err;
  EXPECT_NE(published.out.find("published data version 5: 7 files"), std::string::npos);
  // The index must verify against the public key just made and carry the version given, and each
  // published table is the scrambled form of its source text.
  auto v = update::VerifyIndex(ReadAll(out / "update.xml"), *update::FromHex<32>(ReadAll(pub)));
  ASSERT_EQ(v.check, update::IndexCheck::Ok) << v.detail;
  EXPECT_EQ(v.index.version, 5u);
  EXPECT_EQ(ReadAll(out / "voxtera.dat"), Scramble(DemoTables()["voxtera.dat"]));
}

TEST_F(PublishToolTest, RefusesWhatTheToolWouldRefuse) {
  fs::path secret = scratch_ / "k.key", pub = scratch_ / "k.pub";
  ASSERT_EQ(Data({"update-keygen", secret.string(), pub.string()}).exitCode, 0);
  TableSet badTable = DemoTables();
  badTable["voxtera.dat"] = "44;0123456789012345678901;\r\n";
  TableSet missing = DemoTables();
  missing.erase("voxtera.dat");
  struct Case {
    const char* name;
    TableSet tables;
    std::vector<std::string> options;
    int exitCode;
    std::string message;
  } cases[] = {
      {"bad table",
       badTable,
       {"--key", secret.string(), "--version", "2"},
       1,
       "voxtera.dat: the table does not parse (line 1"},
      {"missing file",
       missing,
       {"--key", secret.string(), "--version", "2"},
       1,
       "the set lacks voxtera.dat"},
      {"version 0",
       DemoTables(),
       {"--key", secret.string(), "--version", "0"},
       2,
       "--version must be a number from 1"},
      {"no key", DemoTables(), {"--version", "2"}, 2, "expects --key and --version"},
      {"public key as secret",
       DemoTables(),
       {"--key", pub.string(), "--version", "2"},
       1,
       "not a secret key"},
  };
  for (Case& c : cases) {
    // src is cleared before each case so files from an earlier case cannot stand in; otherwise the
    // missing-file case would still find the voxtera.txt written for the bad-table case.
    fs::remove_all(scratch_ / "src");
    fs::path out = scratch_ / "out";
    std::vector<std::string> args = {"update-publish"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(Sources(c.tables).string());
    args.push_back(out.string());
    ToolRun run = Data(args);
    // Content faults exit 1 and usage faults 2, and no case may leave an index behind.
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_FALSE(fs::exists(out / "update.xml")) << c.name;
  }
}

}  // namespace
}  // namespace zorvex::test
