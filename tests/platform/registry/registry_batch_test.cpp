// Batches and sets of reads on the SQLite registry between connections: a reader sees one
// batch whole or not at all, a batch waits for another writer only as long as it may, and the
// device registry keeps every batch inside one of its two stores.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/text.h"
#include "platform/registry/device_registry.h"
#include "platform/registry/sqlite_registry.h"
#include "platform/registry/volatile_registry.h"
#include "tests/support/temp_dir.h"

namespace zorvex::platform {
namespace {

constexpr std::u16string_view kCard = u"Software\\Orvane\\Zorvex\\Defaults";
constexpr std::u16string_view kKind = u"Software\\Orvane\\Zorvex\\Defaults\\International";

std::vector<uint8_t> Text(std::u16string_view s) {
  std::string bytes = Utf16ToBytes(s, true);
  return {bytes.begin(), bytes.end()};
}

// One card as a batch: "<tag> card" with account number "<tag>01", PIN "<tag>02" and the
// access number "<tag>03" of its kind of call.
std::vector<RegWrite> Card(char16_t tag) {
  std::u16string t(1, tag);
  return {RegWrite::Set(Hive::CurrentUser, kCard, u"Name", RegType::Sz, Text(t + u" card")),
          RegWrite::Set(Hive::CurrentUser, kCard, u"AccountNumber", RegType::Sz, Text(t + u"01")),
          RegWrite::Set(Hive::CurrentUser, kCard, u"PIN", RegType::Sz, Text(t + u"02")),
          RegWrite::Set(Hive::CurrentUser, kKind, u"AccessNumber", RegType::Sz, Text(t + u"03"))};
}

std::vector<RegRead> CardReads() {
  std::vector<RegRead> reads;
  for (const auto& w : Card(u'?')) reads.push_back(RegRead::Of(w.hive, w.key, w.name));
  return reads;
}

// The tag of the card the reads found, or 0 when they mix two cards (or miss a value).
char16_t CardOf(const std::vector<RegRead>& reads) {
  if (reads[0].result != RegResult::Ok || reads[0].value.data.empty()) return 0;
  const char16_t tag = static_cast<char16_t>(reads[0].value.data[0]);
  const auto whole = Card(tag);
  for (size_t i = 0; i < reads.size(); ++i) {
    if (reads[i].result != RegResult::Ok || reads[i].value.data != whole[i].data) return 0;
  }
  return tag;
}

class RegistryBatch : public ::testing::Test {
 protected:
  std::unique_ptr<SqliteRegistry> Open() {
    std::string error;
    auto reg = SqliteRegistry::Open(dir.path() / "registry.db", &error);
    EXPECT_TRUE(reg) << error;
    return reg;
  }
  test::TempDir dir;
};

TEST_F(RegistryBatch, AReaderOfAnotherConnectionSeesOneCardWholeNeverAMix) {
  auto writer = Open();
  auto reader = Open();
  ASSERT_TRUE(writer && reader);
  ASSERT_EQ(writer->Apply(Card(u'A'), kRegistryWaitMs), RegResult::Ok);

  std::atomic<bool> done{false};
  std::thread publisher([&] {
    for (int i = 0; i < 300; ++i) {
      EXPECT_EQ(writer->Apply(Card(i % 2 ? u'A' : u'B'), kRegistryWaitMs), RegResult::Ok);
    }
    done = true;
  });
  int checked = 0, mixed = 0;
  std::u16string seen;
  while (!done || checked == 0) {
    auto reads = CardReads();
    ASSERT_EQ(reader->QueryValues(reads), RegResult::Ok);
    const char16_t card = CardOf(reads);
    mixed += card == 0 ? 1 : 0;
    if (card != 0 && seen.find(card) == std::u16string::npos) seen += card;
    ++checked;
  }
  publisher.join();
  EXPECT_EQ(mixed, 0) << "of " << checked << " cards read";
  EXPECT_NE(seen.find(u'A'), std::u16string::npos);
}

// Another program holding the write lock (a second connection in BEGIN IMMEDIATE): the batch
// gives up after its wait, changing nothing, and readers are never held up.
TEST_F(RegistryBatch, ABatchWaitsForAnotherWriterOnlyAsLongAsItMay) {
  auto reg = Open();
  ASSERT_TRUE(reg);
  ASSERT_EQ(reg->Apply(Card(u'A'), 0), RegResult::Ok);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "registry.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  EXPECT_EQ(reg->Apply(Card(u'B'), 0), RegResult::Failed);
  auto reads = CardReads();
  ASSERT_EQ(reg->QueryValues(reads), RegResult::Ok);
  EXPECT_EQ(CardOf(reads), u'A');
  // The registry's other writes keep their own, longer wait.
  RegValue v;
  EXPECT_EQ(reg->QueryValue(Hive::CurrentUser, kCard, u"Name", &v), RegResult::Ok);

  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_EQ(reg->Apply(Card(u'B'), 0), RegResult::Ok);
  reads = CardReads();
  ASSERT_EQ(reg->QueryValues(reads), RegResult::Ok);
  EXPECT_EQ(CardOf(reads), u'B');
}

// The phone's state lives in another store than the settings: no transaction covers both,
// so a batch or a set of reads across them is refused rather than made in two parts.
TEST_F(RegistryBatch, TheDeviceRegistryKeepsABatchInsideOneStore) {
  std::string error;
  auto reg = DeviceRegistry::Open(dir.path() / "registry.db", &error);
  ASSERT_TRUE(reg) << error;
  const std::u16string_view state = u"System\\State\\Phone";
  std::vector<RegWrite> across = Card(u'A');
  across.push_back(RegWrite::Set(Hive::LocalMachine, state, u"Status", RegType::Dword,
                                 std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(reg->Apply(across, 0), RegResult::Failed);
  EXPECT_FALSE(reg->KeyExists(Hive::CurrentUser, kCard));
  EXPECT_FALSE(reg->KeyExists(Hive::LocalMachine, state));

  std::vector<RegRead> reads = CardReads();
  reads.push_back(RegRead::Of(Hive::LocalMachine, state, u"Status"));
  EXPECT_EQ(reg->QueryValues(reads), RegResult::Failed);
  EXPECT_EQ(reads[0].result, RegResult::Failed);

  // Each store on its own takes its batch.
  across.pop_back();
  EXPECT_EQ(reg->Apply(across, 0), RegResult::Ok);
  const std::vector<RegWrite> status = {RegWrite::Set(
      Hive::LocalMachine, state, u"Status", RegType::Dword, std::vector<uint8_t>{1, 0, 0, 0})};
  EXPECT_EQ(reg->Apply(status, 0), RegResult::Ok);
  reads.pop_back();
  ASSERT_EQ(reg->QueryValues(reads), RegResult::Ok);
  EXPECT_EQ(CardOf(reads), u'A');
  reg.reset();
  EXPECT_TRUE(ClearVolatileState(dir.path(), &error)) << error;
}

}  // namespace
}  // namespace zorvex::platform
