// Saving the user's stores with the platform failing at every write, rename and read it meets:
// after every run the files on disk are whole (the old ones or the new ones), every PIN they
// refer to can still be opened, and a save that did not put the new data on disk said so.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/stores.h"
#include "platform/base/text.h"
#include "platform/faults/faulty_files.h"
#include "platform/files/memory_files.h"
#include "platform/secrets/sodium_secrets.h"
#include "tests/support/fault_sweep.h"

namespace zorvex::test {
namespace {

using platform::FaultyFileSystem;
using platform::MemoryFileSystem;
using platform::MemorySecrets;

constexpr std::u16string_view kDir = u"\\Program Files\\Orvane\\Zorvex\\";
const std::u16string kProfiles = std::u16string(kDir) + u"profiles.dat";
const std::u16string kPins = std::u16string(kDir) + u"profiles.pin";
const std::u16string kSettings = std::u16string(kDir) + u"settings.dat";

struct Profile {
  std::u16string name, pin;
  bool operator==(const Profile&) const = default;
};

class StoreSweepTest : public ::testing::Test {
 protected:
  MemoryFileSystem disk;
  FaultPlan plan;
  FaultyFileSystem files{disk, plan};
  MemorySecrets secrets;
  const std::vector<Profile> kOld = {{u"Old0", u"1111"}, {u"Old1", u"2222"}};
  const std::vector<Profile> kNew = {{u"New1", u"9999"}, {u"Added", u"3333"}};
  std::string oldDat, oldPins;

  void SetUp() override {
    ASSERT_TRUE(disk.CreateDirectories(kDir));  // the installation directory, as on the device
    ProfileStore first;
    first.Load(disk, kProfiles);
    for (const auto& p : kOld) {
      ProfileRecord& r = *first.Get(first.Add());
      r.name.Assign(p.name);
      ASSERT_TRUE(SetPin(r, p.pin, secrets));
    }
    ASSERT_TRUE(first.Save(secrets));
    oldDat = *disk.Get(kProfiles);
    oldPins = *disk.Get(kPins);
  }

  void PutOldFiles() {
    disk.Put(kProfiles, oldDat);
    disk.Put(kPins, oldPins);
  }

