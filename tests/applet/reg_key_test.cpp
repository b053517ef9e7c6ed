// CRegKey and CRegValue over the device registry: creation on open, defaults on failed reads,
// the sizes written, and failures kept as error codes.
#include "applet/framework/reg_key.h"

#include <gtest/gtest.h>

#include "applet/framework/garbage_collector.h"
#include "platform/registry/memory_registry.h"
#include "platform/registry/reg_key.h"

namespace zorvex::applet {
namespace {

using platform::Hive;

// Each test gets a fresh fixture, so the in-memory registry starts empty and hkcu opens keys in
// its current-user hive.
class RegKeyTest : public ::testing::Test {
 protected:
  platform::MemoryRegistry registry;
  RootKey hkcu{&registry, Hive::CurrentUser};
  static constexpr char16_t kPath[] = u"SOFTWARE\\Orvane\\Zorvex";
};

TEST_F(RegKeyTest, OpeningCreatesAMissingKey) {
  ASSERT_FALSE(registry.KeyExists(Hive::CurrentUser, kPath));
  // The constructor opens the key and creates it when it is missing, and Disposition tells which
  // of the two happened.
  CRegKey key(hkcu, kPath);
  EXPECT_TRUE(key.IsOpen());
  EXPECT_EQ(key.LastError(), kErrorSuccess);
  EXPECT_EQ(key.Disposition(), kCreatedNewKey);
  EXPECT_TRUE(registry.KeyExists(Hive::CurrentUser, kPath));
  // The same path in other letter case finds the key made above, so the lookup ignores case.
  CRegKey again(hkcu, u"software\\orvane\\zorvex");
  EXPECT_EQ(again.Disposition(), kOpenedExistingKey);
  // An empty path names the hive's root, which is there before any key is made.
  CRegKey root(hkcu, u"");
  EXPECT_TRUE(root.IsOpen());
  EXPECT_EQ(root.Disposition(), kOpenedExistingKey);
  // Close succeeds once and clears the path; a second call fails and records kErrorInvalidHandle.
  EXPECT_TRUE(key.Close());
  EXPECT_EQ(key.path().View(), u"");
  EXPECT_FALSE(key.Close());  // already closed
  EXPECT_EQ(key.LastError(), kErrorInvalidHandle);
}

TEST_F(RegKeyTest, ReadsSubstituteTheirDefaults) {
  CRegKey key(hkcu, kPath);
  // Values are written through the platform key, so the reads below depend only on CRegValue.
  auto raw = *platform::RegKey::Open(registry, Hive::CurrentUser, kPath);
  raw.WriteDword(u"Enable", 1);
  raw.WriteBinary(u"Short", std::vector<uint8_t>{1, 2});
  raw.WriteString(u"Name", u"Alice");
  raw.WriteString(u"Long", std::u16string(40, u'x'));

  struct DwordCase {
    const char16_t* name;
    bool ok;
    uint32_t want;
    uint32_t error;
  };
  // GetDWORD writes the default 77 and returns false unless four bytes are stored: 2 bytes give
  // kErrorInvalidData, and the 12-byte string (5 characters plus terminator, two bytes each) gives
  // kErrorMoreData.
  const DwordCase dwords[] = {
      {u"Enable", true, 1, kErrorSuccess},
      {u"Missing", false, 77, kErrorFileNotFound},
      {u"Short", false, 77, kErrorInvalidData},
      {u"Name", false, 77, kErrorMoreData},
  };
  for (const DwordCase& c : dwords) {
    CRegValue v = key.Value(c.name);
    uint32_t out = 0;
    EXPECT_EQ(v.GetDWORD(&out, 77), c.ok);
    EXPECT_EQ(out, c.want);
    EXPECT_EQ(v.LastError(), c.error);
  }
  // Converting an unreadable value to uint32_t gives 0, and the value name may also be a narrow
  // string.
  EXPECT_EQ(static_cast<uint32_t>(key.Value(u"Missing")), 0u);
  EXPECT_EQ(static_cast<uint32_t>(key.Value("Enable")), 1u);

  struct StringCase {
    const char16_t* name;
    int maxChars;
    const char16_t* fallback;
    bool ok;
    std::u16string want;
  };
  // maxChars counts characters with the terminator: the 5-character name needs 6, so 5 fails and
  // the default is written; the 40-character string needs 41, more than 32; a default too long
  // keeps maxChars-1 characters, "default" with 3 giving "de".
  const StringCase strings[] = {
      {u"Name", 32, u"dflt", true, u"Alice"},
      {u"Name", 6, u"dflt", true, u"Alice"},  // 12 bytes fit exactly
      {u"Name", 5, u"dflt", false, u"dflt"},  // longer than the buffer
      {u"Long", 32, nullptr, false, u""},     // no default: empty
      {u"Missing", 32, u"dflt", false, u"dflt"},
      {u"Missing", 3, u"default", false, u"de"},  // the default is cut to fit
  };
  for (const StringCase& c : strings) {
    char16_t buffer[64];
    // The '#' fill makes any character GetString did not overwrite show up in the compared text.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(key.Value(c.name).GetString(buffer, c.maxChars, c.fallback), c.ok);
    EXPECT_EQ(std::u16string(buffer), c.want);
  }
  // A missing value gives an empty text rather than null; ModuleGarbage().Collect() runs once the
  // texts are no longer used.
  CString* text = key.Value(u"Name").GcText();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->View(), u"Alice");
  EXPECT_EQ(key.Value(u"Missing").GcText()->View(), u"");
  ModuleGarbage().Collect();
}

TEST_F(RegKeyTest, WritesAndDeletes) {
  CRegKey key(hkcu, kPath);
  CRegValue name = key.Value(u"InstallDir");
  EXPECT_FALSE(name.Exists());
  EXPECT_EQ(name.LastError(), kErrorFileNotFound);
  EXPECT_TRUE(name.SetString(u"\\Program Files\\Orvane\\Zorvex\\"));
  EXPECT_TRUE(name.Exists());
  platform::RegValue stored;
  ASSERT_EQ(registry.QueryValue(Hive::CurrentUser, kPath, u"InstallDir", &stored),
            platform::RegResult::Ok);
  EXPECT_EQ(stored.type, platform::RegType::Sz);
  // The 29 characters plus the terminator, two bytes each, give 60 bytes stored as a string value.
  EXPECT_EQ(stored.data.size(), (29u + 1) * 2);  // the terminator included
  EXPECT_TRUE(key.Value(u"Enable").SetDWORD(0x01020304));
  ASSERT_EQ(registry.QueryValue(Hive::CurrentUser, kPath, u"Enable", &stored),
            platform::RegResult::Ok);
  // The DWORD is stored lowest byte first.
  EXPECT_EQ(stored.data, (std::vector<uint8_t>{4, 3, 2, 1}));
  EXPECT_TRUE(name.Delete());
  EXPECT_FALSE(name.Exists());
  // Deleting a value that is gone fails with kErrorFileNotFound.
  EXPECT_FALSE(name.Delete());
  EXPECT_EQ(name.LastError(), kErrorFileNotFound);
}

TEST_F(RegKeyTest, FailuresAreKeptNotThrown) {
  // Creating a missing key is a write, so with writes failing the key stays closed and keeps
  // kErrorWriteFault.
  registry.FailWrites(true);
  CRegKey key(hkcu, kPath);  // cannot be created
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(key.LastError(), kErrorWriteFault);
  uint32_t out = 0;
  // A value of a closed key still reads as its default.
  EXPECT_FALSE(key.Value(u"Enable").GetDWORD(&out, 5));
  EXPECT_EQ(out, 5u);
  registry.FailWrites(false);
  // Writes are allowed just long enough to create the key, so only the value write below fails.
  CRegKey open(hkcu, kPath);
  registry.FailWrites(true);
  CRegValue v = open.Value(u"Enable");
  EXPECT_FALSE(v.SetDWORD(1));
  EXPECT_EQ(v.LastError(), kErrorWriteFault);
  EXPECT_FALSE(v.Exists());
}

}  // namespace
}  // namespace zorvex::applet
