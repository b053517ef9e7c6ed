// The profile and card settings stores: file layout, partial files, editing, and saves that
// fail part-way.
#include "core/stores.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dialing.h"
#include "core/gather_files.h"
#include "platform/base/text.h"
#include "platform/faults/faulty_files.h"
#include "platform/files/files_wrapper.h"
#include "platform/files/memory_files.h"
#include "platform/secrets/sodium_secrets.h"

namespace zorvex {
namespace {

using platform::MemoryFileSystem;
using platform::MemorySecrets;

constexpr std::u16string_view kProfiles = u"\\Program Files\\Orvane\\Zorvex\\profiles.dat";
constexpr std::u16string_view kPins = u"\\Program Files\\Orvane\\Zorvex\\profiles.pin";
constexpr std::u16string_view kSettings = u"\\Program Files\\Orvane\\Zorvex\\settings.dat";

// Hand-built pieces of the expected files.
std::string Le16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(uint16_t(v)) + Le16(uint16_t(v >> 16)); }
// ASCII text as UTF-16LE, zero-padded to `bytes`.
std::string Wide(std::string_view ascii, size_t bytes) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  out.resize(bytes, '\0');
  return out;
}
std::string ProfileBytes(std::string_view name, std::string_view account, std::string pinField,
                         uint32_t provider, uint32_t homeCode, uint32_t homeId) {
  return Wide(name, 64) + Wide(account, 32) + pinField + Le32(provider) + Le32(homeCode) +
         Le32(homeId);
}
std::string ProfilesHeader(uint16_t count, uint16_t selected, uint16_t reserved = 0) {
  return "QZPR" + Le16(257) + Le16(count) + Le16(selected) + Le16(reserved);
}

bool Contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}
// The PIN as the file could hold it: 8-bit or UTF-16LE.
bool HoldsPlain(const std::string& bytes, std::string_view pin) {
  return Contains(bytes, pin) || Contains(bytes, Wide(pin, pin.size() * 2));
}

class StoresTest : public ::testing::Test {
 protected:
  // The installation directory is there, as on the device.
  StoresTest() { files.CreateDirectories(u"\\Program Files\\Orvane\\Zorvex"); }
  MemoryFileSystem files;
  // The same files with calls that fail when the plan says so.
  platform::FaultPlan plan;
  platform::FaultyFileSystem faulty{files, plan};
  MemorySecrets secrets;
  std::string File(std::u16string_view path) { return files.Get(path).value_or("<missing>"); }
};

// --- profiles.dat ---------------------------------------------------------------------------

TEST_F(StoresTest, ProfilesFileLayoutIsByteExactAndRoundTrips) {
  // An older file: a plain PIN in the field, remains of longer values behind terminators, and a
  // reserved word that must be written back as read.
  std::string name = Wide("Bo", 64);
  name.replace(6, 6, Wide("bby", 6));  // "Bo\0bby": remains of "Bobby"
  std::string file = ProfilesHeader(2, 1, 0x1234) + name + Wide("1002003", 32) + Wide("9876", 32) +
                     Le32(3) + Le32(44) + Le32(0x0102) +
                     ProfileBytes("Work", "55", Wide("", 32), 0xA1B2C3D4, 1, 7);
  files.Put(kProfiles, file);

  ProfileStore store;
  ASSERT_TRUE(store.Load(files, kProfiles));
  ASSERT_EQ(store.size(), 2u);
  const ProfileRecord& bo = *store.Get(0);
  EXPECT_EQ(bo.name.view(), u"Bo");
  EXPECT_EQ(bo.accountNumber.view(), u"1002003");
  EXPECT_EQ(GetPin(bo, secrets), u"9876");
  EXPECT_EQ(bo.providerId, 3u);
  EXPECT_EQ(bo.homeCountryCode, 44u);
  EXPECT_EQ(bo.homeCountryId, 0x0102u);
  EXPECT_EQ(store.Get(1)->providerId, 0xA1B2C3D4u);
  EXPECT_EQ(store.header().selected, 1);

  // Saving protects the plain PIN; everything else is written back byte for byte.
  ASSERT_TRUE(store.Save(secrets));
  const std::string saved = File(kProfiles);
  std::string expected = file;
  expected.replace(12 + 96, 32, Wide("PIN@00000000001", 32));
  EXPECT_EQ(saved, expected);
  EXPECT_FALSE(HoldsPlain(saved, "9876"));
  EXPECT_FALSE(HoldsPlain(File(kPins), "9876"));

  ProfileStore again;
  ASSERT_TRUE(again.Load(files, kProfiles));
  EXPECT_EQ(GetPin(*again.Get(0), secrets), u"9876");
  ASSERT_TRUE(again.Save(secrets));
  EXPECT_EQ(File(kProfiles), expected);  // a reference already held is kept
}

