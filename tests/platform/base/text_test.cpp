#include "platform/base/text.h"

#include <gtest/gtest.h>

namespace zorvex::platform {
namespace {

TEST(Text, AnsiRoundTripsEveryDefinedByte) {
  std::string all;
  for (int b = 1; b < 256; ++b) {
    char16_t c = AnsiToUtf16(std::string(1, static_cast<char>(b)))[0];
    if (c == 0xFFFD) continue;  // bytes the code page leaves undefined
    all.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(all)), all);
  EXPECT_GT(all.size(), 245u);
}

TEST(Text, AnsiKnownCharacters) {
  struct Case {
    unsigned char byte;
    char16_t ch;
  } cases[] = {{'A', u'A'}, {0x80, u'€'}, {0x8A, u'Š'}, {0xB3, u'ł'}, {0xE8, u'č'}, {0xFF, 0x02D9}};
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiToUtf16(std::string(1, static_cast<char>(c.byte))), std::u16string(1, c.ch));
    EXPECT_EQ(Utf16ToAnsi(std::u16string(1, c.ch)), std::string(1, static_cast<char>(c.byte)));
  }
  EXPECT_EQ(Utf16ToAnsi(u"日本"), "??");
  EXPECT_TRUE(FitsAnsi(u"Côte d’Ivoire"));
  EXPECT_FALSE(FitsAnsi(u"España"));  // ñ is not in the code page
  EXPECT_TRUE(FitsAnsi(u"Łódź"));
}

TEST(Text, Utf8RoundTripAndBadInput) {
  std::u16string s = u"Zürich €5 𝄞";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(s)), s);
  EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");  // cut off
  EXPECT_EQ(Utf8ToUtf16("\xFF"
                        "b"),
            u"\uFFFDb");  // not a lead byte
}

TEST(Text, CaseFoldingIsAsciiOnly) {
  EXPECT_TRUE(EqualsNoCase(u"SOFTWARE\\Orvane", u"software\\orvane"));
  EXPECT_FALSE(EqualsNoCase(u"Ä", u"ä"));
  EXPECT_FALSE(EqualsNoCase(u"abc", u"abcd"));
}

TEST(Text, Utf16Bytes) {
  EXPECT_EQ(Utf16ToBytes(u"A€", true), std::string("A\0\xAC\x20\0\0", 6));
  EXPECT_EQ(Utf16ToBytes(u"", false), "");
}

}  // namespace
}  // namespace zorvex::platform
