// The device file system on the host: names that differ in case find the file, only regular
// files are read, huge table files are refused from their size, nothing leaves fs/ through a
// symbolic link, and saves killed half-way leave nothing behind for long.
#include "platform/files/device_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "core/registry_schema.h"
#include "core/table_file.h"
#include "platform/base/text.h"
#include "platform/files/device_tree.h"
#include "platform/files/files.h"
#include "platform/files/host_files.h"
#include "platform/registry/memory_registry.h"
#include "platform/shell/device_shell.h"
#include "tests/support/temp_dir.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;
using platform::ReadStatus;

class DeviceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(install);
    Put(install / "globalink.dat", "provider");
    Put(install / "country.dat", "countries");
  }
  static void Put(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  static std::string Text(const platform::ReadResult& r) {
    return std::string(r.bytes.begin(), r.bytes.end());
  }
  // The table error code of loading the device path, 0 when it loads.
  int TableError(std::u16string_view path) {
    TableFile file;
    try {
      file.Load(files, path);
    } catch (const CTableException& e) {
      return e.code;
    }
    return 0;
  }

  test::TempDir dir;
  platform::Device device{dir.path() / "device"};
  fs::path install = device.FsRoot() / "Program Files" / "Orvane" / "Zorvex";
  fs::path outside = dir.path() / "outside";
  platform::DeviceFileSystem files{device};
};

TEST_F(DeviceFiles, NamesIgnoreCaseAndTheExactSpellingWins) {
  struct Case {
    std::u16string path;
    const char* content;  // nullptr: cannot be opened
  } cases[] = {
      {u"\\Program Files\\Orvane\\Zorvex\\country.dat", "countries"},
      {u"\\PROGRAM FILES\\ORVANE\\ZORVEX\\country.dat", "countries"},
      {u"\\Program Files\\Orvane\\Zorvex\\GlobaLink.dat", "provider"},
      {u"\\program files\\orvane\\zorvex\\GLOBALINK.DAT", "provider"},
      {u"/Program Files/Orvane/ZORVEX/Country.Dat", "countries"},
      {u"\\Program Files\\Orvane\\Zorvex\\globalink.da", nullptr},
      {u"\\Program Files\\Orvane\\Zorvex\\nowhere.dat", nullptr},
      {u"\\Program Files\\Orvane\\Zorvex", nullptr},  // a directory is no file
      {u"\\Program Files\\Orvane\\Zorvex\\..\\Zorvex\\country.dat", nullptr},
  };
  platform::DeviceTree tree(device.FsRoot());
  for (const auto& c : cases) {
    auto r = files.ReadWholeFile(c.path);
    // The host path a program or library is started from names the same file.
    auto resolved = tree.ResolveFile(c.path);
    std::string shown = platform::Utf16ToUtf8(c.path);
    if (!c.content) {
      EXPECT_EQ(r.status, ReadStatus::CannotOpen) << shown;
      EXPECT_FALSE(resolved) << shown;
      continue;
    }
    EXPECT_EQ(r.status, ReadStatus::Ok) << shown;
    EXPECT_EQ(Text(r), c.content) << shown;
    EXPECT_TRUE(files.Exists(c.path)) << shown;
    ASSERT_TRUE(resolved) << shown;
    EXPECT_EQ(resolved->parent_path(), install) << shown;
    EXPECT_EQ(Text(platform::ReadHostFile(*resolved)), c.content) << shown;
  }

  // Two spellings on disk: the exact one is taken, never the other.
  Put(install / "GlobaLink.dat", "exact");
  EXPECT_EQ(Text(files.ReadWholeFile(u"\\Program Files\\Orvane\\Zorvex\\GlobaLink.dat")), "exact");
  EXPECT_EQ(Text(files.ReadWholeFile(u"\\Program Files\\Orvane\\Zorvex\\globalink.dat")),
            "provider");

  // A save under another spelling replaces the file that is there rather than adding one.
  std::string updated = "countries, updated";
  ASSERT_TRUE(
      files.ReplaceFile(u"\\PROGRAM FILES\\Orvane\\Zorvex\\COUNTRY.DAT",
                        {reinterpret_cast<const uint8_t*>(updated.data()), updated.size()}));
  EXPECT_FALSE(fs::exists(install / "COUNTRY.DAT"));
  std::ifstream in(install / "country.dat");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, updated);
  EXPECT_TRUE(files.RemoveFile(u"\\program files\\orvane\\zorvex\\Country.DAT"));
  EXPECT_FALSE(fs::exists(install / "country.dat"));
}