TEST_F(StoresTest, NewProfilesFileStartsWithTheStandardHeader) {
  ProfileStore store;
  EXPECT_FALSE(store.Load(files, kProfiles));  // missing: empty store, path remembered
  EXPECT_EQ(store.path(), kProfiles);
  size_t i = store.Add();
  ProfileRecord& p = *store.Get(i);
  p.name.Assign(u"Ann");
  p.accountNumber.Assign(u"42");
  p.providerId = 7;
  ASSERT_TRUE(store.Save(secrets));
  EXPECT_EQ(File(kProfiles),
            ProfilesHeader(1, 0) + ProfileBytes("Ann", "42", Wide("", 32), 7, 0, 0));
  EXPECT_FALSE(files.Exists(kPins));  // no PIN, no side file
}

TEST_F(StoresTest, PartialProfilesFilesLoadTheirWholeRecords) {
  const std::string rec = ProfileBytes("A", "1", Wide("", 32), 1, 2, 3);
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    size_t loaded;
  } cases[] = {
      {"count 3, two whole records and a part",
       ProfilesHeader(3, 0) + rec + rec + rec.substr(0, 100), false, 2},
      {"count 3, two whole records", ProfilesHeader(3, 0) + rec + rec, false, 2},
      {"short header", ProfilesHeader(1, 0).substr(0, 11), false, 0},
      {"empty file", "", false, 0},
      {"count 1 with bytes behind", ProfilesHeader(1, 0) + rec + "junk", true, 1},
      {"count 0", ProfilesHeader(0, 0) + rec, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.Put(kProfiles, c.bytes);
    ProfileStore store;
    EXPECT_EQ(store.Load(fs, kProfiles), c.ok);
    EXPECT_EQ(store.size(), c.loaded);
    // Each of these files was read only in part: a save over it waits for the caller's yes.
    EXPECT_TRUE(store.damage().damaged());
    EXPECT_FALSE(store.Save(secrets));
    EXPECT_EQ(store.lastSaveError(), SaveError::DamagedFile);
    EXPECT_EQ(*fs.Get(kProfiles), c.bytes);
    // Accepted: the damaged file is kept as it was, then what was loaded is written with count
    // corrected.
    store.damage().Accept(u"20261216T120000Z");
    ASSERT_TRUE(store.Save(secrets));
    EXPECT_EQ(fs.Get(std::u16string(kProfiles) + u".damaged-20261216T120000Z"), c.bytes);
    std::string saved = *fs.Get(kProfiles);
    ASSERT_EQ(saved.size(), 12 + c.loaded * 140);
    EXPECT_EQ(saved.substr(6, 2), Le16(uint16_t(c.loaded)));
    EXPECT_FALSE(store.damage().damaged());
  }
  // A read cut short by the platform behaves as a short file.
  files.Put(kProfiles, ProfilesHeader(2, 0) + rec + rec);
  files.CutReads(kProfiles, 12 + 140 + 10);
  ProfileStore store;
  EXPECT_FALSE(store.Load(files, kProfiles));
  EXPECT_EQ(store.size(), 1u);
  EXPECT_TRUE(store.damage().damaged());
}

