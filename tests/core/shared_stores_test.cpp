// The stores as files other programs share, on a real device directory: one saver at a time, no
// save over another program's change, damaged files (links, FIFOs, a PIN file cut short) never
// taken for missing ones, the leftovers of killed saves removed, and the one rule of what an
// account number and a PIN may hold.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/stores.h"
#include "platform/base/device.h"
#include "platform/files/device_files.h"
#include "platform/files/files.h"
#include "platform/secrets/sodium_secrets.h"
#include "tests/support/read_all.h"
#include "tests/support/temp_dir.h"

namespace zorvex {
namespace {

using test::ReadAll;

namespace fs = std::filesystem;
using platform::MemorySecrets;

constexpr std::u16string_view kDir = u"\\Program Files\\Orvane\\Zorvex\\";
const std::u16string kProfiles = std::u16string(kDir) + u"profiles.dat";
const std::u16string kPins = std::u16string(kDir) + u"profiles.pin";
const std::u16string kSettings = std::u16string(kDir) + u"settings.dat";

void WriteAll(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The directory as it stands: each entry's kind and bytes (a link: where it leads).
std::map<std::string, std::string> Listing(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".lock")) continue;  // the stores' locks: empty, and made on need
    if (e.is_symlink()) {
      out[name] = "link to " + fs::read_symlink(e.path()).string();
    } else if (e.is_fifo()) {
      out[name] = "fifo";
    } else {
      out[name] = ReadAll(e.path());
    }
  }
  return out;
}

// A pid that no process has any more.
pid_t DeadPid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

class SharedStoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Host(u""));
    // Two profiles with PINs 1111 and 2222, and one card settings record.
    ProfileStore profiles;
    profiles.Load(files, kProfiles);
    for (auto [name, pin] : {std::pair{u"Alpha", u"1111"}, {u"Bravo", u"2222"}}) {
      ProfileRecord& p = *profiles.Get(profiles.Add());
      p.name.Assign(name);
      ASSERT_TRUE(SetPin(p, pin, secrets));
    }
    ASSERT_TRUE(profiles.Save(secrets));
    CardSettingsStore cards;
    cards.Load(files, kSettings);
    SetAccessNumber(cards.FindOrCreate(7, 33, 44), CallKind::Local, u"0800");
    ASSERT_TRUE(cards.Save());
  }

  fs::path Host(std::u16string_view name) {
    return *device.HostPath(std::u16string(kDir) + std::u16string(name));
  }
  // Name -> PIN of every profile on disk; a PIN that does not open reads "(lost)".
  std::map<std::u16string, std::u16string> PinsOnDisk() {
    ProfileStore store;
    EXPECT_TRUE(store.Load(files, kProfiles));
    EXPECT_FALSE(store.damage().damaged());
    std::map<std::u16string, std::u16string> out;
    for (size_t i = 0; i < store.size(); ++i) {
      out[store.Get(i)->name.str()] = GetPin(*store.Get(i), secrets).value_or(u"(lost)");
    }
    return out;
  }

  test::TempDir root;
  platform::Device device{root.path()};
  platform::DeviceFileSystem files{device};
  MemorySecrets secrets;
};

