// What every file system promises for the calls an update's swap is made of (rename, append,
// remove a directory, the directory lock, the reason of a failure), run over each
// implementation: the device's, the host's (tools) and the in-memory one (tests).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/text.h"
#include "platform/files/device_files.h"
#include "platform/files/files.h"
#include "platform/files/host_files.h"
#include "platform/files/memory_files.h"
#include "tests/support/temp_dir.h"

namespace zorvex::platform {
namespace {

namespace fs = std::filesystem;

// hostDir lets a test reach the working directory with system calls, as the lock test does with
// flock.
struct Subject {
  std::unique_ptr<FileSystem> files;
  std::u16string dir;  // an existing directory, ending with its separator
  fs::path hostDir;    // the same on the host; empty for the in-memory one
};

struct Implementation {
  const char* name;
  std::function<Subject(const fs::path& scratch)> make;
};

void PrintTo(const Implementation& i, std::ostream* os) { *os << i.name; }

// Host comes second here so that rows 0 and 1 are the two on disk, the ones the process lock test
// runs over.
const Implementation kImplementations[] = {
    {"Device",
     [](const fs::path& scratch) {
       Device device(scratch / "device");
       fs::create_directories(device.FsRoot() / "Data");
       return Subject{std::make_unique<DeviceFileSystem>(device), u"\\Data\\",
                      device.FsRoot() / "Data"};
     }},
    {"Host",
     [](const fs::path& scratch) {
       fs::create_directories(scratch / "data");
       return Subject{std::make_unique<HostFileSystem>(),
                      Utf8ToUtf16((scratch / "data").string()) + u"/", scratch / "data"};
     }},
    {"Memory",
     [](const fs::path&) {
       auto files = std::make_unique<MemoryFileSystem>();
       files->CreateDirectories(u"\\Data");
       return Subject{std::move(files), u"\\Data\\", {}};
     }},
};

class FilesContract : public ::testing::TestWithParam<Implementation> {
 protected:
  void SetUp() override { s_ = GetParam().make(scratch_.path()); }