// A profiles.dat cut inside its second profile used to lose that profile's protected PIN on
// the next save; restoring a backup then left it unreadable.
TEST_F(StoresTest, SavingOverADamagedFileKeepsItAndEveryPinItDidNotRead) {
  ProfileStore first;
  first.Load(files, kProfiles);
  EXPECT_EQ(first.damage().state(), LoadState::Missing);
  for (auto pin : {u"1111", u"2222", u"3333"}) SetPin(*first.Get(first.Add()), pin, secrets);
  ASSERT_TRUE(first.Save(secrets));
  const std::string whole = File(kProfiles);
  const std::string pins = File(kPins);

  const std::string cuts[] = {whole.substr(0, 11), whole.substr(0, 12 + 140 + 70),
                              ProfilesHeader(0, 0) + whole.substr(12)};
  for (const std::string& damaged : cuts) {
    SCOPED_TRACE(damaged.size());
    files.Put(kProfiles, damaged);
    files.Put(kPins, pins);
    ProfileStore store;
    store.Load(files, kProfiles);
    ASSERT_TRUE(store.damage().damaged());
    SetPin(*store.Get(store.Add()), u"4444", secrets);
    store.damage().Accept(u"S");
    ASSERT_TRUE(store.Save(secrets));
    EXPECT_EQ(store.damage().keptCopy(), std::u16string(kProfiles) + u".damaged-S");
    EXPECT_EQ(File(std::u16string(kProfiles) + u".damaged-S"), damaged);
    EXPECT_EQ(File(std::u16string(kPins) + u".damaged-S"), pins);

    // Putting the whole file back (the user's backup) finds all three PINs in the live side
    // file, and a copy of the damaged pair restores them the same way.
    files.Put(kProfiles, whole);
    ProfileStore restored;
    restored.Load(files, kProfiles);
    ASSERT_EQ(restored.size(), 3u);
    EXPECT_EQ(GetPin(*restored.Get(0), secrets), u"1111");
    EXPECT_EQ(GetPin(*restored.Get(1), secrets), u"2222");
    EXPECT_EQ(GetPin(*restored.Get(2), secrets), u"3333");
    files.RemoveFile(std::u16string(kProfiles) + u".damaged-S");
    files.RemoveFile(std::u16string(kPins) + u".damaged-S");
  }
}

TEST(DamagedFile, StampAndCopyName) {
  EXPECT_EQ(DamagedStamp(134418980960000000), u"20261216T123456Z");
  EXPECT_EQ(DamagedStamp(116444736000000000), u"19700101T000000Z");
  EXPECT_EQ(DamagedCopyPath(u"\\Zorvex\\profiles.dat", u"20261216T123456Z"),
            u"\\Zorvex\\profiles.dat.damaged-20261216T123456Z");
}

TEST_F(StoresTest, ADamagedFileThatCannotBeKeptIsNotSavedOver) {
  files.Put(kProfiles, ProfilesHeader(2, 0));
  ProfileStore store;
  store.Load(faulty, kProfiles);
  store.damage().Accept(u"S");
  plan.Arm(platform::FaultOp::FileWrite, 1);  // the copy cannot be written
  EXPECT_FALSE(store.Save(secrets));
  EXPECT_EQ(store.lastSaveError(), SaveError::CannotKeepCopy);
  EXPECT_EQ(File(kProfiles), ProfilesHeader(2, 0));
  // A copy already there is never overwritten: the next one gets its own name.
  files.Put(std::u16string(kProfiles) + u".damaged-S", "older");
  ASSERT_TRUE(store.Save(secrets));
  EXPECT_EQ(File(std::u16string(kProfiles) + u".damaged-S"), "older");
  EXPECT_EQ(File(std::u16string(kProfiles) + u".damaged-S-2"), ProfilesHeader(2, 0));
}

TEST_F(StoresTest, SelectAndDeleteFollowTheirRules) {
  ProfileStore store;
  store.Load(files, kProfiles);
  for (const char16_t* name : {u"A", u"B", u"C"}) store.Get(store.Add())->name.Assign(name);
  EXPECT_EQ(store.header().count, 3);

  store.Select(1);
  store.Select(3);  // out of range: nothing changes
  EXPECT_EQ(store.Selected()->name.view(), u"B");
  store.Delete(0);  // selected is not moved along
  EXPECT_EQ(store.header().count, 2);
  EXPECT_EQ(store.Selected()->name.view(), u"C");
  store.Delete(7);
  EXPECT_EQ(store.size(), 2u);
  EXPECT_EQ(store.Get(2), nullptr);

  store.Delete(1);
  store.Delete(0);  // the last profile: nothing is selected any more
  EXPECT_TRUE(store.empty());
  EXPECT_EQ(store.Selected(), nullptr);
  ASSERT_TRUE(store.Save(secrets));
  EXPECT_EQ(File(kProfiles), ProfilesHeader(0, 1));
}

