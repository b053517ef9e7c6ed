// The signed index, the names a data set may hold, the journal, the tool's command line and
// addresses in the log.
#include "update/index.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "platform/base/text.h"
#include "platform/http/http.h"
#include "tests/update/update_fixture.h"
#include "update/command_line.h"
#include "update/table_set.h"

namespace zorvex::test {
namespace {

using update::IndexCheck;

// Signs any body the way the publisher signs an index, so that malformed bodies get past the
// signature and reach the parser.
std::string SignBody(const std::string& body, const update::SecretKey& secret) {
  std::array<uint8_t, crypto_sign_BYTES> sig{};
  crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const uint8_t*>(body.data()),
                       body.size(), secret.data());
  return body + "<!-- ed25519 key=\"" + update::KeyId(update::PublicHalf(secret)) +
         "\" signature=\"" + update::ToHex(sig) + "\" -->\n";
}

TEST(IndexTest, SignedIndexVerifiesAndReadsBack) {
  Publisher publisher;
  Site site = publisher.Publish(DemoTables(), 7);
  update::VerifiedIndex v = update::VerifyIndex(site["update.xml"], publisher.pub);
  ASSERT_EQ(v.check, IndexCheck::Ok) << v.detail;
  EXPECT_EQ(v.index.version, 7u);
  update::UpdateIndex expected = Publisher::IndexOf(site, 7);
  ASSERT_EQ(v.index.files.size(), expected.files.size());
  for (size_t i = 0; i < expected.files.size(); ++i) {
    EXPECT_EQ(v.index.files[i].name, expected.files[i].name);
    EXPECT_EQ(v.index.files[i].size, expected.files[i].size);
    EXPECT_EQ(v.index.files[i].sha256, expected.files[i].sha256);
  }
}

TEST(IndexTest, AnyChangedByteOfTheIndexIsRefused) {
  Publisher publisher;
  const std::string text = publisher.Publish(ShippedTables(), 3)["update.xml"];
  for (size_t i = 0; i < text.size(); ++i) {
    std::string altered = text;
    altered[i] = static_cast<char>(altered[i] ^ 0x04);
    EXPECT_NE(update::VerifyIndex(altered, publisher.pub).check, IndexCheck::Ok)
        << "byte " << i << " changed";
  }
  // Cut anywhere, it is refused too.
  for (size_t size = 0; size + 1 < text.size(); size += 37) {
    EXPECT_NE(update::VerifyIndex(text.substr(0, size), publisher.pub).check, IndexCheck::Ok);
  }
}

TEST(IndexTest, TellsAnotherKeyFromAForgedSignature) {
  Publisher ours, theirs;
  std::string index = theirs.Publish(ShippedTables(), 3)["update.xml"];
  EXPECT_EQ(update::VerifyIndex(index, ours.pub).check, IndexCheck::OtherKey);
  // Their signature under our key's name.
  size_t at = index.find("key=\"") + 5;
  index.replace(at, 16, update::KeyId(ours.pub));
  EXPECT_EQ(update::VerifyIndex(index, ours.pub).check, IndexCheck::BadSignature);
}

TEST(IndexTest, SignedButMalformedBodiesAreRefused) {
  Publisher publisher;
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string file =
      "  <file name=\"country.dat\" size=\"12\" sha256=\"" + std::string(64, 'a') + "\"/>\n";
  const std::string good = decl + "<zorvex-update version=\"2\">\n" + file + "</zorvex-update>\n";
  ASSERT_EQ(update::VerifyIndex(SignBody(good, publisher.secret), publisher.pub).check,
            IndexCheck::Ok);
  const std::string bad[] = {
      "<zorvex-update version=\"2\">\n" + file + "</zorvex-update>\n",  // no declaration
      decl + "<zorvex-update version=\"x\">\n" + file + "</zorvex-update>\n",
      decl + "<zorvex-update version=\"99999999999\">\n" + file + "</zorvex-update>\n",
      decl + "<zorvex-update version=\"2\">\n" + file,  // not closed
      decl + "<zorvex-update version=\"2\">\n" +
          "  <file name=\"country.dat\" size=\"-1\" sha256=\"" + std::string(64, 'a') + "\"/>\n" +
          "</zorvex-update>\n",
      decl + "<zorvex-update version=\"2\">\n" +
          "  <file name=\"country.dat\" size=\"12\" sha256=\"" + std::string(63, 'a') + "\"/>\n" +
          "</zorvex-update>\n",
      decl + "<zorvex-update version=\"2\">\n" + "  <file name=\"a\nb.dat\" size=\"1\"/>\n" +
          "</zorvex-update>\n",
  };
  for (const std::string& body : bad) {
    EXPECT_EQ(update::VerifyIndex(SignBody(body, publisher.secret), publisher.pub).check,
              IndexCheck::Malformed)
        << body;
  }
}

TEST(TableSetTest, FileNamesOfASet) {
  struct Case {
    const char* name;
    bool ok;
    const char* why;
  } cases[] = {
      {"country.dat", true, ""},
      {"a-b_9.dat", true, ""},
      {"fifteen-chars15.dat", true, ""},
      {"sixteen-chars-16.dat", false, "not a table file name"},
      {"Country.dat", false, "not a table file name"},
      {"country.txt", false, "not a table file name"},
      {".dat", false, "not a table file name"},
      {"", false, "not a table file name"},
      {"a b.dat", false, "not a table file name"},
      {"..", false, "contains \"..\""},
      {"x..dat", false, "contains \"..\""},
      {"../x.dat", false, "path separator"},
      {"\\Windows\\x.dat", false, "path separator"},
      {"c:x.dat", false, "path separator"},
      {"profiles.dat", false, "the user's own data"},
      {"settings.dat", false, "the user's own data"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(update::CheckTableFileName(c.name, &why), c.ok) << c.name;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
  }
}

TEST(TableSetTest, TheShippedAndTheDemoSetsAreComplete) {
  for (const TableSet& tables : {ShippedTables(), DemoTables()}) {
    std::map<std::string, std::vector<uint8_t>> set;
    for (const auto& [name, text] : tables) {
      std::string bytes = Scramble(text);
      set[name].assign(bytes.begin(), bytes.end());
    }
    std::string why;
    EXPECT_TRUE(update::CheckTableSet(set, &why)) << why;
    set["extra.dat"] = set["globalink.dat"];
    EXPECT_FALSE(update::CheckTableSet(set, &why));
    EXPECT_NE(why.find("extra.dat is not a table of this set"), std::string::npos) << why;
  }
}

TEST(CommandLineTest, SplitsThePagesCommandLine) {
  auto args = update::SplitCommandLine(platform::Utf8ToUtf16(PageCommandLine("http://h/zorvex")));
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[0], u"http://h/zorvex");
  EXPECT_EQ(args[1], u"\\Program Files\\Orvane\\Zorvex\\");  // the backslash before " stays
  EXPECT_EQ(args[2], u"update.xml");
  EXPECT_EQ(args[4], u"\\Temp\\Zorvex");
  EXPECT_EQ(args[5], u"\\Program Files\\Orvane\\Zorvex\\update.log");

  std::string why;
  auto parsed = update::ParseUpdateArgs(args, &why);
  ASSERT_TRUE(parsed) << why;
  EXPECT_EQ(parsed->tempDir, u"\\Temp\\Zorvex\\");
  EXPECT_EQ(parsed->targetDir, u"\\Program Files\\Orvane\\Zorvex\\");

  EXPECT_EQ(update::SplitCommandLine(u"  a   \"b c\"\t\"\" d "),
            (std::vector<std::u16string>{u"a", u"b c", u"", u"d"}));
}

TEST(CommandLineTest, RefusesArgumentsItCannotUse) {
  struct Case {
    std::u16string line;
    const char* why;
  } cases[] = {
      {u"http://h/zorvex \"\\A\\\" update.xml \"\\A\\\" \"\\T\"", "expects 6 arguments"},
      {u"http://h/zorvex \"\\A\\\" ..\\x.xml \"\\A\\\" \"\\T\" \"\\A\\l\"", "plain file name"},
      {u"http://h/zorvex \"\\A\\\" update.xml \"A\\\" \"\\T\" \"\\A\\l\"", "not a device path"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(update::ParseUpdateArgs(update::SplitCommandLine(c.line), &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(AddressForLogTest, DropsCredentialsAndLineBreaks) {
  EXPECT_EQ(platform::AddressForLog("http://u:secret@host:8/zorvex?a=b@c"),
            "http://host:8/zorvex?a=b@c");
  EXPECT_EQ(platform::AddressForLog("https://host/zorvex"), "https://host/zorvex");
  EXPECT_EQ(platform::AddressForLog("http://host/a\r\nFake: line"), "http://host/a??Fake: line");
}

}  // namespace
}  // namespace zorvex::test