TEST_F(DeviceFiles, AnInstallDirInCapitalsFindsTheTables) {
  platform::MemoryRegistry registry;
  for (std::u16string dir :
       {u"\\PROGRAM FILES\\ORVANE\\ZORVEX\\", u"\\program files\\orvane\\Zorvex"}) {
    ASSERT_TRUE(schema::Write(registry, schema::kInstallDir, dir));
    auto path = ResolveDataPath(registry, u"GlobaLink.dat");
    TableFile file;
    ASSERT_NO_THROW(file.Load(files, path)) << platform::Utf16ToUtf8(path);
    EXPECT_EQ(file.size(), 8u);
  }
}

TEST_F(DeviceFiles, HugeAndSpecialTableFilesAreRefusedWithoutReading) {
  const std::u16string country = u"\\Program Files\\Orvane\\Zorvex\\country.dat";
  auto sizeTo = [&](off_t size) {
    int fd = ::open((install / "country.dat").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0) << size;
    ::close(fd);
  };
  struct Case {
    off_t size;
    int code;
  } cases[] = {
      {65535, 0},  // the largest table: read whole
      {65536, kTableCannotRead},
      {off_t{2} << 30, kTableCannotRead},
      {off_t{1} << 40, kTableCannotRead},
  };
  for (const auto& c : cases) {
    sizeTo(c.size);
    EXPECT_EQ(TableError(country), c.code) << c.size;
    auto r = files.ReadSmallFile(country, 65536);
    EXPECT_EQ(r.status == ReadStatus::TooLarge, c.code == kTableCannotRead) << c.size;
  }
  // The same through a host path, as zorvex-data check reads a file named on its command line.
  EXPECT_EQ(platform::ReadHostFile(install / "country.dat", 65536).status, ReadStatus::TooLarge);

  // A FIFO in place of the table: refused at once as a file that cannot be opened, with no
  // writer ever coming.
  fs::remove(install / "country.dat");
  ASSERT_EQ(::mkfifo((install / "country.dat").c_str(), 0600), 0);
  EXPECT_EQ(TableError(country), kTableCannotOpen);
  EXPECT_EQ(TableError(u"\\program files\\orvane\\zorvex\\COUNTRY.dat"), kTableCannotOpen);
  EXPECT_EQ(platform::ReadHostFile(install / "country.dat").status, ReadStatus::CannotOpen);
}

TEST_F(DeviceFiles, SymbolicLinksInsideFsLeadNowhere) {
  fs::create_directories(outside);
  Put(outside / "secret.dat", "outside");
  fs::create_directory_symlink(outside, device.FsRoot() / "Out");
  fs::create_symlink(outside / "secret.dat", install / "linked.dat");
  fs::create_directory_symlink(outside, install / "Sub");

  const std::u16string refused[] = {
      u"\\Out\\secret.dat",
      u"\\OUT\\secret.dat",
      u"\\Program Files\\Orvane\\Zorvex\\linked.dat",
      u"\\Program Files\\Orvane\\Zorvex\\LINKED.DAT",
      u"\\Program Files\\Orvane\\Zorvex\\Sub\\secret.dat",
  };
  platform::DeviceTree tree(device.FsRoot());
  const std::string data = "written";
  const std::span<const uint8_t> bytes{reinterpret_cast<const uint8_t*>(data.data()), data.size()};
  for (const auto& path : refused) {
    std::string shown = platform::Utf16ToUtf8(path);
    EXPECT_EQ(files.ReadWholeFile(path).status, ReadStatus::CannotOpen) << shown;
    EXPECT_FALSE(files.Exists(path)) << shown;
    EXPECT_FALSE(tree.ResolveFile(path)) << shown;
    EXPECT_FALSE(files.CreateDirectories(path + u"\\deeper")) << shown;
  }
  EXPECT_FALSE(files.RemoveFile(u"\\Out\\secret.dat"));
  EXPECT_FALSE(files.RemoveFile(u"\\Program Files\\Orvane\\Zorvex\\Sub\\secret.dat"));
  // Writes through a linked directory fail; replacing the link itself never writes through it.
  EXPECT_FALSE(files.ReplaceFile(u"\\Out\\secret.dat", bytes));
  EXPECT_FALSE(files.ReplaceFile(u"\\Program Files\\Orvane\\Zorvex\\Sub\\new.dat", bytes));
  EXPECT_TRUE(tree.RemoveTree(u"\\Out\\"));  // the link itself goes
  EXPECT_FALSE(tree.RemoveTree(u"\\Program Files\\Orvane\\Zorvex\\Sub\\x"));
  EXPECT_TRUE(tree.RemoveTree(u"\\Program Files"));  // removes the links, not what they name

  // The shell's file attributes are read and set on the device's own files only.
  std::ofstream(device.RegistryDb()).put('\0');
  ::setenv("ZORVEX_DEVICE", device.Root().c_str(), 1);
  fs::create_directory_symlink(outside, device.FsRoot() / "Linked");
  fs::permissions(outside / "secret.dat", fs::perms::owner_read);
  EXPECT_EQ(GetFileAttributesW(u"\\Linked\\secret.dat"), 0xFFFFFFFFu);
  EXPECT_EQ(SetFileAttributesW(u"\\Linked\\secret.dat", platform::kFileAttributeNormal), 0);
  EXPECT_EQ(fs::status(outside / "secret.dat").permissions(), fs::perms::owner_read);
  fs::create_directories(device.FsRoot() / "Windows");
  EXPECT_EQ(GetFileAttributesW(u"\\WINDOWS"), platform::kFileAttributeDirectory);
  ::unsetenv("ZORVEX_DEVICE");

  std::ifstream in(outside / "secret.dat");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "outside");
  EXPECT_FALSE(fs::exists(outside / "new.dat"));
  EXPECT_FALSE(fs::exists(outside / "deeper"));
}