// --- PINs at rest -----------------------------------------------------------------------------

TEST_F(StoresTest, PinsLiveOnlyInProtectedFormAndDeletedOnesArePruned) {
  ProfileStore store;
  store.Load(files, kProfiles);
  const char16_t* pins[] = {u"111222", u"333444", u"555666"};
  for (auto pin : pins) ASSERT_TRUE(SetPin(*store.Get(store.Add()), pin, secrets));
  EXPECT_FALSE(SetPin(*store.Get(0), u"1234567890123456", secrets));  // 16 characters
  EXPECT_EQ(GetPin(*store.Get(0), secrets), u"111222");
  ASSERT_TRUE(store.Save(secrets));
  for (auto pin : {"111222", "333444", "555666"}) {
    EXPECT_FALSE(HoldsPlain(File(kProfiles), pin));
    EXPECT_FALSE(HoldsPlain(File(kPins), pin));
  }

  store.Delete(1);
  ASSERT_TRUE(SetPin(*store.Get(1), u"777888", secrets));  // changed: its old value goes too
  ASSERT_TRUE(SetPin(*store.Get(0), u"", secrets));        // cleared
  ASSERT_TRUE(store.Save(secrets));
  const std::string side = File(kPins);
  EXPECT_EQ(std::count(side.begin(), side.end(), '\n'), 1) << side;

  ProfileStore again;
  again.Load(files, kProfiles);
  EXPECT_EQ(GetPin(*again.Get(0), secrets), u"");
  EXPECT_EQ(GetPin(*again.Get(1), secrets), u"777888");

  // Without its side file a referenced PIN is lost, never read as the reference text.
  files.RemoveFile(kPins);
  ProfileStore lost;
  lost.Load(files, kProfiles);
  EXPECT_EQ(GetPin(*lost.Get(1), secrets), std::nullopt);
  EXPECT_EQ(ProtectedPinOf(*lost.Get(1), secrets), std::nullopt);
}

// Another program saves between the reads of the side file and of profiles.dat: the load
// reads again and sees one whole state, never new references paired with old PINs.
TEST_F(StoresTest, ASaveBetweenTheTwoReadsOfALoadIsNotTakenForDamage) {
  {
    ProfileStore first;
    first.Load(files, kProfiles);
    ASSERT_TRUE(SetPin(*first.Get(first.Add()), u"1111", secrets));
    ASSERT_TRUE(first.Save(secrets));
  }
  // Runs the other program's save once, when profiles.dat is about to be read.
  class SaveWhileReading : public platform::FileSystemWrapper {
   public:
    SaveWhileReading(MemoryFileSystem& files, MemorySecrets& secrets)
        : FileSystemWrapper(files), files_(files), secrets_(secrets) {}
    platform::ReadResult ReadWholeFile(std::u16string_view p) override {
      if (p == kProfiles && !saved_) {
        saved_ = true;
        ProfileStore other;
        other.Load(files_, kProfiles);
        EXPECT_TRUE(SetPin(*other.Get(0), u"2222", secrets_));
        EXPECT_TRUE(other.Save(secrets_));
      }
      return FileSystemWrapper::ReadWholeFile(p);
    }

   private:
    MemoryFileSystem& files_;
    MemorySecrets& secrets_;
    bool saved_ = false;
  } racing(files, secrets);

  ProfileStore store;
  store.Load(racing, kProfiles);
  EXPECT_FALSE(store.damage().damaged());
  ASSERT_EQ(store.size(), 1u);
  EXPECT_EQ(GetPin(*store.Get(0), secrets), u"2222");
}

TEST_F(StoresTest, APinThatCannotBeProtectedIsNeverWrittenPlain) {
  files.Put(kProfiles, ProfilesHeader(1, 0) + ProfileBytes("A", "1", Wide("2468", 32), 1, 0, 0));
  const std::string before = File(kProfiles);
  ProfileStore store;
  store.Load(files, kProfiles);
  secrets.FailProtect(true);
  EXPECT_FALSE(store.Save(secrets));
  EXPECT_EQ(File(kProfiles), before);  // the old file stays; no plain copy is added
  EXPECT_FALSE(files.Exists(kPins));
  EXPECT_FALSE(SetPin(*store.Get(0), u"1357", secrets));
  EXPECT_EQ(GetPin(*store.Get(0), secrets), u"2468");
}

