// What every file system promises about paths and directories, run over each implementation:
// the device's, the in-memory one the unit tests use, and the host's (tools) where its paths
// allow. A fake that accepted what the device refuses would let a test pass on behaviour no
// program has.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/base/text.h"
#include "platform/files/device_files.h"
#include "platform/files/files.h"
#include "platform/files/host_files.h"
#include "platform/files/memory_files.h"
#include "tests/support/temp_dir.h"

namespace zorvex::platform {
namespace {

namespace fs = std::filesystem;

// What one implementation hands a test: the file system, a directory to work in, and for the
// device a host directory where escaped files would land.
struct Subject {
  std::unique_ptr<FileSystem> files;
  std::u16string dir;  // an existing directory, ending with its separator
  fs::path outside;    // a host directory outside the file system; empty: no such place
};

// One row of the parameter tables below: name becomes each test's suffix, and make builds a fresh
// Subject inside that test's own scratch directory.
struct Implementation {
  const char* name;
  bool devicePaths;  // "\"-separated, without regard to case, never leaving the root
  std::function<Subject(const fs::path& scratch)> make;
};

void PrintTo(const Implementation& i, std::ostream* os) { *os << i.name; }

const Implementation kImplementations[] = {
    {"Device", true,
     [](const fs::path& scratch) {
       // Data is made on the host beneath the device's root, so "\Data\" exists before the file
       // system is asked anything.
       Device device(scratch / "device");
       fs::create_directories(device.FsRoot() / "Data");
       // outside is the scratch directory, which holds the device's directory, so the step-up test
       // can look there for files written past the root.
       return Subject{std::make_unique<DeviceFileSystem>(device), u"\\Data\\", scratch};
     }},
    {"Memory", true,
     [](const fs::path&) {
       // Nothing on the host: the directory is made through the file system itself, and outside
       // stays empty, which skips the host checks.
       auto files = std::make_unique<MemoryFileSystem>();
       files->CreateDirectories(u"\\Data");
       return Subject{std::move(files), u"\\Data\\", {}};
     }},
    {"Host", false,
     [](const fs::path& scratch) {
       fs::create_directories(scratch / "data");
       // Host paths are the host's own, so dir is scratch/data in UTF-16 with "/" appended; Sep()
       // yields "/" here and "\" for the other two.
       return Subject{
           std::make_unique<HostFileSystem>(), Utf8ToUtf16((scratch / "data").string()) + u"/", {}};
     }},
};

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class FileSystemContract : public ::testing::TestWithParam<Implementation> {
 protected:
  void SetUp() override { s_ = GetParam().make(scratch_.path()); }

  std::u16string Path(std::u16string_view name) const { return s_.dir + std::u16string(name); }
  std::u16string Sep() const { return std::u16string(1, s_.dir.back()); }
  // Any status other than Ok reads as "(none)", so a missing file and one that cannot be opened
  // look the same to the expectations.
  std::string Get(std::u16string_view path) {
    ReadResult r = s_.files->ReadWholeFile(path);
    return r.status == ReadStatus::Ok ? std::string(r.bytes.begin(), r.bytes.end()) : "(none)";
  }

  test::TempDir scratch_;
  Subject s_;
};

TEST_P(FileSystemContract, AFileIsWrittenOnlyInADirectoryThatExists) {
  FileSystem& files = *s_.files;
  const std::u16string orphan = Path(u"missing") + Sep() + u"x";
  // Neither replace nor append may make the missing parent: each fails and gives the reason
  // Missing.
  EXPECT_FALSE(files.ReplaceFile(orphan, Bytes("lost")));
  EXPECT_EQ(LastFileError(), FileError::Missing);
  EXPECT_FALSE(files.AppendToFile(orphan, Bytes("lost")));
  EXPECT_EQ(LastFileError(), FileError::Missing);
  EXPECT_FALSE(files.Exists(Path(u"missing")));
  EXPECT_FALSE(files.Exists(orphan));

  // One call makes both missing and missing\deeper; deeper shows that the levels in between are
  // made too.
  ASSERT_TRUE(files.CreateDirectories(Path(u"missing") + Sep() + u"deeper"));
  EXPECT_TRUE(files.ReplaceFile(orphan, Bytes("kept")));
  // A success sets the last error back to None, so a Missing left over from above would fail here.
  EXPECT_EQ(LastFileError(), FileError::None);
  EXPECT_EQ(Get(orphan), "kept");
}

// What an installer writes: the directories above the file are made, a second install replaces
// the first whole.
TEST_P(FileSystemContract, AnInstalledFileMakesItsDirectoriesAndReplacesWhole) {
  FileSystem& files = *s_.files;
  const std::u16string deep = Path(u"a") + Sep() + u"b" + Sep() + u"prog";
  ASSERT_TRUE(files.InstallFile(deep, Bytes("version one"), 0755));
  EXPECT_EQ(Get(deep), "version one");
  EXPECT_TRUE(files.Exists(Path(u"a") + Sep() + u"b"));
  // The shorter second version must not keep the tail of the first: the result is "v2", not
  // "v2rsion one".
  ASSERT_TRUE(files.InstallFile(deep, Bytes("v2"), 0755));
  EXPECT_EQ(Get(deep), "v2");
}

TEST_P(FileSystemContract, ExistsAnswersForFilesAndDirectoriesAlike) {
  FileSystem& files = *s_.files;
  ASSERT_TRUE(files.ReplaceFile(Path(u"file"), Bytes("x")));
  ASSERT_TRUE(files.CreateDirectories(Path(u"empty")));
  const struct {
    const char* name;
    std::u16string path;
    bool exists;
  } cases[] = {
      {"a file", Path(u"file"), true},
      {"an empty directory", Path(u"empty"), true},
      {"a directory with a separator after it", Path(u"empty") + Sep(), true},
      {"a directory holding a file", s_.dir, true},
      {"nothing", Path(u"none"), false},
      {"beneath a file", Path(u"file") + Sep() + u"x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(files.Exists(c.path), c.exists);
  }
  // A directory is neither read nor replaced as a file, nor made where a file is.
  EXPECT_EQ(files.ReadWholeFile(Path(u"empty")).status, ReadStatus::CannotOpen);
  EXPECT_FALSE(files.ReplaceFile(Path(u"empty"), Bytes("x")));
  EXPECT_TRUE(files.Exists(Path(u"empty")));
  // Making a directory where a file is fails, and the file keeps its one byte.
  EXPECT_FALSE(files.CreateDirectories(Path(u"file")));
  EXPECT_EQ(Get(Path(u"file")), "x");
  // Under a limit of 1 the one-byte file already counts as TooLarge.
  EXPECT_EQ(files.ReadSmallFile(Path(u"file"), 1).status, ReadStatus::TooLarge);
}

// Device paths only: the host file system's paths are the host's own.
class DevicePathContract : public FileSystemContract {};

TEST_P(DevicePathContract, NamesCompareWithoutRegardToCase) {
  FileSystem& files = *s_.files;
  ASSERT_TRUE(files.ReplaceFile(u"\\Data\\Name.Txt", Bytes("one")));
  EXPECT_TRUE(files.Exists(u"\\DATA\\name.txt"));
  // Replacing under another spelling overwrites the one file instead of making a second, as the
  // read under the first spelling shows.
  EXPECT_TRUE(files.ReplaceFile(u"\\data\\NAME.TXT", Bytes("two")));
  EXPECT_EQ(Get(u"\\Data\\Name.Txt"), "two");
  EXPECT_TRUE(files.RemoveFile(u"\\DATA\\NAME.txt"));
  EXPECT_FALSE(files.Exists(u"\\Data\\Name.Txt"));
}

TEST_P(DevicePathContract, APathWithAStepUpIsRefusedByEveryCall) {
  FileSystem& files = *s_.files;
  ASSERT_TRUE(files.ReplaceFile(u"\\Data\\kept", Bytes("kept")));
  // Each path holds a "..", and each must be refused, even "\Data\..\Data\kept", which would come
  // back inside, and "\Data/../kept" with its "/".
  const std::u16string paths[] = {u"\\..\\escaped", u"\\Data\\..\\..\\escaped",
                                  u"\\Data\\..\\Data\\kept", u"..\\escaped", u"\\Data/../kept"};
  for (const auto& path : paths) {
    SCOPED_TRACE(Utf16ToUtf8(path));
    EXPECT_FALSE(files.ReplaceFile(path, Bytes("x")));
    EXPECT_EQ(LastFileError(), FileError::NoPermission);
    EXPECT_FALSE(files.AppendToFile(path, Bytes("x")));
    EXPECT_FALSE(files.CreateDirectories(path + u"\\dir"));
    EXPECT_FALSE(files.Exists(path));
    EXPECT_EQ(files.ReadWholeFile(path).status, ReadStatus::CannotOpen);
    EXPECT_FALSE(files.RemoveFile(path));
    // The source exists, so only the destination can be at fault; with the third path the rename
    // would otherwise land kept on itself.
    EXPECT_FALSE(files.RenameFile(u"\\Data\\kept", path));
  }
  EXPECT_EQ(Get(u"\\Data\\kept"), "kept");
  // Only the device has a place outside; no file named escaped may appear there or in the device's
  // directory.
  if (!s_.outside.empty()) {
    EXPECT_FALSE(fs::exists(s_.outside / "escaped"));
    EXPECT_FALSE(fs::exists(s_.outside / "device" / "escaped"));
  }
}

INSTANTIATE_TEST_SUITE_P(Implementations, FileSystemContract, ::testing::ValuesIn(kImplementations),
                         [](const auto& info) { return std::string(info.param.name); });
// Only the first two rows, Device and Memory, take device paths; reordering the table changes
// which implementations run here.
INSTANTIATE_TEST_SUITE_P(Implementations, DevicePathContract,
                         ::testing::Values(kImplementations[0], kImplementations[1]),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvex::platform
