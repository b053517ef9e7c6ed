// A kill of the update tool at every stage: a child process runs the update on a real device
// directory and is killed (SIGKILL) just before its Nth change to the file system, for
// N = 1, 2, ... until a run completes. After each kill the installed tables must be the old
// set, or the new set once the next start has completed a committed installation.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/memory_files.h"
#include "platform/registry_sqlite.h"
#include "platform/text.h"
#include "tests/update/update_fixture.h"
#include "update/install.h"
#include "update/settings.h"
#include "update/update_log.h"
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
      r.detail = "not found";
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
class KillAtChange : public platform::FileSystem {
 public:
  KillAtChange(platform::FileSystem& inner, int killAt) : inner_(inner), killAt_(killAt) {}
  platform::ReadResult ReadWholeFile(std::u16string_view p) override {
    return inner_.ReadWholeFile(p);
  }
  bool ReplaceFile(std::u16string_view p, std::span<const uint8_t> d) override {
    if (p == kLogPath) return log_.ReplaceFile(p, d);
    Step();
    return inner_.ReplaceFile(p, d);
  }
  bool Exists(std::u16string_view p) override { return inner_.Exists(p); }
  bool CreateDirectories(std::u16string_view p) override {
    Step();
    return inner_.CreateDirectories(p);
  }
  bool RemoveFile(std::u16string_view p) override {
    Step();
    return inner_.RemoveFile(p);
  }

 private:
  void Step() {
    if (++changes_ == killAt_) ::raise(SIGKILL);
  }
  platform::FileSystem& inner_;
  platform::MemoryFileSystem log_;
  int killAt_;
  int changes_ = 0;
};

// Each table as "old", "new" or "neither", so that a failure reads as which file is wrong.
std::map<std::string, std::string> Label(const std::map<std::string, std::string>& installed,
                                         const std::map<std::string, std::string>& oldSet,
                                         const std::map<std::string, std::string>& newSet) {
  std::map<std::string, std::string> out;
  for (const auto& [name, bytes] : installed) {
    bool isOld = bytes == oldSet.at(name), isNew = bytes == newSet.at(name);
    out[name] = isOld && isNew ? "same" : isOld ? "old" : isNew ? "new" : "neither";
  }
  return out;
}

class KillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zorvex-update-kill-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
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

  fs::path scratch_;
  Publisher publisher_;
};

TEST_F(KillTest, KillAtEveryStageLeavesTheOldSetOrWhollyTheNewOne) {
  const Site site = publisher_.Publish(DemoTables(), 2);
  const auto names = TableNames(ShippedTables(), DemoTables());
  const auto oldSet = Expected(ShippedTables(), names);
  const auto newSet = Expected(DemoTables(), names);
  int killedBeforeCommit = 0, killedAfterCommit = 0;  // the kills that left the old or the new

  // Every run starts from a copy of one device with the old set installed.
  platform::Device templateDevice(scratch_ / "template");
  fs::create_directories(templateDevice.FsRoot());
  {
    platform::DeviceFileSystem files(templateDevice);
    InstallSet(files, *OpenRegistry(templateDevice), ShippedTables(), publisher_.pub, 1);
  }

  for (int killAt = 1;; ++killAt) {
    SCOPED_TRACE("killed before file-system change " + std::to_string(killAt));
    platform::Device device(scratch_ / std::to_string(killAt));
    fs::copy(templateDevice.Root(), device.Root(), fs::copy_options::recursive);

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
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
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    platform::DeviceFileSystem files(device);
    auto registry = OpenRegistry(device);
    if (WIFEXITED(status)) {
      // No change left to kill before: the run went through.
      ASSERT_EQ(WEXITSTATUS(status), update::kInstalled);
      EXPECT_EQ(Label(InstalledTables(files, names), oldSet, newSet),
                Label(newSet, oldSet, newSet));
      EXPECT_EQ(update::InstalledDataVersion(*registry), 2u);
      EXPECT_GT(killedBeforeCommit, 0);
      EXPECT_GT(killedAfterCommit, 0);
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // Without a journal the set is wholly old or wholly new (after the journal's removal),
    // and "DataVersion" says which; with one, every table is the old or the new one.
    const bool committed = files.Exists(std::u16string(kInstallDir) + u"update.new\\commit");
    auto labels = Label(InstalledTables(files, names), oldSet, newSet);
    const uint32_t version = update::InstalledDataVersion(*registry);
    if (!committed) {
      EXPECT_EQ(labels, Label(version == 2 ? newSet : oldSet, oldSet, newSet));
      ++(version == 2 ? killedAfterCommit : killedBeforeCommit);
    } else {
      ++killedAfterCommit;
      for (const auto& [name, label] : labels) EXPECT_NE(label, "neither") << name;
    }

    // The next start completes a committed set and clears staged leftovers, without network.
    const bool expectNew = committed || version == 2;
    platform::ManualClock clock;
    update::UpdateLog log(files, clock, std::u16string(kLogPath));
    update::SetInstaller installer(files, *registry, log, std::u16string(kInstallDir));
    std::string why;
    EXPECT_NE(installer.CompletePending(&why), update::SetInstaller::Pending::Failed) << why;
    EXPECT_EQ(Label(InstalledTables(files, names), oldSet, newSet),
              Label(expectNew ? newSet : oldSet, oldSet, newSet));
    EXPECT_EQ(update::InstalledDataVersion(*registry), expectNew ? 2u : 1u);
    EXPECT_FALSE(files.Exists(installer.StagingDir() + u"commit"));
    EXPECT_FALSE(files.Exists(installer.StagingDir() + u"staged"));
    EXPECT_FALSE(files.Exists(installer.StagingDir() + u"voxtera.dat"));
    ASSERT_LT(killAt, 500) << "the run never completes";
  }
}

}  // namespace
}  // namespace zorvex::test