// Fails the Nth replace of a save, N = 0, 1, 2, 3 (the last runs clean): after every failure
// the files on disk must load as the old profiles or the new ones, whole, with every PIN.
TEST_F(StoresTest, ASaveFailingAtAnyWriteLeavesAWholeFileWithEveryPin) {
  ProfileStore first;
  first.Load(files, kProfiles);
  for (auto pin : {u"1111", u"2222"}) SetPin(*first.Get(first.Add()), pin, secrets);
  first.Get(0)->name.Assign(u"Old0");
  first.Get(1)->name.Assign(u"Old1");
  ASSERT_TRUE(first.Save(secrets));
  const std::string oldDat = File(kProfiles), oldPins = File(kPins);

  bool completed = false;
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE("failing replace " + std::to_string(n));
    files.Put(kProfiles, oldDat);
    files.Put(kPins, oldPins);
    ProfileStore store;
    store.Load(faulty, kProfiles);
    store.Delete(0);
    store.Get(0)->name.Assign(u"New1");
    SetPin(*store.Get(0), u"9999", secrets);
    SetPin(*store.Get(store.Add()), u"3333", secrets);
    plan.Arm(platform::FaultOp::FileWrite, n + 1);
    bool saved = store.Save(secrets);
    plan.Disarm();

    ProfileStore check;
    check.Load(files, kProfiles);
    if (File(kProfiles) == oldDat) {
      EXPECT_FALSE(saved);
      ASSERT_EQ(check.size(), 2u);
      EXPECT_EQ(GetPin(*check.Get(0), secrets), u"1111");
      EXPECT_EQ(GetPin(*check.Get(1), secrets), u"2222");
    } else {
      ASSERT_EQ(check.size(), 2u);
      EXPECT_EQ(check.Get(0)->name.view(), u"New1");
      EXPECT_EQ(GetPin(*check.Get(0), secrets), u"9999");
      EXPECT_EQ(GetPin(*check.Get(1), secrets), u"3333");
    }
    // Whatever failed, one more save brings the side file down to the PINs in use.
    ASSERT_TRUE(store.Save(secrets));
    const std::string side = File(kPins);
    EXPECT_EQ(std::count(side.begin(), side.end(), '\n'), 2);
    completed = saved;
  }
  EXPECT_TRUE(completed);  // the last run had no fault to meet
}

// --- settings.dat ---------------------------------------------------------------------------

std::string SettingsHeader(uint16_t count) { return "QZPR" + Le16(257) + Le16(count); }
std::string SetupBytes(std::string_view access, std::string sequence) {
  return Le16(uint16_t(access.size())) + Le16(uint16_t(sequence.size())) +
         Wide(access, access.size() * 2) + sequence;
}
std::string SettingsRecordBytes(uint32_t provider, uint32_t location, uint32_t home,
                                std::string international, std::string local) {
  return Le32(provider) + Le32(location) + Le32(home) + international + local;
}

TEST_F(StoresTest, CardSettingsFileLayoutIsByteExact) {
  CardSettingsStore store;
  EXPECT_FALSE(store.Load(files, kSettings));
  CardSettingsRecord& r = store.FindOrCreate(7, 33, 44);
  ASSERT_TRUE(SetAccessNumber(r, CallKind::International, u"0800555"));
  const uint8_t seq[] = {1, 0, 5, 0, 2, 0, 3, 0, 4, 0};
  ASSERT_TRUE(SetSequence(r, CallKind::International, seq));
  ASSERT_TRUE(SetAccessNumber(r, CallKind::Local, u"12"));
  store.FindOrCreate(8, 44, 44);
  ASSERT_TRUE(store.Save());
  const std::string expected =
      SettingsHeader(2) +
      SettingsRecordBytes(7, 33, 44, SetupBytes("0800555", std::string("\1\0\5\0\2\0\3\0\4\0", 10)),
                          SetupBytes("12", "")) +
      SettingsRecordBytes(8, 44, 44, SetupBytes("", ""), SetupBytes("", ""));
  EXPECT_EQ(File(kSettings), expected);

  CardSettingsStore again;
  ASSERT_TRUE(again.Load(files, kSettings));
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(GetSequence(again[0], CallKind::International),
            std::vector<uint8_t>(std::begin(seq), std::end(seq)));
  EXPECT_EQ(again[0].setup(CallKind::Local).accessNumber.view(), u"12");
  ASSERT_TRUE(again.Save());
  EXPECT_EQ(File(kSettings), expected);
}

