// Database files made ready for SQLite: owner-only from the first byte, and only changed by
// their path once they exist (an open and close would drop the process's SQLite locks).
#include "platform/base/sqlite_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/temp_dir.h"

namespace zorvex::platform {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& file) {
  struct stat st {};
  ::stat(file.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(PrepareDatabaseFile, MakesMissingFilesAndTightensOldOnesWithoutTouchingTheirBytes) {
  test::TempDir dir;
  const fs::path db = dir.path() / "store.db";

  std::string error;
  ASSERT_TRUE(PrepareDatabaseFile(db, false, &error)) << error;
  EXPECT_EQ(ModeOf(db), 0600u);
  EXPECT_EQ(fs::file_size(db), 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "the file made beside it is gone";

  // An older device's files, readable by others: tightened, their bytes as they were.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::ofstream(db.string() + suffix, std::ios::trunc) << "bytes" << suffix;
    fs::permissions(db.string() + suffix, static_cast<fs::perms>(0644));
  }
  ASSERT_TRUE(PrepareDatabaseFile(db, false, &error)) << error;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    EXPECT_EQ(ModeOf(db.string() + suffix), 0600u) << suffix;
    std::ifstream in(db.string() + suffix);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, std::string("bytes") + suffix);
  }
}

TEST(PrepareDatabaseFile, RefusesWhatIsNotARegularFile) {
  test::TempDir dir;
  const fs::path target = dir.path() / "target.db";
  std::ofstream(target).put('x');
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool followLinks;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"symbolic link", [&](const fs::path& p) { fs::create_symlink(target, p); }, false,
       "symbolic link"},
      {"symbolic link, followed", [&](const fs::path& p) { fs::create_symlink(target, p); }, true,
       nullptr},
      {"dangling link", [&](const fs::path& p) { fs::create_symlink(dir.path() / "none", p); },
       true, "not a regular file"},
      {"directory", [](const fs::path& p) { fs::create_directory(p); }, true, "not a regular file"},
      {"fifo", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, true, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path db = dir.path() / (std::string(c.name) + ".db");
    c.make(db);
    std::string error;
    EXPECT_EQ(PrepareDatabaseFile(db, c.followLinks, &error), c.error == nullptr);
    if (c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace zorvex::platform
