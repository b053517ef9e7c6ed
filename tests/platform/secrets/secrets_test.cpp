// Protecting the PIN: round trips, tampering, plain text, and the key file on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/text.h"
#include "platform/secrets/sodium_secrets.h"
#include "tests/support/temp_dir.h"

namespace zorvex::platform {
namespace {

// Each secret, from empty to the 79-character one, must protect, be recognised as protected, fit
// within kMaxProtectedChars and open back to exactly the same text.
TEST(Secrets, RoundTripKeepsEverySecretAndFitsTheRegistryLimit) {
  MemorySecrets secrets;
  const std::u16string longest(79, u'9');  // the longest "UseNumber"
  for (std::u16string secret :
       {std::u16string(), std::u16string(u"1234"), std::u16string(u"123456789012345"),
        std::u16string(u"12 34#*"), std::u16string(u"P\u00edN\u0159"), longest}) {
    auto p = secrets.Protect(secret);
    ASSERT_TRUE(p) << Utf16ToUtf8(secret);
    EXPECT_TRUE(IsProtected(*p));
    EXPECT_LE(p->size(), kMaxProtectedChars);
    // Secrets under four characters are skipped: an empty secret is found at position 0 of any
    // text, and a very short one could turn up in the encoded form by chance.
    if (secret.size() >= 4) {
      EXPECT_EQ(p->find(secret), std::u16string::npos);
    }
    EXPECT_EQ(secrets.Unprotect(*p), secret);
  }
  // Two protections of one PIN differ (fresh nonce), both open.
  auto a = secrets.Protect(u"4711"), b = secrets.Protect(u"4711");
  // The protected texts are compared, not the PINs: equal PINs must still give different stored
  // texts.
  EXPECT_NE(*a, *b);
  EXPECT_EQ(secrets.Unprotect(*b), u"4711");
}

TEST(Secrets, TooLongASecretIsRefusedRatherThanOverflowingTheLimit) {
  MemorySecrets secrets;
  // 200 characters must give an empty optional instead of a protected text longer than the limit.
  EXPECT_FALSE(secrets.Protect(std::u16string(200, u'1')));
}

TEST(Secrets, PlainTextPassesAndDamagedProtectedTextDoesNotOpen) {
  MemorySecrets secrets;
  // Text without the exact upper-case marker, or with only part of it, counts as plain and comes
  // back from Unprotect unchanged.
  for (std::u16string plain : {u"", u"1234", u"zvp1:lowercase is no marker", u"ZVP"}) {
    EXPECT_FALSE(IsProtected(plain));
    EXPECT_EQ(secrets.Unprotect(plain), plain);
  }
  const std::u16string good = *secrets.Protect(u"1234");
  std::u16string flipped = good;
  // Choosing B when the character is A and A otherwise always changes it and keeps it in the
  // base64 alphabet, so the failure comes from the check and not from decoding; the same holds
  // three characters from the end.
  flipped[10] = flipped[10] == u'A' ? u'B' : u'A';
  std::u16string tagFlipped = good;
  tagFlipped[good.size() - 3] = tagFlipped[good.size() - 3] == u'A' ? u'B' : u'A';
  const std::u16string cases[] = {
      flipped,                          // nonce changed
      tagFlipped,                       // ciphertext or tag changed
      good.substr(0, good.size() - 4),  // cut short
      u"ZVP1:",                         // marker alone
      u"ZVP1:!!!!",                     // not base64
      u"ZVP1:QUJD",                     // too short to hold a nonce and a tag
      good + u"\u00e9",                 // non-ASCII
  };
  // Every case starts with the marker, so it is handled as protected: damage yields nullopt rather
  // than the text passed through.
  for (const auto& text : cases)
    EXPECT_EQ(secrets.Unprotect(text), std::nullopt) << Utf16ToUtf8(text);
  // Another key cannot open it either.
  MemorySecrets other;
  EXPECT_EQ(other.Unprotect(good), std::nullopt);
}

// dir is declared after root so root exists when dir is computed; the secrets subdirectory is not
// created, so the tests can see when SodiumSecrets makes it.
class SodiumSecretsTest : public ::testing::Test {
 protected:
  test::TempDir root;
  std::filesystem::path dir = root.path() / "secrets";
};

TEST_F(SodiumSecretsTest, KeyIsMadeOnFirstProtectWithPrivateModesAndSharedByLaterInstances) {
  std::u16string p;
  {
    SodiumSecrets secrets(dir);
    EXPECT_FALSE(std::filesystem::exists(dir));  // nothing made before it is needed
    p = *secrets.Protect(u"24680");
  }
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // Masking with 07777 also catches setuid, setgid and sticky bits, so the mode must be exactly
  // 0700.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat((dir / "user.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_size, static_cast<off_t>(kSecretKeyBytes));
  // Only the key is there: no temporary file left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

  // A fresh instance can only open p by reading the key file the first instance wrote.
  SodiumSecrets later(dir);
  EXPECT_EQ(later.Unprotect(p), u"24680");
}

TEST_F(SodiumSecretsTest, UnprotectWithoutKeyFileFailsAndMakesNoKey) {
  MemorySecrets elsewhere;
  SodiumSecrets secrets(dir);
  // A protected text fails without a key, plain text still passes, and Unprotect does not create a
  // key file.
  EXPECT_EQ(secrets.Unprotect(*elsewhere.Protect(u"1")), std::nullopt);
  EXPECT_EQ(secrets.Unprotect(u"1234"), u"1234");
  EXPECT_FALSE(std::filesystem::exists(dir / "user.key"));
}

TEST_F(SodiumSecretsTest, KeyFileOfWrongSizeIsRefusedAndKept) {
  std::filesystem::create_directories(dir);
  for (size_t size : {size_t{0}, size_t{31}, size_t{33}}) {
    {
      // The file is written and closed before the instance reads it.
      std::ofstream(dir / "user.key", std::ios::binary | std::ios::trunc) << std::string(size, 'k');
    }
    SodiumSecrets secrets(dir);
    EXPECT_EQ(secrets.Protect(u"1234"), std::nullopt) << size;
    // A refused key file keeps its size, so Protect did not overwrite it with a new key.
    EXPECT_EQ(std::filesystem::file_size(dir / "user.key"), size);  // never replaced
  }
}

TEST_F(SodiumSecretsTest, InstancesRacingToMakeTheKeyEndWithOneKey) {
  // The window between "no key yet" and another instance's link is narrow: race many times.
  constexpr int kRounds = 40;
  constexpr int kThreads = 8;
  std::filesystem::create_directories(dir);
  for (int round = 0; round < kRounds; ++round) {
    // Each round uses its own subdirectory, so every round starts with no key.
    const auto roundDir = dir / std::to_string(round);
    std::vector<std::optional<std::u16string>> protectedPins(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        SodiumSecrets secrets(roundDir);
        // Each thread writes only its own slot, so no lock is needed.
        protectedPins[i] = secrets.Protect(u"1357");
      });
    }
    for (auto& t : threads) t.join();
    // The reader is made after all joins; every PIN opening with the key left on disk shows all
    // threads ended up using one key.
    SodiumSecrets reader(roundDir);
    for (const auto& p : protectedPins) {
      ASSERT_TRUE(p) << "round " << round << ": an instance could not protect the PIN";
      EXPECT_EQ(reader.Unprotect(*p), u"1357") << "round " << round;
    }
  }
}

}  // namespace
}  // namespace zorvex::platform
