// The SQLite registry shared by real processes: visibility, a writer killed mid-write, and
// writers running side by side.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <thread>

#include "platform/base/text.h"
#include "platform/notify/state_broker.h"
#include "platform/registry/sqlite_registry.h"
#include "tests/support/child_process.h"
#include "tests/support/registry_lists.h"
#include "tests/support/temp_dir.h"

namespace zorvex::platform {
namespace {

using test::After;
using test::ChildProcess;
using test::kPatience;

std::vector<uint8_t> Word(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

class RegistryProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    reg = SqliteRegistry::Open(db(), &error);
    ASSERT_TRUE(reg) << error;
    ASSERT_EQ(reg->CreateKey(Hive::CurrentUser, u"Test"), RegResult::Ok);
  }
  std::string db() const { return (dir.path() / "registry.db").string(); }
  // The helper program playing role on this test's database.
  std::vector<std::string> Helper(const std::string& role,
                                  std::vector<std::string> extra = {}) const {
    std::vector<std::string> argv{ZORVEX_REGISTRY_HELPER, role, db()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  std::optional<uint32_t> Dword(std::u16string_view name) {
    RegValue v;
    if (reg->QueryValue(Hive::CurrentUser, u"Test", name, &v) != RegResult::Ok) return {};
    return FirstWord(v.data);
  }

  test::TempDir dir;
  std::unique_ptr<SqliteRegistry> reg;
};

// A connection answers "does the key exist" from what it saw before, until any connection
// creates or deletes keys: a key deleted or made elsewhere is seen at once.
TEST_F(RegistryProcesses, KeysMadeOrDeletedElsewhereAreSeenAtOnce) {
  std::string error;
  auto other = SqliteRegistry::Open(db(), &error);
  ASSERT_TRUE(other) << error;
  ASSERT_TRUE(reg->KeyExists(Hive::CurrentUser, u"Test"));
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(other->DeleteKey(Hive::CurrentUser, u"test"), RegResult::Ok);
    EXPECT_FALSE(reg->KeyExists(Hive::CurrentUser, u"Test"));
    EXPECT_EQ(reg->SetValue(Hive::CurrentUser, u"Test", u"V", RegType::Dword, Word(1)),
              RegResult::NotFound);
    ASSERT_EQ(other->CreateKey(Hive::CurrentUser, u"TEST\\Sub"), RegResult::Ok);
    EXPECT_TRUE(reg->KeyExists(Hive::CurrentUser, u"Test"));
    EXPECT_TRUE(reg->KeyExists(Hive::CurrentUser, u"Test\\Sub"));
    // A value written elsewhere leaves what is known of keys as it is, and is read at once.
    ASSERT_EQ(other->SetValue(Hive::CurrentUser, u"Test", u"V", RegType::Dword, Word(round)),
              RegResult::Ok);
    EXPECT_EQ(Dword(u"V"), uint32_t(round));
  }
}

// A connection reads a key's values by the key's row id once it has read it. Here another
// connection deletes the key and makes another one under the same row id, with a value of the
// same name, behind the registry's back (as a process that died between its commit and its
// signal would leave it): the old key's value must read as missing, never as the new key's.
TEST_F(RegistryProcesses, ValuesReadByRememberedKeyIdFollowEveryCommit) {
  ASSERT_EQ(reg->SetValue(Hive::CurrentUser, u"Test", u"V", RegType::Dword, Word(7)),
            RegResult::Ok);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Dword(u"V"), 7u);  // the id is remembered now

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &raw), SQLITE_OK);
  auto exec = [&](const std::string& sql) {
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << sql << ": " << (message ? message : "");
    sqlite3_free(message);
  };
  sqlite3_busy_timeout(raw, 5000);
  // Stored names are the UTF-16LE bytes of the folded text: "test", "other", "v".
  exec("BEGIN IMMEDIATE");
  exec(
      "DELETE FROM reg_values WHERE key_id = (SELECT id FROM reg_keys WHERE hive = 1 AND "
      "path = x'7400650073007400')");
  exec(
      "UPDATE reg_keys SET path = x'6F007400680065007200', display = x'4F00' "
      "WHERE hive = 1 AND path = x'7400650073007400'");
  exec(
      "INSERT INTO reg_values(key_id, name, display, type, data) SELECT id, x'7600', x'5600', "
      "4, x'63000000' FROM reg_keys WHERE hive = 1 AND path = x'6F007400680065007200'");
  exec("COMMIT");

  RegValue v;
  EXPECT_EQ(reg->QueryValue(Hive::CurrentUser, u"Test", u"V", &v), RegResult::NotFound);
  ASSERT_EQ(reg->QueryValue(Hive::CurrentUser, u"other", u"V", &v), RegResult::Ok);
  EXPECT_EQ(FirstWord(v.data), 99u);

  // And a value changed elsewhere is read at once, the id remembered again or not.
  exec("UPDATE reg_values SET data = x'64000000' WHERE name = x'7600'");
  ASSERT_EQ(reg->QueryValue(Hive::CurrentUser, u"other", u"V", &v), RegResult::Ok);
  EXPECT_EQ(FirstWord(v.data), 100u);
  sqlite3_close(raw);
}

