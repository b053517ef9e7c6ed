// The kill sweep in one process: a child runs the update on a real device directory and is
// killed (SIGKILL) just before its Nth change to the file system, for N = 1, 2, ... until a run
// completes. After each kill a reader loads every table the way the programs do, and every
// table must be of one version: the old set, or the new one. Then nothing may be left behind,
// and the next run must install the new set.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/base/clock.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/files/device_files.h"
#include "platform/files/files.h"
#include "platform/files/files_wrapper.h"
#include "platform/files/memory_files.h"
#include "platform/http/http.h"
#include "platform/registry/sqlite_registry.h"
#include "tests/update/update_fixture.h"
#include "update/settings.h"
#include "update/updater.h"

namespace zorvex::test {
namespace {
namespace fs = std::filesystem;

// Serves a site from memory (the transfer itself is not what this test is about).
class SiteHttp : public platform::Http {
 public:
  explicit SiteHttp(Site site) : site_(std::move(site)) {}
  platform::HttpResponse Get(std::string_view url, const platform::HttpLimits&) override {
    platform::HttpResponse r;
    auto it = site_.find(std::string(url.substr(url.rfind('/') + 1)));
    if (it == site_.end()) {
      r.error = platform::HttpError::Status;
      r.status = 404;
      r.detail = "the server answered HTTP 404";
      return r;
    }
    r.status = 200;
    r.body.assign(it->second.begin(), it->second.end());
    return r;
  }

 private:
  Site site_;
};

// Kills its own process just before the Nth change to the file system. The log is kept in
// memory: it is not part of the installed set, and a kill before a log line is the same state
// as a kill after the change before it.
class KillAtChange : public platform::FileSystemWrapper {
 public:
  KillAtChange(platform::FileSystem& inner, int killAt)
      : FileSystemWrapper(inner), killAt_(killAt) {}
  platform::ReadResult ReadWholeFile(std::u16string_view p) override {
    return p == kLogPath ? log_.ReadWholeFile(p) : FileSystemWrapper::ReadWholeFile(p);
  }
  bool ReplaceFile(std::u16string_view p, std::span<const uint8_t> d) override {
    if (p == kLogPath) return log_.ReplaceFile(p, d);
    Step();
    return FileSystemWrapper::ReplaceFile(p, d);
  }
  bool AppendToFile(std::u16string_view p, std::span<const uint8_t> d) override {
    if (p == kLogPath) return log_.AppendToFile(p, d);
    Step();
    return FileSystemWrapper::AppendToFile(p, d);
  }
  bool CreateDirectories(std::u16string_view p) override {
    Step();
    return FileSystemWrapper::CreateDirectories(p);
  }
  bool RemoveFile(std::u16string_view p) override {
    if (p == kLogPath) return log_.RemoveFile(p);
    Step();
    return FileSystemWrapper::RemoveFile(p);
  }
  bool RenameFile(std::u16string_view from, std::u16string_view to) override {
    Step();
    return FileSystemWrapper::RenameFile(from, to);
  }
  bool RemoveDirectory(std::u16string_view p) override {
    Step();
    return FileSystemWrapper::RemoveDirectory(p);
  }

 private:
  void Step() {
    if (++changes_ == killAt_) ::raise(SIGKILL);
  }
  platform::MemoryFileSystem log_;
  int killAt_;
  int changes_ = 0;
};

class KillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = MakeSweepScratch("zorvex-update-kill");
    ASSERT_FALSE(scratch_.empty());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }

  std::unique_ptr<platform::Registry> OpenRegistry(const platform::Device& device) {
    std::string error;
    auto registry = platform::SqliteRegistry::Open(device.RegistryDb(), &error);
    EXPECT_TRUE(registry) << error;
    return registry;
  }

  // Runs the update in a child process that kills itself at change killAt (0: never);
  // true when it was killed.
  bool RunChild(const platform::Device& device, const Site& site, int killAt) {
    pid_t child = ::fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
      std::string error;
      auto registry = platform::SqliteRegistry::Open(device.RegistryDb(), &error);
      if (!registry) ::_exit(100);
      platform::DeviceFileSystem real(device);
      KillAtChange files(real, killAt);
      platform::ManualClock clock;
      SiteHttp http(site);
      ::_exit(update::RunUpdate({files, *registry, clock, http}, PageArgs("http://server/zorvex")));
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), update::kInstalled);
      return false;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    return true;
  }

  fs::path scratch_;
  Publisher publisher_;
};