TEST_F(StoresTest, DamagedCardSettingsLoadTheRecordsBeforeTheDamage) {
  const std::string good =
      SettingsRecordBytes(1, 2, 3, SetupBytes("111", "\1"), SetupBytes("", ""));
  const std::string longest = SettingsRecordBytes(
      4, 5, 6, SetupBytes(std::string(19, '9'), std::string(128, '\4')), SetupBytes("", ""));
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    size_t loaded;
  } cases[] = {
      {"second record with access length 20",
       SettingsHeader(2) + good +
           SettingsRecordBytes(1, 2, 4, SetupBytes(std::string(20, '1'), ""), SetupBytes("", "")),
       false, 1},
      {"sequence length 129 in the local setup",
       SettingsHeader(2) + good +
           SettingsRecordBytes(1, 2, 4, SetupBytes("", ""), SetupBytes("", std::string(129, '\4'))),
       false, 1},
      {"limits 19 and 128 are accepted", SettingsHeader(2) + good + longest, true, 2},
      {"record cut inside its sequence", SettingsHeader(2) + good + longest.substr(0, 60), false,
       1},
      {"count beyond the records", SettingsHeader(3) + good, false, 1},
      {"short header", "QZPR" + Le16(257), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.Put(kSettings, c.bytes);
    CardSettingsStore store;
    store.FindOrCreate(9, 9, 9);  // a load drops what the store held
    EXPECT_EQ(store.Load(fs, kSettings), c.ok);
    EXPECT_EQ(store.size(), c.loaded);
    if (c.loaded > 0) {
      EXPECT_EQ(store[0].providerId, 1u);
    }
    // A damaged file is saved over only when accepted, and is kept first.
    EXPECT_EQ(store.damage().damaged(), !c.ok);
    store.FindOrCreate(7, 7, 7);
    EXPECT_EQ(store.Save(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(store.lastSaveError(), SaveError::DamagedFile);
      EXPECT_EQ(*fs.Get(kSettings), c.bytes);
      store.damage().Accept(u"S");
      ASSERT_TRUE(store.Save());
      EXPECT_EQ(fs.Get(std::u16string(kSettings) + u".damaged-S"), c.bytes);
    }
  }
  // Bytes behind the counted records are more than was read.
  MemoryFileSystem fs;
  fs.Put(kSettings, SettingsHeader(0) + good);
  CardSettingsStore store;
  EXPECT_TRUE(store.Load(fs, kSettings));
  EXPECT_TRUE(store.damage().damaged());
}

TEST_F(StoresTest, SequencesAndAccessNumbersKeepTheirLimits) {
  CardSettingsRecord r;
  const std::vector<uint8_t> at128(128, 4), at129(129, 4);
  EXPECT_TRUE(SetSequence(r, CallKind::Local, at128));
  EXPECT_FALSE(SetSequence(r, CallKind::Local, at129));
  EXPECT_EQ(GetSequence(r, CallKind::Local), at128);
  EXPECT_TRUE(GetSequence(r, CallKind::International).empty());
  EXPECT_TRUE(SetSequence(r, CallKind::Local, {}));  // empty: no sequence
  EXPECT_TRUE(GetSequence(r, CallKind::Local).empty());
  EXPECT_FALSE(SetSequence(r, CallKind::None, at128));
  EXPECT_TRUE(GetSequence(r, CallKind::None).empty());

  EXPECT_TRUE(SetAccessNumber(r, CallKind::Local, std::u16string(19, u'1')));
  EXPECT_FALSE(SetAccessNumber(r, CallKind::Local, std::u16string(20, u'2')));
  EXPECT_EQ(r.setup(CallKind::Local).accessNumber.view(), std::u16string(19, u'1'));
}

TEST_F(StoresTest, ProfilesWithTheSameKeysShareOneCardSettingsRecord) {
  CardSettingsStore store;
  store.Load(files, kSettings);
  CardSettingsRecord& fromFirst = store.FindOrCreate(7, 33, 44);
  SetAccessNumber(fromFirst, CallKind::International, u"0800");
  CardSettingsRecord& fromSecond = store.FindOrCreate(7, 33, 44);
  EXPECT_EQ(&fromFirst, &fromSecond);
  EXPECT_EQ(fromSecond.setup(CallKind::International).accessNumber.view(), u"0800");
  EXPECT_EQ(store.size(), 1u);
  // Each key part tells records apart.
  store.FindOrCreate(8, 33, 44);
  store.FindOrCreate(7, 34, 44);
  store.FindOrCreate(7, 33, 45);
  EXPECT_EQ(store.size(), 4u);
  EXPECT_EQ(store.Find(7, 33, 44), &fromFirst);
  EXPECT_EQ(store.Find(7, 44, 33), nullptr);
}

TEST_F(StoresTest, FailedCardSettingsSaveKeepsThePreviousFile) {
  CardSettingsStore store;
  store.Load(faulty, kSettings);
  store.FindOrCreate(1, 2, 3);
  ASSERT_TRUE(store.Save());
  const std::string before = File(kSettings);
  store.FindOrCreate(4, 5, 6);
  plan.Arm(platform::FaultOp::FileWrite, 1);
  EXPECT_FALSE(store.Save());
  EXPECT_EQ(File(kSettings), before);
  EXPECT_TRUE(store.Save());
  CardSettingsStore never;
  EXPECT_FALSE(never.Save());  // no path was ever given
}

// --- Gathering for a call -----------------------------------------------------------------

TEST_F(StoresTest, GatheringFromFilesTakesTheProfileAndTheMatchingCardSettings) {
  ProfileRecord profile;
  profile.accountNumber.Assign(u"5550001");
  profile.providerId = 7;
  profile.homeCountryCode = 44;
  ASSERT_TRUE(SetPin(profile, u"8642", secrets));

  CardSettingsStore settings;
  CardSettingsRecord& r = settings.FindOrCreate(7, 33, 44);
  SetAccessNumber(r, CallKind::Local, u"0800");
  const uint8_t seq[] = {1, 0, 3, 0};
  SetSequence(r, CallKind::Local, seq);

  EXPECT_EQ(GatherFromDataFiles(nullptr, settings, 33, CallKind::Local, secrets), std::nullopt);

  auto local = GatherFromDataFiles(&profile, settings, 33, CallKind::Local, secrets);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->accountNumber, u"5550001");
  EXPECT_EQ(local->pin, u"8642");
  EXPECT_EQ(local->accessNumber, u"0800");
  EXPECT_EQ(local->sequence, std::vector<uint8_t>(std::begin(seq), std::end(seq)));

  auto international =
      GatherFromDataFiles(&profile, settings, 33, CallKind::International, secrets);
  EXPECT_EQ(international->accessNumber, u"");
  EXPECT_TRUE(international->sequence.empty());

  auto elsewhere = GatherFromDataFiles(&profile, settings, 49, CallKind::Local, secrets);
  EXPECT_EQ(elsewhere->accessNumber, u"");
  EXPECT_EQ(elsewhere->pin, u"8642");

  EXPECT_EQ(local->homeCode, 44u);  // the profile's home decides the prefix rule
  EXPECT_FALSE(local->pinUnreadable);

  // A PIN that cannot be opened (another key) makes the composition fail: the card is never
  // dialed without it.
  MemorySecrets otherKey;
  auto unreadable = GatherFromDataFiles(&profile, settings, 33, CallKind::Local, otherKey);
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(unreadable->pin, u"");
  EXPECT_TRUE(unreadable->pinUnreadable);
  EXPECT_FALSE(ComposeDialString(CallKind::Local, u"+44", &*unreadable, u"0800"));
  ProfileRecord noPin = profile;
  ASSERT_TRUE(SetPin(noPin, u"", secrets));
  auto withoutPin = GatherFromDataFiles(&noPin, settings, 33, CallKind::Local, otherKey);
  ASSERT_TRUE(withoutPin);
  EXPECT_TRUE(ComposeDialString(CallKind::Local, u"+44", &*withoutPin, u"0800"));
}

}  // namespace
}  // namespace zorvex
