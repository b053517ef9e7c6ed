// The fault plan and the forwarding wrappers: which call fails, for how long, and that a
// failed call changes nothing.
#include "platform/faults/fault_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/faults/faulty_files.h"
#include "platform/faults/faulty_registry.h"
#include "platform/files/memory_files.h"
#include "platform/registry/memory_registry.h"
#include "tests/support/registry_lists.h"

namespace zorvex::platform {
namespace {

// Which of seven calls fail, as a string of "x" (failed) and "." (went through).
std::string Pattern(FaultPlan& plan, FaultOp op) {
  std::string out;
  for (int i = 0; i < 7; ++i) out += plan.ShouldFail(op) ? 'x' : '.';
  return out;
}

TEST(FaultPlanTest, FailsTheNthCallForAsLongAsArmed) {
  struct Case {
    int n, failures;
    const char* expected;
  } cases[] = {
      {1, FaultPlan::kTransient, "x......"},  {3, FaultPlan::kTransient, "..x...."},
      {3, FaultPlan::kPersistent, "..xxxxx"}, {2, 3, ".xxx..."},
      {0, FaultPlan::kPersistent, "......."}, {4, 0, "......."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("n=" + std::to_string(c.n) + " failures=" + std::to_string(c.failures));
    FaultPlan plan;
    plan.Arm(FaultOp::FileWrite, c.n, c.failures);
    EXPECT_EQ(Pattern(plan, FaultOp::FileWrite), c.expected);
    // Other kinds of call are counted on their own and never fail.
    EXPECT_EQ(Pattern(plan, FaultOp::FileRead), ".......");
    EXPECT_EQ(plan.Calls(FaultOp::FileWrite), 7);
  }
}

TEST(FaultPlanTest, ArmingRestartsTheCountAndDisarmingStopsFaults) {
  FaultPlan plan;
  plan.ShouldFail(FaultOp::RegistryWrite);
  plan.ShouldFail(FaultOp::RegistryWrite);
  plan.Arm(FaultOp::RegistryWrite, 1, FaultPlan::kPersistent);
  EXPECT_EQ(plan.Calls(FaultOp::RegistryWrite), 0);
  EXPECT_TRUE(plan.ShouldFail(FaultOp::RegistryWrite));
  EXPECT_TRUE(plan.ShouldFail(FaultOp::RegistryWrite));
  plan.Disarm();
  EXPECT_FALSE(plan.ShouldFail(FaultOp::RegistryWrite));
  EXPECT_EQ(plan.Injected(FaultOp::RegistryWrite), 2);
  EXPECT_EQ(plan.InjectedTotal(), 2);
}

TEST(FaultPlanTest, ReadsAPlanFromText) {
  FaultPlan plan;
  std::string error;
  ASSERT_TRUE(plan.ArmFromText("file-write:2,registry-write:1:persistent", &error)) << error;
  EXPECT_EQ(Pattern(plan, FaultOp::FileWrite), ".x.....");
  EXPECT_EQ(Pattern(plan, FaultOp::RegistryWrite), "xxxxxxx");
  EXPECT_FALSE(plan.Kills(FaultOp::FileWrite));
  // A kill is a fault at one call that its owner acts on by ending the process.
  ASSERT_TRUE(plan.ArmFromText("file-rename:3:kill", &error)) << error;
  EXPECT_TRUE(plan.Kills(FaultOp::FileRename));
  EXPECT_FALSE(plan.Kills(FaultOp::FileWrite));
  EXPECT_EQ(Pattern(plan, FaultOp::FileRename), "..x....");
  for (const char* bad : {"file-write", "file-write:0", "disk:1", "file-read:2:often",
                          "file-read:x", "file-read:1,"}) {
    SCOPED_TRACE(bad);
    FaultPlan untouched;
    EXPECT_FALSE(untouched.ArmFromText(bad, &error));
    EXPECT_NE(error.find("OPERATION:N"), std::string::npos);
    EXPECT_EQ(Pattern(untouched, FaultOp::FileRead), ".......");
  }
}

TEST(FaultyRegistryTest, AFailedWriteChangesNothingAndReadsGoThrough) {
  MemoryRegistry target;
  FaultPlan plan;
  FaultyRegistry reg(target, plan);
  ASSERT_EQ(reg.CreateKey(Hive::CurrentUser, u"Software\\A"), RegResult::Ok);
  const uint8_t one[] = {1, 0, 0, 0}, two[] = {2, 0, 0, 0};
  ASSERT_EQ(reg.SetValue(Hive::CurrentUser, u"Software\\A", u"v", RegType::Dword, one),
            RegResult::Ok);

  plan.Arm(FaultOp::RegistryWrite, 1, FaultPlan::kPersistent);
  EXPECT_EQ(reg.SetValue(Hive::CurrentUser, u"Software\\A", u"v", RegType::Dword, two),
            RegResult::Failed);
  EXPECT_EQ(reg.DeleteValue(Hive::CurrentUser, u"Software\\A", u"v"), RegResult::Failed);
  EXPECT_EQ(reg.DeleteKey(Hive::CurrentUser, u"Software\\A"), RegResult::Failed);
  EXPECT_EQ(reg.CreateKey(Hive::CurrentUser, u"Software\\B"), RegResult::Failed);
  EXPECT_EQ(reg.Flush(Hive::CurrentUser, u"Software\\A"), RegResult::Failed);
  EXPECT_EQ(plan.Injected(FaultOp::RegistryWrite), 5);

  RegValue v;
  ASSERT_EQ(reg.QueryValue(Hive::CurrentUser, u"Software\\A", u"v", &v), RegResult::Ok);
  EXPECT_EQ(v.data, std::vector<uint8_t>(std::begin(one), std::end(one)));
  EXPECT_FALSE(reg.KeyExists(Hive::CurrentUser, u"Software\\B"));
  EXPECT_EQ(zorvex::test::ValuesOf(reg, Hive::CurrentUser, u"Software\\A").size(), 1u);
  EXPECT_EQ(plan.Injected(FaultOp::RegistryWrite), 5);  // reads are never faulted
}

// A listing that fails lists nothing: a caller never acts on a part of a key.
TEST(FaultyRegistryTest, AFailedListingListsNothingAndTheNextGoesThrough) {
  MemoryRegistry target;
  FaultPlan plan;
  FaultyRegistry reg(target, plan);
  const uint8_t one[] = {1, 0, 0, 0};
  ASSERT_EQ(reg.CreateKey(Hive::CurrentUser, u"Software\\A\\Sub"), RegResult::Ok);
  ASSERT_EQ(reg.SetValue(Hive::CurrentUser, u"Software\\A", u"v", RegType::Dword, one),
            RegResult::Ok);
  const int writes = plan.Calls(FaultOp::RegistryWrite);
  plan.Arm(FaultOp::RegistryList, 1, 2);
  std::vector<RegValue> values;
  std::vector<std::u16string> subkeys;
  EXPECT_EQ(reg.ListValues(Hive::CurrentUser, u"Software\\A", &values), RegResult::Failed);
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(reg.ListSubkeys(Hive::CurrentUser, u"Software\\A", &subkeys), RegResult::Failed);
  EXPECT_TRUE(subkeys.empty());
  EXPECT_EQ(reg.ListValues(Hive::CurrentUser, u"Software\\A", &values), RegResult::Ok);
  EXPECT_EQ(values.size(), 1u);
  EXPECT_EQ(reg.ListSubkeys(Hive::CurrentUser, u"Software\\A", &subkeys), RegResult::Ok);
  EXPECT_EQ(subkeys, std::vector<std::u16string>{u"Sub"});
  EXPECT_EQ(plan.Injected(FaultOp::RegistryList), 2);
  EXPECT_EQ(plan.Calls(FaultOp::RegistryWrite), writes);  // a listing is no write
}

TEST(FaultyFileSystemTest, EachKindOfFaultFailsItsOwnStep) {
  const std::string kOld = "old contents";
  const std::vector<uint8_t> kNew = {'n', 'e', 'w'};
  struct Case {
    FaultOp op;
    bool replaced, removed;
    ReadStatus read;
    size_t readBytes;
  } cases[] = {
      {FaultOp::FileWrite, false, true, ReadStatus::Ok, kOld.size()},
      {FaultOp::FileRename, false, true, ReadStatus::Ok, kOld.size()},
      {FaultOp::FileRemove, true, false, ReadStatus::Ok, kOld.size()},
      {FaultOp::FileRead, true, true, ReadStatus::ShortRead, kOld.size() / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(FaultOpName(c.op)));
    MemoryFileSystem target;
    FaultPlan plan;
    FaultyFileSystem files(target, plan);
    target.Put(u"\\a", kOld);
    target.Put(u"\\b", kOld);
    plan.Arm(c.op, 1, FaultPlan::kPersistent);
    EXPECT_EQ(files.ReplaceFile(u"\\a", kNew), c.replaced);
    EXPECT_EQ(target.Get(u"\\a"), c.replaced ? std::string("new") : kOld);
    ReadResult r = files.ReadWholeFile(u"\\b");
    EXPECT_EQ(r.status, c.read);
    EXPECT_EQ(r.bytes.size(), c.readBytes);
    EXPECT_EQ(files.RemoveFile(u"\\b"), c.removed);
    EXPECT_EQ(target.Exists(u"\\b"), !c.removed);
    EXPECT_EQ(files.ReadWholeFile(u"\\missing").status, ReadStatus::CannotOpen);
  }
}

TEST(FaultyFileSystemTest, ARunOfFailuresEndsAndArmingAgainRestartsTheCount) {
  MemoryFileSystem disk;
  FaultPlan plan;
  FaultyFileSystem files(disk, plan);
  const std::vector<uint8_t> data = {'x'};
  plan.Arm(FaultOp::FileWrite, 2, 2);  // one goes through, two fail, then all go through
  std::string pattern;
  for (int i = 0; i < 5; ++i) pattern += files.ReplaceFile(u"\\f", data) ? '.' : 'x';
  EXPECT_EQ(pattern, ".xx..");
  EXPECT_EQ(plan.Injected(FaultOp::FileWrite), 2);
  plan.Arm(FaultOp::FileWrite, 2);
  EXPECT_TRUE(files.ReplaceFile(u"\\f", data));
  EXPECT_FALSE(files.ReplaceFile(u"\\f", data));
}

}  // namespace
}  // namespace zorvex::platform