// The settings sheet loaded the stores; meanwhile a tool changed them. The sheet's save (even
// with nothing changed in it) is refused, and nothing of the tool's change is lost: before,
// the sheet rewrote profiles.dat pointing at a PIN the tool had just pruned.
TEST_F(SharedStoresTest, ASaveOverAnotherProgramsChangeIsRefusedAndLosesNoPin) {
  struct Case {
    const char* what;
    std::function<void(ProfileStore&)> tool;   // then saved by the tool
    std::function<void(ProfileStore&)> sheet;  // the sheet's own edit before its OK
    std::map<std::u16string, std::u16string> after;
  };
  const Case cases[] = {
      {"the tool changes a PIN, the sheet changes nothing",
       [&](ProfileStore& s) { ASSERT_TRUE(SetPin(*s.Get(0), u"9999", secrets)); },
       [](ProfileStore&) {},
       {{u"Alpha", u"9999"}, {u"Bravo", u"2222"}}},
      {"the tool adds a profile, the sheet deletes one",
       [&](ProfileStore& s) {
         ProfileRecord& p = *s.Get(s.Add());
         p.name.Assign(u"Charlie");
         ASSERT_TRUE(SetPin(p, u"3333", secrets));
       },
       [](ProfileStore& s) { s.Delete(1); },
       {{u"Alpha", u"1111"}, {u"Bravo", u"2222"}, {u"Charlie", u"3333"}}},
      {"the tool deletes a profile, the sheet changes its PIN",
       [](ProfileStore& s) { s.Delete(0); },
       [&](ProfileStore& s) { ASSERT_TRUE(SetPin(*s.Get(0), u"5555", secrets)); },
       {{u"Bravo", u"2222"}}},
  };
  const std::string dat = ReadAll(Host(u"profiles.dat")), pins = ReadAll(Host(u"profiles.pin"));
  int lost = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(Host(u"profiles.dat"), dat);
    WriteAll(Host(u"profiles.pin"), pins);
    ProfileStore sheet, tool;
    ASSERT_TRUE(sheet.Load(files, kProfiles));
    ASSERT_TRUE(tool.Load(files, kProfiles));
    c.tool(tool);
    ASSERT_TRUE(tool.Save(secrets));
    const auto toolsFiles = Listing(Host(u""));

    c.sheet(sheet);
    EXPECT_FALSE(sheet.Save(secrets));
    EXPECT_EQ(sheet.lastSaveError(), SaveError::Changed);
    EXPECT_EQ(Listing(Host(u"")), toolsFiles);  // not a byte written
    auto onDisk = PinsOnDisk();
    EXPECT_EQ(onDisk, c.after);
    for (const auto& [name, pin] : c.after) lost += onDisk[name] == pin ? 0 : 1;

    // Loaded again, the sheet sees the tool's change and saves over it.
    ProfileStore again;
    ASSERT_TRUE(again.Load(files, kProfiles));
    ASSERT_TRUE(again.Save(secrets));
    EXPECT_EQ(PinsOnDisk(), c.after);
  }
  EXPECT_EQ(lost, 0);

  // The same for the card settings.
  CardSettingsStore sheet, tool;
  ASSERT_TRUE(sheet.Load(files, kSettings));
  ASSERT_TRUE(tool.Load(files, kSettings));
  SetAccessNumber(tool.FindOrCreate(8, 1, 1), CallKind::International, u"0900");
  ASSERT_TRUE(tool.Save());
  SetAccessNumber(sheet.FindOrCreate(9, 1, 1), CallKind::International, u"0700");
  EXPECT_FALSE(sheet.Save());
  EXPECT_EQ(sheet.lastSaveError(), SaveError::Changed);
  CardSettingsStore check;
  ASSERT_TRUE(check.Load(files, kSettings));
  EXPECT_NE(check.Find(8, 1, 1), nullptr);
  EXPECT_EQ(check.Find(9, 1, 1), nullptr);
}

// One saver at a time: while another holds a store's lock, a save waits at most as long as it
// may and then writes nothing.
TEST_F(SharedStoresTest, AStoreBeingSavedByAnotherIsBusy) {
  const auto before = Listing(Host(u""));
  ProfileStore profiles;
  CardSettingsStore cards;
  ASSERT_TRUE(profiles.Load(files, kProfiles));
  ASSERT_TRUE(cards.Load(files, kSettings));
  SetPin(*profiles.Get(0), u"9999", secrets);
  cards.FindOrCreate(8, 1, 1);
  {
    bool busy = false;
    auto held = files.Lock(StoreLockPath(kProfiles), 0, &busy);
    auto heldCards = files.Lock(StoreLockPath(kSettings), 0, &busy);
    ASSERT_TRUE(held && heldCards);
    auto again = files.Lock(StoreLockPath(kProfiles), 0, &busy);
    EXPECT_FALSE(again);
    EXPECT_TRUE(busy);
    EXPECT_FALSE(profiles.Save(secrets, 0));
    EXPECT_EQ(profiles.lastSaveError(), SaveError::Busy);
    EXPECT_FALSE(cards.Save(0));
    EXPECT_EQ(cards.lastSaveError(), SaveError::Busy);
    EXPECT_EQ(Listing(Host(u"")), before);
  }
  EXPECT_TRUE(profiles.Save(secrets, 0));
  EXPECT_TRUE(cards.Save(0));
  EXPECT_EQ(PinsOnDisk()[u"Alpha"], u"9999");
}