std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().find(".tmp.") != std::string::npos) {
      out.push_back(e.path().filename().string());
    }
  }
  return out;
}

// An installed file gets the permission bits it is installed with (a program runs), whatever
// the umask; a replace stays owner-only.
TEST_F(DeviceFiles, AnInstalledFileKeepsItsPermissionBits) {
  const std::string data = "#!";
  const std::span<const uint8_t> bytes{reinterpret_cast<const uint8_t*>(data.data()), data.size()};
  for (unsigned mode : {0755u, 0600u, 0644u}) {
    ASSERT_TRUE(files.InstallFile(u"\\Windows\\tool", bytes, mode)) << std::oct << mode;
    struct stat st {};
    ASSERT_EQ(::stat((device.FsRoot() / "Windows" / "tool").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode) << std::oct << mode;
  }
}

TEST_F(DeviceFiles, ASaveRemovesWhatKilledSavesLeftBehind) {
  // Three savers killed between writing their temporary file and renaming it.
  for (int i = 0; i < 3; ++i) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string tmp =
          (install / "profiles.dat.tmp.").string() + std::to_string(::getpid()) + ".0";
      int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd >= 0) (void)!::write(fd, "half", 4);
      ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  // A save of this process still under way, and another file's leftovers, stay.
  std::string live = "profiles.dat.tmp." + std::to_string(::getpid()) + ".99";
  Put(install / live, "mine");
  ASSERT_EQ(Temporaries(install).size(), 4u);

  const std::string data = "profiles";
  ASSERT_TRUE(files.ReplaceFile(u"\\Program Files\\Orvane\\Zorvex\\profiles.dat",
                                {reinterpret_cast<const uint8_t*>(data.data()), data.size()}));
  EXPECT_EQ(Temporaries(install), std::vector<std::string>{live});
  struct stat st {};
  ASSERT_EQ(::stat((install / "profiles.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The host-path save (the platform's own stores) cleans up the same way.
  fs::remove(install / live);
  fs::create_directories(outside);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string tmp =
        (outside.string() + "/") + "keep.bin.tmp." + std::to_string(::getpid()) + ".3";
    std::ofstream(tmp) << "half";
    ::kill(::getpid(), SIGKILL);
  }
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  ASSERT_EQ(Temporaries(outside).size(), 1u);
  ASSERT_TRUE(platform::WriteHostFileAtomically(
      outside / "keep.bin", {reinterpret_cast<const uint8_t*>(data.data()), data.size()}));
  EXPECT_TRUE(Temporaries(outside).empty());
}

}  // namespace
}  // namespace zorvex