  // The profiles on disk as a fresh program reads them, each PIN opened. A file that does not
  // load whole, or a PIN that cannot be opened, fails the test.
  std::vector<Profile> ProfilesOnDisk() {
    ProfileStore store;
    EXPECT_TRUE(store.Load(disk, kProfiles)) << "profiles.dat is not whole";
    std::vector<Profile> out;
    for (size_t i = 0; i < store.size(); ++i) {
      auto pin = GetPin(*store.Get(i), secrets);
      EXPECT_TRUE(pin.has_value()) << "the PIN of profile " << i << " can no longer be opened";
      out.push_back({store.Get(i)->name.str(), pin.value_or(u"<lost>")});
    }
    return out;
  }
};

// Deletes the first profile, renames and re-pins the second, adds a third, and saves.
bool EditAndSave(ProfileStore& store, MemorySecrets& secrets) {
  store.Delete(0);
  store.Get(0)->name.Assign(u"New1");
  SetPin(*store.Get(0), u"9999", secrets);
  SetPin(*store.Get(store.Add()), u"3333", secrets);
  store.Get(1)->name.Assign(u"Added");
  return store.Save(secrets);
}

TEST_F(StoreSweepTest, AProfilesSaveFailingAnywhereLeavesTheOldOrTheNewProfilesWithEveryPin) {
  for (FaultOp op : {FaultOp::FileWrite, FaultOp::FileRename}) {
    for (int length : kFaultLengths) {
      ProfileStore store;
      bool saved = false;
      int runs = SweepFaults(
          plan, op, length,
          [&] {
            PutOldFiles();
            store = ProfileStore();
            ASSERT_TRUE(store.Load(files, kProfiles));
          },
          [&] { saved = EditAndSave(store, secrets); },
          [&](const SweepRun& run) {
            auto onDisk = ProfilesOnDisk();
            if (saved) {
              EXPECT_EQ(onDisk, kNew) << "the save said it succeeded";
            } else {
              EXPECT_TRUE(run.faulted);
              EXPECT_TRUE(onDisk == kOld || onDisk == kNew);
              EXPECT_EQ(onDisk == kOld, *disk.Get(kProfiles) == oldDat);
            }
            if (!run.faulted) {
              EXPECT_TRUE(saved);
            }
          });
      EXPECT_GE(runs, 2) << "the save met no fault at all";
    }
  }
}

// Whatever a failed save left, the next save (with the platform well again) brings both files
// to the new profiles and the side file down to the PINs in use.
TEST_F(StoreSweepTest, TheSaveAfterAFailedOneCompletesAndPrunesTheSideFile) {
  for (int length : kFaultLengths) {
    ProfileStore store;
    SweepFaults(
        plan, FaultOp::FileWrite, length,
        [&] {
          PutOldFiles();
          store = ProfileStore();
          store.Load(files, kProfiles);
        },
        [&] { EditAndSave(store, secrets); },
        [&](const SweepRun&) {
          ASSERT_TRUE(store.Save(secrets));
          EXPECT_EQ(ProfilesOnDisk(), kNew);
          const std::string side = *disk.Get(kPins);
          EXPECT_EQ(std::count(side.begin(), side.end(), '\n'), 2) << side;
        });
  }
}

TEST_F(StoreSweepTest, ACardSettingsSaveFailingAnywhereLeavesTheOldOrTheNewFile) {
  CardSettingsStore first;
  first.Load(disk, kSettings);
  SetAccessNumber(first.FindOrCreate(1, 2, 3), CallKind::Local, u"0800111");
  ASSERT_TRUE(first.Save());
  const std::string oldFile = *disk.Get(kSettings);

  for (FaultOp op : {FaultOp::FileWrite, FaultOp::FileRename, FaultOp::FileRemove}) {
    for (int length : kFaultLengths) {
      CardSettingsStore store;
      bool saved = false;
      SweepFaults(
          plan, op, length,
          [&] {
            disk.Put(kSettings, oldFile);
            store = CardSettingsStore();
            ASSERT_TRUE(store.Load(files, kSettings));
          },
          [&] {
            const uint8_t seq[] = {1, 0, 4, 0};
            CardSettingsRecord& r = store.FindOrCreate(7, 33, 44);
            SetAccessNumber(r, CallKind::International, u"0800333");
            SetSequence(r, CallKind::International, seq);
            saved = store.Save();
          },
          [&](const SweepRun& run) {
            CardSettingsStore check;
            ASSERT_TRUE(check.Load(disk, kSettings)) << "settings.dat is not whole";
            const bool isNew = check.size() == 2 && check.Find(7, 33, 44) != nullptr;
            EXPECT_TRUE(isNew || *disk.Get(kSettings) == oldFile);
            EXPECT_EQ(saved, isNew);
            if (!run.faulted) {
              EXPECT_TRUE(saved);
            }
          });
    }
  }
}

// A program that reads profiles.dat, its PIN side file or settings.dat only in part (the read
// comes up short) and then saves must not drop what it did not read. Unless the user accepts
// the save, nothing is written; once accepted, the damaged file stays beside the new one as
// "<file>.damaged-<stamp>" and no protected PIN is deleted, not even one the load missed.
class DamagedLoadSweepTest : public StoreSweepTest {
 protected:
  static constexpr std::u16string_view kStamp = u"20260102T030405Z";