// Whatever is at a store's name but cannot be read whole is damaged, never missing: the save
// is refused until accepted, and then the damaged entry is kept beside the new file as it was
// (a link as a link) and no protected PIN that was read is dropped.
TEST_F(SharedStoresTest, WhatCannotBeReadWholeIsDamagedNeverMissing) {
  const std::string dat = ReadAll(Host(u"profiles.dat")), pins = ReadAll(Host(u"profiles.pin"));
  const std::string settings = ReadAll(Host(u"settings.dat"));
  WriteAll(Host(u"elsewhere"), dat);
  struct Case {
    const char* what;
    const char16_t* file;  // the damaged one
    std::function<void(const fs::path&)> damage;
  };
  auto link = [](const char* to) {
    return [to](const fs::path& p) {
      fs::remove(p);
      fs::create_symlink(to, p);
    };
  };
  const Case cases[] = {
      {"profiles.dat a link", u"profiles.dat", link("elsewhere")},
      {"profiles.dat a link that leads nowhere", u"profiles.dat", link("nowhere")},
      {"profiles.dat a FIFO", u"profiles.dat",
       [](const fs::path& p) {
         fs::remove(p);
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
       }},
      {"profiles.pin cut inside its last line", u"profiles.pin",
       [&](const fs::path& p) { WriteAll(p, pins.substr(0, pins.size() - 5)); }},
      {"profiles.pin without the line of a profile's PIN", u"profiles.pin",
       [&](const fs::path& p) { WriteAll(p, pins.substr(0, pins.find('\n') + 1)); }},
      {"profiles.pin with a line not of its form", u"profiles.pin",
       [&](const fs::path& p) { WriteAll(p, pins + "4711\n"); }},
      {"profiles.pin a link", u"profiles.pin", link("elsewhere")},
      {"settings.dat a link that leads nowhere", u"settings.dat", link("nowhere")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(Host(u""))) {
      if (e.path().filename().string().find(".damaged-") != std::string::npos) fs::remove(e);
    }
    fs::remove(Host(u"profiles.dat"));
    fs::remove(Host(u"profiles.pin"));
    fs::remove(Host(u"settings.dat"));
    WriteAll(Host(u"profiles.dat"), dat);
    WriteAll(Host(u"profiles.pin"), pins);
    WriteAll(Host(u"settings.dat"), settings);
    const fs::path damaged = Host(c.file);
    c.damage(damaged);
    const auto before = Listing(Host(u""));
    const bool settingsCase = std::u16string_view(c.file) == u"settings.dat";

    ProfileStore profiles;
    CardSettingsStore cards;
    profiles.Load(files, kProfiles);
    cards.Load(files, kSettings);
    DamagedFileGuard& guard = settingsCase ? cards.damage() : profiles.damage();
    EXPECT_EQ(guard.state(), LoadState::Damaged);
    auto save = [&] {
      if (settingsCase) {
        cards.FindOrCreate(8, 1, 1);
        return cards.Save();
      }
      ProfileRecord& p = *profiles.Get(profiles.Add());
      p.name.Assign(u"Charlie");
      SetPin(p, u"3333", secrets);
      return profiles.Save(secrets);
    };
    EXPECT_FALSE(save());
    EXPECT_EQ(settingsCase ? cards.lastSaveError() : profiles.lastSaveError(),
              SaveError::DamagedFile);
    EXPECT_EQ(Listing(Host(u"")), before);

    guard.Accept(u"S");
    ASSERT_TRUE(save());
    const auto after = Listing(Host(u""));
    const std::string name = fs::path(c.file).string();
    ASSERT_TRUE(after.count(name + ".damaged-S")) << "the damaged entry was not kept";
    EXPECT_EQ(after.at(name + ".damaged-S"), before.at(name));
    // Every PIN line that was there, readable, is still in the live side file.
    const std::string side = after.count("profiles.pin") ? after.at("profiles.pin") : "";
    const std::string& was = before.at("profiles.pin");
    if (!was.starts_with("link")) {
      for (size_t pos = 0, end; (end = was.find('\n', pos)) != std::string::npos; pos = end + 1) {
        const std::string line = was.substr(pos, end - pos + 1);
        if (line.starts_with("PIN@")) {
          EXPECT_NE(side.find(line), std::string::npos) << line;
        }
      }
    }
  }
}

// A save killed between writing its temporary file and renaming it leaves the file behind,
// with protected PINs in it; the next program that opens the store removes it, but never the
// temporary file of a saver that still runs, nor another file's.
TEST_F(SharedStoresTest, TemporaryFilesOfKilledSaversGoWhenTheStoreIsOpened) {
  const std::string dead = std::to_string(DeadPid()), live = std::to_string(::getpid());
  const std::vector<std::string> gone = {
      "profiles.pin.tmp." + dead + ".0", "profiles.dat.tmp." + dead + ".12",
      "settings.dat.tmp." + dead + ".3", "profiles.pin.damaged-S.tmp." + dead + ".1"};
  const std::vector<std::string> kept = {"profiles.pin.tmp." + live + ".7",
                                         "country.dat.tmp." + dead + ".0",
                                         "profiles.pin.tmp." + dead + ".x"};
  for (const auto& name : gone) WriteAll(Host(u"") / name, "PIN@00000000001=ZVP1:...\n");
  for (const auto& name : kept) WriteAll(Host(u"") / name, "");
  ProfileStore profiles;
  CardSettingsStore cards;
  ASSERT_TRUE(profiles.Load(files, kProfiles));
  ASSERT_TRUE(cards.Load(files, kSettings));
  for (const auto& name : gone) EXPECT_FALSE(fs::exists(Host(u"") / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(Host(u"") / name)) << name;
}

TEST(CardNumbers, HoldOnlyWhatIsDialed) {
  struct Case {
    std::u16string text;
    bool dialable;
  } cases[] = {
      {u"", true},
      {u"0123456789", true},
      {u"*31#4711", true},
      {u"12ab\u20ac\U0001F600x", false},
      {u"12 34", false},
      {u"+4711", false},
      {u"47,11", false},
      {u"\uff11\uff12", false},  // fullwidth digits are not dialed
      {std::u16string(u"12\0"
                      u"34",
                      5),
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDialableCardNumber(c.text), c.dialable) << c.text.size();
  }
}

}  // namespace
}  // namespace zorvex