TEST_F(RegistryProcesses, EachSeesTheOthersCommitsWhileOpen) {
  ChildProcess echo(Helper("echo"));
  ASSERT_EQ(echo.ReadLine(After(kPatience)), "ready") << echo.err();
  // Written after the child opened its connection: it must see the commit, not a snapshot.
  ASSERT_EQ(reg->SetValue(Hive::CurrentUser, u"Test", u"Ping", RegType::Dword, Word(41)),
            RegResult::Ok);
  ASSERT_EQ(echo.Wait(After(kPatience)), 0) << echo.err();
  EXPECT_EQ(Dword(u"Pong"), 42u);  // and this long-open connection sees the child's
}

// The child writes in a loop and is killed at an arbitrary point, several times over. Each
// time the database must open and hold only whole writes: a complete blob, a counter that
// matches it, and no loop key without the child key created in the same transaction.
TEST_F(RegistryProcesses, WriterKilledMidWriteLeavesOnlyWholeWrites) {
  uint32_t seen = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      ChildProcess writer(Helper("write-loop"));
      ASSERT_EQ(writer.ReadLine(After(kPatience)), "ready") << writer.err();
      auto deadline = After(kPatience);
      while (Dword(u"Counter").value_or(0) < seen + 40 + 17 * round) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the writer makes no progress";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      writer.Kill();
      ASSERT_EQ(writer.Wait(After(kPatience)), 128 + SIGKILL);
    }

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db().c_str(), &raw), SQLITE_OK);
    std::string check;
    sqlite3_exec(
        raw, "PRAGMA integrity_check",
        [](void* out, int, char** cols, char**) {
          *static_cast<std::string*>(out) += cols[0];
          return 0;
        },
        &check, nullptr);
    sqlite3_close(raw);
    EXPECT_EQ(check, "ok");

    std::string error;
    auto fresh = SqliteRegistry::Open(db(), &error);
    ASSERT_TRUE(fresh) << error;
    RegValue blob, counter;
    ASSERT_EQ(fresh->QueryValue(Hive::CurrentUser, u"Test", u"Blob", &blob), RegResult::Ok);
    ASSERT_EQ(fresh->QueryValue(Hive::CurrentUser, u"Test", u"Counter", &counter), RegResult::Ok);
    ASSERT_EQ(blob.data.size(), 4096u);
    uint32_t n = FirstWord(blob.data);
    for (size_t i = 4; i < blob.data.size(); ++i) {
      ASSERT_EQ(blob.data[i], uint8_t(n)) << "torn blob at byte " << i;
    }
    uint32_t c = FirstWord(counter.data);
    EXPECT_TRUE(c == n || c + 1 == n) << "blob " << n << ", counter " << c;
    EXPECT_GE(c, seen);
    auto loops = zorvex::test::SubkeysOf(*fresh, Hive::CurrentUser, u"Test\\Loop");
    EXPECT_FALSE(loops.empty());
    for (const auto& k : loops) {
      EXPECT_EQ(zorvex::test::SubkeysOf(*fresh, Hive::CurrentUser, u"Test\\Loop\\" + k),
                std::vector<std::u16string>{u"child"})
          << Utf16ToUtf8(k);
    }
    seen = c;
  }
}

