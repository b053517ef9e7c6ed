// The swap of a table set as readers meet it: the commit record, a reader that waits while the
// tool holds the directory, and a reader that finds a swap whose tool is gone or that cannot
// be undone.
#include "core/table_swap.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/table_file.h"
#include "platform/base/text.h"
#include "platform/files/files_wrapper.h"
#include "platform/files/memory_files.h"
#include "tests/update/update_fixture.h"

namespace zorvex::test {
namespace {

TEST(SwapRecordTest, ReadsBackWhatItWroteAndRefusesAnythingElse) {
  SwapRecord record{4, {{"country.dat", true}, {"voxtera.dat", false}}};
  const std::string text = SwapRecordText(record);
  auto back = ParseSwapRecord(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->version, 4u);
  ASSERT_EQ(back->files.size(), 2u);
  EXPECT_EQ(back->files[0].name, "country.dat");
  EXPECT_TRUE(back->files[0].replaces);
  EXPECT_EQ(back->files[1].name, "voxtera.dat");
  EXPECT_FALSE(back->files[1].replaces);

  auto with = [&](std::string from, std::string to) {
    std::string changed = text;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  const struct {
    const char* name;
    std::string text;
  } refused[] = {
      {"empty", ""},
      {"cut short", text.substr(0, text.size() - 4)},
      {"another header", with("zorvex-table-swap 1", "zorvex-table-swap 2")},
      {"no version", with("version 4", "version x")},
      {"unknown step", with("add voxtera.dat", "drop voxtera.dat")},
      {"a path", with("country.dat", "..\\Windows\\country.dat")},
      {"a slash", with("country.dat", "sub/country.dat")},
      {"nothing after end", text + "add extra.dat\n"},
  };
  for (const auto& r : refused) EXPECT_FALSE(ParseSwapRecord(r.text)) << r.name;
}

constexpr std::u16string_view kDir = u"\\Program Files\\Orvane\\Zorvex\\";

// Remembers that a reader asked for the directory's lock, then waits for it like any holder.
class WatchedLocks : public platform::FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  std::unique_ptr<platform::DirectoryLock> LockDirectory(std::u16string_view p) override {
    {
      std::lock_guard lock(mu_);
      asked_ = true;
    }
    changed_.notify_all();
    return FileSystemWrapper::LockDirectory(p);
  }
  void WaitUntilAsked() {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return asked_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool asked_ = false;
};

class SwapReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, text] : oldSet_) Put(name, text);
  }
  void Put(const std::string& name, const std::string& text) {
    files_.Put(std::u16string(kDir) + platform::Utf8ToUtf16(name), Scramble(text));
  }
  std::span<const uint8_t> Bytes(const std::string& name) {
    scrambled_[name] = Scramble(newSet_.at(name));
    const std::string& s = scrambled_[name];
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
  }
  // Plays the tool up to the middle of its renames: a staged set, its commit record, the first
  // table moved in; returns the record.
  SwapRecord HalfSwapped(TableSwap& swap) {
    SwapRecord record{2, {{"country.dat", true}, {"manufacturers.dat", true}, {"x.dat", false}}};
    std::string why;
    for (const SwapFile& f : record.files) EXPECT_TRUE(swap.Stage(f.name, Bytes(f.name), &why));
    EXPECT_TRUE(swap.Commit(record, &why)) << why;
    EXPECT_TRUE(swap.Move(record.files[0], &why)) << why;
    return record;
  }

  const TableSet oldSet_ = {{"country.dat", "1;Old;1\r\n"}, {"manufacturers.dat", "1;old;Old\r\n"}};
  const TableSet newSet_ = {{"country.dat", "1;New;1\r\n"},
                            {"manufacturers.dat", "1;old;Old\r\n2;x;X\r\n"},
                            {"x.dat", "44;0800;\r\n"}};
  std::map<std::string, std::string> scrambled_;
  platform::MemoryFileSystem files_;
};

TEST_F(SwapReaderTest, AReaderWaitsForTheToolAndSeesTheSetItLeaves) {
  struct Case {
    const char* name;
    bool toolFinishes;  // else the tool ends half-way (killed)
    const char* version;
  } cases[] = {{"the tool finishes", true, "new"}, {"the tool is killed", false, "old"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files_.RemoveDirectory(kDir);
    SetUp();
    TableSwap swap(files_, std::u16string(kDir));
    auto toolLock = files_.LockDirectory(kDir);
    SwapRecord record = HalfSwapped(swap);

    WatchedLocks readerFiles(files_);
    ReadSet read;
    std::thread reader([&] { read = ReadAsAProgramDoes(readerFiles, kDir, oldSet_, newSet_); });
    readerFiles.WaitUntilAsked();  // the reader saw the swap and waits for the tool
    EXPECT_TRUE(read.labels.empty());
    std::string why;
    if (c.toolFinishes) {
      for (size_t i = 1; i < record.files.size(); ++i) {
        EXPECT_TRUE(swap.Move(record.files[i], &why)) << why;
      }
      EXPECT_TRUE(swap.Finish(&why)) << why;
    }
    toolLock.reset();  // the tool ends, however it ends
    reader.join();
    EXPECT_EQ(read.version, c.version) << ::testing::PrintToString(read.labels);
    for (const std::u16string& path : files_.List()) {
      EXPECT_EQ(path.find(u"update.new"), std::u16string::npos) << platform::Utf16ToUtf8(path);
    }
  }
}

TEST_F(SwapReaderTest, ASwapThatCannotBeUndoneIsNotRead) {
  TableSwap swap(files_, std::u16string(kDir));
  std::u16string country = std::u16string(kDir) + u"country.dat";
  {
    auto toolLock = files_.LockDirectory(kDir);
    HalfSwapped(swap);
  }
  // The old country.dat cannot go back: its name is held by a directory.
  files_.RemoveFile(country);
  files_.Put(country + u"\\x", "");
  TableFile file;
  try {
    file.Load(files_, std::u16string(kDir) + u"manufacturers.dat");
    ADD_FAILURE() << "a set that may be mixed was read";
  } catch (const CTableException& e) {
    EXPECT_EQ(e.code, kTableCannotRead);
  }
  // Nothing was given up: once the name is free, the next reader puts the old set back.
  files_.RemoveDirectory(country);
  EXPECT_EQ(ReadAsAProgramDoes(files_, kDir, oldSet_, newSet_).version, "old");

  // A damaged commit record is never guessed at either.
  {
    auto toolLock = files_.LockDirectory(kDir);
    HalfSwapped(swap);
  }
  files_.Put(swap.StagingDir() + u"commit", "zorvex-table-swap 1\nversion 2\nreplace coun");
  EXPECT_THROW(file.Load(files_, country), CTableException);
}

}  // namespace
}  // namespace zorvex::test