TEST_F(KillTest, AKillAtEveryChangeLeavesEveryReaderOneWholeSet) {
  // Every table changes: six are replaced and one is added.
  const TableSet oldSet = Reversed(ShippedTables());
  const TableSet newSet = DemoTables();
  const Site site = publisher_.Publish(newSet, 2);
  int kills = 0, setsChecked = 0, mixed = 0, oldAfterKill = 0, newAfterKill = 0;

  // Every run starts from a copy of one device with the old set installed.
  platform::Device templateDevice(scratch_ / "template");
  fs::create_directories(templateDevice.FsRoot());
  {
    platform::DeviceFileSystem files(templateDevice);
    InstallSet(files, *OpenRegistry(templateDevice), oldSet, publisher_.pub, 1);
  }

  for (int killAt = 1;; ++killAt) {
    SCOPED_TRACE("killed before file-system change " + std::to_string(killAt));
    ASSERT_LT(killAt, 500) << "the run never completes";
    platform::Device device(scratch_ / std::to_string(killAt));
    fs::copy(templateDevice.Root(), device.Root(), fs::copy_options::recursive);
    if (!RunChild(device, site, killAt)) {
      // No change left to kill before: the run went through.
      platform::DeviceFileSystem files(device);
      EXPECT_EQ(ReadAsAProgramDoes(files, kInstallDir, oldSet, newSet).version, "new");
      break;
    }
    ++kills;

    // A reader: the set as a program loads it, one version whatever the moment of the kill.
    platform::DeviceFileSystem files(device);
    ReadSet read = ReadAsAProgramDoes(files, kInstallDir, oldSet, newSet);
    ++setsChecked;
    if (read.version == "mixed") ++mixed;
    EXPECT_NE(read.version, "mixed") << ::testing::PrintToString(read.labels);
    ++(read.version == "new" ? newAfterKill : oldAfterKill);
    // "DataVersion" never claims the new set before it stands.
    auto registry = OpenRegistry(device);
    if (read.version == "old") {
      EXPECT_EQ(update::InstalledDataVersion(*registry), 1u);
    }
    // Nothing is left behind once a program has read a table.
    EXPECT_FALSE(fs::exists(*device.HostPath(kInstallDir) / "update.new"));
    EXPECT_FALSE(fs::exists(device.FsRoot() / "Temp"));
    registry.reset();

    // The next run installs the new set.
    EXPECT_FALSE(RunChild(device, site, 0));
    EXPECT_EQ(ReadAsAProgramDoes(files, kInstallDir, oldSet, newSet).version, "new");
    EXPECT_EQ(update::InstalledDataVersion(*OpenRegistry(device)), 2u);
    fs::remove_all(device.Root());
  }
  // Kills before the point of no return leave the old set, those after it the new one.
  EXPECT_GT(oldAfterKill, 0);
  EXPECT_GT(newAfterKill, 0);
  EXPECT_EQ(mixed, 0);
  RecordProperty("kills", kills);
  RecordProperty("sets_checked", setsChecked);
  RecordProperty("mixed_sets", mixed);
  std::printf("kill sweep (in process): %d kills, %d sets checked, %d mixed\n", kills, setsChecked,
              mixed);
}

// On a real disk: a directory holds the name of a table the update adds. Nothing is
// replaced, the directory and what it holds are kept, and the log names the cause.
TEST_F(KillTest, ATableNameHeldByADirectoryLeavesTheOldSet) {
  const TableSet oldSet = Reversed(ShippedTables());
  const TableSet newSet = DemoTables();
  platform::Device device(scratch_ / "blocked");
  fs::create_directories(device.FsRoot());
  platform::DeviceFileSystem files(device);
  auto registry = OpenRegistry(device);
  InstallSet(files, *registry, oldSet, publisher_.pub, 1);
  const fs::path blocker = *device.HostPath(kInstallDir) / "voxtera.dat";
  fs::create_directories(blocker);
  std::ofstream(blocker / "mine.txt") << "kept";

  platform::ManualClock clock;
  SiteHttp http(publisher_.Publish(newSet, 2));
  EXPECT_EQ(update::RunUpdate({files, *registry, clock, http}, PageArgs("http://server/zorvex")),
            update::kFailed);
  std::string log = ReadString(files, kLogPath);
  EXPECT_NE(log.find("Failed: cannot keep a copy of the installed voxtera.dat: something that "
                     "is not a file (a directory) has its name"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Rolled back: the installed tables are the old set again"), std::string::npos)
      << log;
  EXPECT_FALSE(fs::exists(*device.HostPath(kInstallDir) / "update.new"));
  std::ifstream kept(blocker / "mine.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
  EXPECT_EQ(ReadAsAProgramDoes(files, kInstallDir, oldSet, newSet).version, "old");
  EXPECT_EQ(update::InstalledDataVersion(*registry), 1u);
}

}  // namespace
}  // namespace zorvex::test
