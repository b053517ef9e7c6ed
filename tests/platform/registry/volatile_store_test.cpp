// The phone's state kept off the device's disk: the device registry routes HKLM\System\State
// to the volatile store, keeps the rest in registry.db, shows both as one registry, and
// forgets the state when the device stops or is made anew.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/base/text.h"
#include "platform/notify/device_state_broker.h"
#include "platform/registry/device_registry.h"
#include "platform/registry/volatile_registry.h"
#include "tests/support/child_process.h"
#include "tests/support/registry_lists.h"
#include "tests/support/temp_dir.h"

namespace zorvex::platform {
namespace {

namespace fs = std::filesystem;
constexpr std::u16string_view kPhone = u"System\\State\\Phone";
constexpr std::string_view kSecret = "0207946010112345647111";

std::vector<uint8_t> Text(std::string_view s) {
  std::string bytes = Utf16ToBytes(Utf8ToUtf16(std::string(s)), true);
  return {bytes.begin(), bytes.end()};
}

// Whether any file below dir holds the text as UTF-16LE (how the registry stores strings).
// The WAL index ("-shm") holds page numbers, never values; it is left alone because opening and
// closing it here would drop this process's SQLite locks on it, and another process opening the
// database meanwhile would then reset the index under this process's open connection.
bool AnyFileHolds(const fs::path& dir, std::string_view text) {
  std::string needle = Utf16ToBytes(Utf8ToUtf16(std::string(text)), false);
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    if (entry.path().string().ends_with("-shm")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    if (content.str().find(needle) != std::string::npos) return true;
  }
  return false;
}

mode_t ModeOf(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class VolatileStore : public ::testing::Test {
 protected:
  void SetUp() override { Reopen(); }
  void TearDown() override {
    reg.reset();
    std::string error;
    EXPECT_TRUE(ClearVolatileState(dir.path(), &error)) << error;
  }
  void Reopen() {
    reg.reset();
    std::string error;
    reg = DeviceRegistry::Open(db(), &error);
    ASSERT_TRUE(reg) << error;
  }
  fs::path db() const { return dir.path() / "registry.db"; }
  fs::path StateDir() const { return *VolatileStateDir(dir.path(), nullptr); }

  test::TempDir dir;
  std::unique_ptr<DeviceRegistry> reg;
};

TEST_F(VolatileStore, PhoneStateNeverReachesTheDeviceDiskAndFilesArePrivate) {
  ASSERT_EQ(reg->CreateKey(Hive::LocalMachine, kPhone), RegResult::Ok);
  ASSERT_EQ(reg->CreateKey(Hive::LocalMachine, u"System\\Other"), RegResult::Ok);
  ASSERT_EQ(reg->SetValue(Hive::LocalMachine, u"\\SYSTEM\\state\\PHONE", u"Caller Number",
                          RegType::Sz, Text(kSecret)),
            RegResult::Ok);
  ASSERT_EQ(reg->Flush(Hive::LocalMachine, u"System\\Other"), RegResult::Ok);

  RegValue v;
  ASSERT_EQ(reg->QueryValue(Hive::LocalMachine, kPhone, u"caller number", &v), RegResult::Ok);
  EXPECT_EQ(v.data, Text(kSecret));
  EXPECT_FALSE(AnyFileHolds(dir.path(), kSecret)) << "the phone's state reached the disk";
  EXPECT_TRUE(AnyFileHolds(StateDir(), kSecret));

  // One registry to its users: "System" lists both stores' keys, each once.
  EXPECT_EQ(zorvex::test::SubkeysOf(*reg, Hive::LocalMachine, u"System"),
            (std::vector<std::u16string>{u"Other", u"State"}));
  EXPECT_TRUE(reg->KeyExists(Hive::LocalMachine, u"system"));
  EXPECT_EQ(zorvex::test::DisplayPathOf(*reg, Hive::LocalMachine, u"system\\state\\phone"), kPhone);
  EXPECT_FALSE(reg->KeyExists(Hive::CurrentUser, kPhone));  // only HKLM's state is volatile

  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(ModeOf(entry.path()), 0600u) << entry.path();
  }
  EXPECT_EQ(ModeOf(StateDir()), 0700u);
  EXPECT_EQ(ModeOf(StateDir().parent_path()), 0700u);
  for (const auto& entry : fs::directory_iterator(StateDir())) {
    EXPECT_EQ(ModeOf(entry.path()), 0600u) << entry.path();
  }

  // Deleting "System" takes both stores' parts.
  ASSERT_EQ(reg->DeleteKey(Hive::LocalMachine, u"System"), RegResult::Ok);
  EXPECT_FALSE(reg->KeyExists(Hive::LocalMachine, kPhone));
  EXPECT_TRUE(zorvex::test::SubkeysOf(*reg, Hive::LocalMachine, u"").empty());
}

TEST_F(VolatileStore, StateIsGoneWhenTheDeviceStopsOrIsMadeAnew) {
  ASSERT_EQ(reg->CreateKey(Hive::LocalMachine, kPhone), RegResult::Ok);
  ASSERT_EQ(reg->SetValue(Hive::LocalMachine, kPhone, u"Status", RegType::Dword,
                          std::vector<uint8_t>{1, 0, 0, 0}),
            RegResult::Ok);
  ASSERT_EQ(reg->CreateKey(Hive::CurrentUser, u"Kept"), RegResult::Ok);
  Reopen();
  EXPECT_TRUE(reg->KeyExists(Hive::LocalMachine, kPhone)) << "lost while the device runs";

  reg.reset();
  std::string error;
  ASSERT_TRUE(ClearVolatileState(dir.path(), &error)) << error;
  EXPECT_FALSE(fs::exists(StateDir()));
  Reopen();
  EXPECT_FALSE(reg->KeyExists(Hive::LocalMachine, kPhone));
  EXPECT_TRUE(reg->KeyExists(Hive::CurrentUser, u"Kept"));

  // A device created again at the same place does not inherit the old device's state.
  ASSERT_EQ(reg->CreateKey(Hive::LocalMachine, kPhone), RegResult::Ok);
  reg.reset();
  for (const char* suffix : {"", "-wal", "-shm", "-notify"}) {
    fs::remove(db().string() + suffix);
  }
  Reopen();
  EXPECT_FALSE(reg->KeyExists(Hive::LocalMachine, kPhone));
}

// A change of the phone's state written by another process is called back through the
// device's broker, like any value of registry.db.
TEST_F(VolatileStore, DeviceBrokerWatchesBothStores) {
  std::string error;
  auto broker = DeviceStateBroker::Open(db(), &error);
  ASSERT_TRUE(broker) << error;
  ASSERT_EQ(reg->CreateKey(Hive::LocalMachine, kPhone), RegResult::Ok);
  ASSERT_EQ(reg->CreateKey(Hive::CurrentUser, u"Settings"), RegResult::Ok);
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<char, uint32_t>> seen;
  auto record = [&](char tag) {
    return [&, tag](uint32_t v, std::span<const uint8_t>) {
      std::lock_guard lock(mu);
      seen.emplace_back(tag, v);
      cv.notify_all();
    };
  };
  auto status = broker->Subscribe(Hive::LocalMachine, kPhone, u"Status", ~0u, record('s'));
  broker->Subscribe(Hive::CurrentUser, u"Settings", u"MyMade", ~0u, record('m'));
  ASSERT_NE(status, kNoNotify);
  // The other process opens the volatile store by itself, through the same device root.
  auto disk = SqliteRegistry::Open(db(), &error);
  ASSERT_TRUE(disk) << error;
  auto stateDb = PrepareVolatileStore(*disk, &error);
  ASSERT_TRUE(stateDb) << error;
  test::ChildProcess child({ZORVEX_REGISTRY_HELPER, "count-up", stateDb->string(), "3"});
  ASSERT_EQ(child.Wait(test::After(test::kPatience)), 0) << child.err();
  ASSERT_EQ(reg->SetValue(Hive::CurrentUser, u"Settings", u"MyMade", RegType::Dword,
                          std::vector<uint8_t>{2, 0, 0, 0}),
            RegResult::Ok);
  std::unique_lock lock(mu);
  ASSERT_TRUE(cv.wait_until(lock, test::After(test::kPatience), [&] { return seen.size() >= 4; }));
  std::vector<std::pair<char, uint32_t>> statuses, others;
  for (auto e : seen) (e.first == 's' ? statuses : others).push_back(e);
  EXPECT_EQ(statuses, (std::vector<std::pair<char, uint32_t>>{{'s', 1}, {'s', 2}, {'s', 3}}));
  EXPECT_EQ(others, (std::vector<std::pair<char, uint32_t>>{{'m', 2}}));
  lock.unlock();
  broker->Close(status);
}

}  // namespace
}  // namespace zorvex::platform