  // True when the bytes survive as the file itself or as a copy kept beside it.
  bool Survives(const std::u16string& path, const std::string& bytes) {
    if (disk.Get(path) == bytes) return true;
    std::u16string folded = path;
    for (auto& c : folded) c = platform::FoldCase(c);
    for (const auto& name : disk.List()) {
      if (name.starts_with(folded + u".damaged-") && disk.Get(name) == bytes) return true;
    }
    return false;
  }
};

TEST_F(DamagedLoadSweepTest, AProfilesFileReadInPartIsKeptWithEveryPin) {
  for (bool accept : {false, true}) {
    for (int length : kFaultLengths) {
      SCOPED_TRACE(accept ? "the user accepts the save" : "the user does not accept");
      ProfileStore store;
      bool loaded = false, damaged = false, saved = false;
      SweepFaults(
          plan, FaultOp::FileRead, length, [&] { PutOldFiles(); },
          [&] {
            store = ProfileStore();
            loaded = store.Load(files, kProfiles);
            damaged = store.damage().damaged();
            if (accept) store.damage().Accept(std::u16string(kStamp));
            ProfileRecord& r = *store.Get(store.Add());
            r.name.Assign(u"Added");
            SetPin(r, u"3333", secrets);
            saved = store.Save(secrets);
          },
          [&](const SweepRun& run) {
            EXPECT_TRUE(loaded || damaged) << "a file read in part loaded as whole";
            if (damaged && !accept) {
              EXPECT_FALSE(saved);
              EXPECT_EQ(store.lastSaveError(), SaveError::DamagedFile);
              EXPECT_EQ(disk.Get(kProfiles), oldDat);
              EXPECT_EQ(disk.Get(kPins), oldPins);
            }
            EXPECT_TRUE(!damaged || !saved || Survives(kProfiles, oldDat))
                << "a save over a file read in part dropped the profiles it did not read";
            // Also when only the side file came up short and the profiles loaded whole.
            const std::string side = disk.Get(kPins).value_or("");
            for (size_t pos = 0, end; (end = oldPins.find('\n', pos)) != std::string::npos;
                 pos = end + 1) {
              EXPECT_NE(side.find(oldPins.substr(pos, end - pos)), std::string::npos)
                  << "a protected PIN that was not read was deleted";
            }
            if (saved) {
              // Every profile on disk, the old ones and the added one, opens its PIN.
              auto onDisk = ProfilesOnDisk();
              EXPECT_NE(std::find(onDisk.begin(), onDisk.end(), Profile{u"Added", u"3333"}),
                        onDisk.end());
            }
            if (!run.faulted) {
              EXPECT_TRUE(saved);
              EXPECT_FALSE(damaged);
            }
          });
    }
  }
}

TEST_F(DamagedLoadSweepTest, ASettingsFileReadInPartIsKept) {
  CardSettingsStore first;
  first.Load(disk, kSettings);
  first.FindOrCreate(1, 2, 3);
  first.FindOrCreate(4, 5, 6);
  ASSERT_TRUE(first.Save());
  const std::string oldFile = *disk.Get(kSettings);
  for (bool accept : {false, true}) {
    for (int length : kFaultLengths) {
      SCOPED_TRACE(accept ? "the user accepts the save" : "the user does not accept");
      bool damaged = false, saved = false;
      SaveError error = SaveError::None;
      SweepFaults(
          plan, FaultOp::FileRead, length, [&] { disk.Put(kSettings, oldFile); },
          [&] {
            CardSettingsStore store;
            store.Load(files, kSettings);
            damaged = store.damage().damaged();
            if (accept) store.damage().Accept(std::u16string(kStamp));
            store.FindOrCreate(7, 8, 9);
            saved = store.Save();
            error = store.lastSaveError();
          },
          [&](const SweepRun& run) {
            // The load reads first; the save's own reads (its check that nobody changed the
            // file) come up short without harm.
            EXPECT_EQ(damaged, run.faulted && run.n == 1)
                << "a short read at the load must leave the store damaged";
            if (damaged && !accept) {
              EXPECT_FALSE(saved);
              EXPECT_EQ(error, SaveError::DamagedFile);
              EXPECT_EQ(disk.Get(kSettings), oldFile);
            }
            EXPECT_TRUE(!damaged || !saved || Survives(kSettings, oldFile))
                << "a save over a file read in part dropped the records it did not read";
            if (saved) {
              CardSettingsStore check;
              ASSERT_TRUE(check.Load(disk, kSettings));
              EXPECT_NE(check.Find(7, 8, 9), nullptr);
            }
          });
    }
  }
}

}  // namespace
}  // namespace zorvex::test