TEST_F(RegistryProcesses, WritersSideBySideLoseNothing) {
  constexpr int kEach = 300;
  ChildProcess a(Helper("write-many", {"A", std::to_string(kEach)}));
  ChildProcess b(Helper("write-many", {"B", std::to_string(kEach)}));
  ASSERT_EQ(a.ReadLine(After(kPatience)), "ready") << a.err();
  ASSERT_EQ(b.ReadLine(After(kPatience)), "ready") << b.err();
  ASSERT_EQ(reg->SetValue(Hive::CurrentUser, u"Test", u"Go", RegType::Dword, Word(1)),
            RegResult::Ok);
  ASSERT_EQ(a.Wait(After(kPatience)), 0) << a.err();
  ASSERT_EQ(b.Wait(After(kPatience)), 0) << b.err();

  for (std::u16string tag : {u"A", u"B"}) {
    for (int i = 0; i < kEach; ++i) {
      auto index = Utf8ToUtf16(std::to_string(i));
      ASSERT_EQ(Dword(tag + u"-" + index), uint32_t(i)) << Utf16ToUtf8(tag) << i;
    }
    EXPECT_EQ(zorvex::test::SubkeysOf(*reg, Hive::CurrentUser, u"Test\\" + tag).size(),
              size_t(kEach));
  }
  EXPECT_EQ(zorvex::test::ValuesOf(*reg, Hive::CurrentUser, u"Test").size(),
            2u * kEach + 2);  // + Go, Shared
  RegValue shared;
  ASSERT_EQ(reg->QueryValue(Hive::CurrentUser, u"Test", u"Shared", &shared), RegResult::Ok);
  ASSERT_EQ(shared.data.size(), 64u);
  EXPECT_TRUE(shared.data == std::vector<uint8_t>(64, 'A') ||
              shared.data == std::vector<uint8_t>(64, 'B'));
}

// Every program opens the registry more than once (its services, its state broker). Another
// open must not drop the locks the first connection holds: another process closing its own
// connection would then believe it was the last one and delete the -wal and -shm files under
// this one, whose later commits no other process would ever see.
TEST_F(RegistryProcesses, OpeningAgainKeepsTheLocksOfTheProcesssConnections) {
  ASSERT_EQ(reg->SetValue(Hive::CurrentUser, u"Test", u"Ping", RegType::Dword, Word(1)),
            RegResult::Ok);
  std::string error;
  auto again = SqliteRegistry::Open(db(), &error);
  ASSERT_TRUE(again) << error;
  {
    ChildProcess echo(Helper("echo"));
    ASSERT_EQ(echo.ReadLine(After(kPatience)), "ready") << echo.err();
    ASSERT_EQ(echo.Wait(After(kPatience)), 0) << echo.err();
  }
  EXPECT_TRUE(std::filesystem::exists(db() + "-wal")) << "deleted by the other process's close";
  EXPECT_TRUE(std::filesystem::exists(db() + "-shm"));
  EXPECT_EQ(Dword(u"Pong"), 2u);

  // A write of this process still reaches the next process.
  ASSERT_EQ(reg->SetValue(Hive::CurrentUser, u"Test", u"Ping", RegType::Dword, Word(10)),
            RegResult::Ok);
  ChildProcess echo(Helper("echo"));
  ASSERT_EQ(echo.Wait(After(kPatience)), 0) << echo.err();
  EXPECT_EQ(Dword(u"Pong"), 11u);
}

// Opening a store already at its schema reads it and writes nothing: it succeeds while another
// connection holds the write lock (programs start while the service writes), and sees what was
// committed. A database that is not a registry, or is a newer one, is still refused.
TEST_F(RegistryProcesses, OpeningTakesNoWriteLockAndRefusesForeignStores) {
  ASSERT_EQ(reg->SetValue(Hive::CurrentUser, u"Test", u"V", RegType::Dword, Word(7)),
            RegResult::Ok);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::string error;
  auto reader = SqliteRegistry::Open(db(), &error);
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  ASSERT_TRUE(reader) << error;
  RegValue v;
  ASSERT_EQ(reader->QueryValue(Hive::CurrentUser, u"Test", u"V", &v), RegResult::Ok);
  EXPECT_EQ(FirstWord(v.data), 7u);

  struct Case {
    const char* name;
    const char* sql;
    const char* error;
  };
  for (const Case& c :
       {Case{"foreign", "CREATE TABLE other(x); PRAGMA user_version=2;", "not a registry database"},
        Case{"newer", "PRAGMA user_version=99;", "written by a newer version"}}) {
    SCOPED_TRACE(c.name);
    std::string path = (dir.path() / (std::string(c.name) + ".db")).string();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    error.clear();
    EXPECT_FALSE(SqliteRegistry::Open(path, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace zorvex::platform