  std::u16string Path(std::u16string_view name) const { return s_.dir + std::u16string(name); }
  bool Put(std::u16string_view name, std::string_view text) {
    return s_.files->ReplaceFile(Path(name),
                                 {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }
  // Any status but Ok reads as "(none)", so a missing file, a directory and an unreadable file
  // look alike.
  std::string Get(std::u16string_view name) {
    ReadResult r = s_.files->ReadWholeFile(Path(name));
    return r.status == ReadStatus::Ok ? std::string(r.bytes.begin(), r.bytes.end()) : "(none)";
  }
  // A directory holding one file, made through the file system itself.
  void PutDirectory(std::u16string_view name) {
    // A failed ASSERT here only leaves this helper; the calling test goes on to its own checks.
    ASSERT_TRUE(s_.files->CreateDirectories(Path(name)));
    // The separator is the working directory's last character, so this is "dir\inside" or
    // "dir/inside".
    ASSERT_TRUE(Put(std::u16string(name) + s_.dir.back() + u"inside", "kept"));
  }

  test::TempDir scratch_;
  Subject s_;
};

TEST_P(FilesContract, RenameMovesAFileOverAFileAndRefusesAnythingElse) {
  FileSystem& files = *s_.files;
  ASSERT_TRUE(Put(u"a", "A"));
  ASSERT_TRUE(Put(u"b", "B"));
  // A rename onto an existing file replaces it and sets the last error back to None.
  EXPECT_TRUE(files.RenameFile(Path(u"a"), Path(u"b")));
  EXPECT_EQ(LastFileError(), FileError::None);
  EXPECT_EQ(Get(u"a"), "(none)");
  EXPECT_EQ(Get(u"b"), "A");

  PutDirectory(u"dir");
  const struct {
    const char* name;
    std::u16string from, to;
    FileError error;
  } refused[] = {
      {"a missing file", Path(u"gone"), Path(u"c"), FileError::Missing},
      {"a directory", Path(u"dir"), Path(u"c"), FileError::InTheWay},
      {"onto a directory", Path(u"b"), Path(u"dir"), FileError::InTheWay},
  };
  // A directory at either end is InTheWay and a missing source is Missing; every refusal leaves b,
  // dir and the absence of c as they were.
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(files.RenameFile(r.from, r.to));
    EXPECT_EQ(LastFileError(), r.error);
    EXPECT_EQ(Get(u"b"), "A");  // untouched
    EXPECT_TRUE(files.Exists(Path(u"dir")));
    EXPECT_EQ(Get(u"c"), "(none)");
  }
  // The directory is not read as a file, and the file inside it survived the refused renames.
  EXPECT_EQ(Get(u"dir"), "(none)");
  std::u16string inside = std::u16string(u"dir") + s_.dir.back() + u"inside";
  EXPECT_EQ(Get(inside), "kept");
}

TEST_P(FilesContract, AppendAddsInPlaceAndRemoveDirectoryTakesEverything) {
  FileSystem& files = *s_.files;
  auto append = [&](std::u16string_view name, std::string_view text) {
    return files.AppendToFile(Path(name),
                              {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  };
  // The first append makes the file; the second adds to its end instead of replacing it.
  EXPECT_TRUE(append(u"log", "one\n"));
  EXPECT_TRUE(append(u"log", "two\n"));
  EXPECT_EQ(Get(u"log"), "one\ntwo\n");
  PutDirectory(u"dir");
  // Appending to a directory fails with InTheWay, as a rename onto one does.
  EXPECT_FALSE(append(u"dir", "x"));
  EXPECT_EQ(LastFileError(), FileError::InTheWay);

  // The directory goes together with the file PutDirectory put in it.
  EXPECT_TRUE(files.RemoveDirectory(Path(u"dir")));
  EXPECT_FALSE(files.Exists(Path(u"dir")));
  EXPECT_TRUE(files.RemoveDirectory(Path(u"dir")));  // nothing left is what was asked
  EXPECT_EQ(Get(u"log"), "one\ntwo\n");
}

TEST_P(FilesContract, TheDirectoryLockHasOneHolderAtATime) {
  FileSystem& files = *s_.files;
  // The lock comes back as an object that tests true while held; resetting it below is what lets
  // it go.
  auto first = files.LockDirectory(s_.dir);
  ASSERT_TRUE(first);
  std::vector<std::string> order;
  std::mutex mu;
  // The second taker runs while the first holds; order is shared between the two threads, so the
  // mutex guards each push.
  std::thread second([&] {
    auto lock = files.LockDirectory(s_.dir);
    std::lock_guard guard(mu);
    order.push_back(lock ? "second holds" : "second refused");
  });
  {
    std::lock_guard guard(mu);
    order.push_back("first lets go");
  }
  // The expected order holds only if the second call waited for this release and then got the
  // lock, not if it was refused or granted early.
  first.reset();
  second.join();
  EXPECT_EQ(order, (std::vector<std::string>{"first lets go", "second holds"}));
}

// Between processes the lock is the kernel's: held while its holder lives, gone with it.
class FilesOnDiskContract : public FilesContract {};

TEST_P(FilesOnDiskContract, AProcessHoldsTheLockUntilItDies) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child takes the lock, reports 'y' or 'n', then sleeps in pause holding it until killed;
  // _exit leaves without the test framework's teardown.
  if (child == 0) {
    auto lock = s_.files->LockDirectory(s_.dir);
    char c = lock ? 'y' : 'n';
    (void)::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  // Blocks until the child has answered, so the lock is held before the parent looks.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(c, 'y');
  // The directory itself, opened on the host without the file system, to see the lock as the
  // kernel does.
  int fd = ::open(s_.hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The file system's lock has to conflict with a non-blocking flock on the same directory,
  // failing with EWOULDBLOCK while the child lives.
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);  // the child holds it
  EXPECT_EQ(errno, EWOULDBLOCK);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // After SIGKILL and waitpid the child is gone and its lock with it, though the parent's own
  // descriptor is still open.
  EXPECT_TRUE(s_.files->LockDirectory(s_.dir));  // released by the kernel with the child
  ::close(fd);
  EXPECT_FALSE(s_.files->LockDirectory(s_.dir + u"missing"));
}

INSTANTIATE_TEST_SUITE_P(Implementations, FilesContract, ::testing::ValuesIn(kImplementations),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Implementations, FilesOnDiskContract,
                         ::testing::Values(kImplementations[0], kImplementations[1]),
                         [](const auto& info) { return std::string(info.param.name); });

// The in-memory disk fills up as a real one does (a real full disk: the update's tests).
TEST(MemoryFilesTest, AFullDiskIsNamedAsSuch) {
  MemoryFileSystem files;
  auto Path = [](std::u16string_view name) { return u"\\" + std::u16string(name); };
  auto Put = [&](std::u16string_view name, std::string_view text) {
    return files.ReplaceFile(Path(name),
                             {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  };
  // Reads through the in-memory file system's own Get, whose empty result becomes "(none)".
  auto Get = [&](std::u16string_view name) { return files.Get(Path(name)).value_or("(none)"); };
  ASSERT_TRUE(Put(u"a", "12345678"));
  // Twelve bytes of room, eight of them already used.
  files.SetCapacity(12);
  EXPECT_FALSE(Put(u"a", "abcdefgh"));  // a replace needs room for both copies
  EXPECT_EQ(LastFileError(), FileError::DiskFull);
  EXPECT_EQ(FileErrorText(LastFileError()), "the disk is full");
  EXPECT_EQ(Get(u"a"), "12345678");
  // Four more bytes make 12, exactly the capacity, which is allowed.
  EXPECT_TRUE(files.AppendToFile(Path(u"a"), std::vector<uint8_t>(4, 'x')));
  // One byte past it, 13 of 12, is refused and named DiskFull.
  EXPECT_FALSE(files.AppendToFile(Path(u"a"), std::vector<uint8_t>(1, 'y')));
  EXPECT_EQ(LastFileError(), FileError::DiskFull);
  EXPECT_EQ(Get(u"a"), "12345678xxxx");
}

}  // namespace
}  // namespace zorvex::platform
