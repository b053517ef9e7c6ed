// CString: growth to exactly what is needed, appends, paths, the pre-euro code page, loading
// and formatting.
#include "applet/framework/cstring.h"

#include <gtest/gtest.h>

#include "applet/framework/garbage_collector.h"

namespace zorvex::applet {
namespace {

// Capacity counts the terminator: each append reallocates to exactly length + 1, e.g. "ab" plus
// "cde" gives length 5 and capacity 6.
TEST(CStringTest, AppendsGrowToExactlyWhatIsNeeded) {
  struct Step {
    const char16_t* append;  // null: a null text
    std::u16string text;
    uint16_t length;
    uint16_t capacity;
    bool hasBuffer;
  };
  // One string, appended to step by step.
  const Step steps[] = {
      {nullptr, u"", 0, 0, false},  // null changes nothing
      {u"", u"", 0, 1, true},       // empty text: a buffer with only the terminator
      {u"a", u"a", 1, 2, true},    {u"b", u"ab", 2, 3, true}, {u"cde", u"abcde", 5, 6, true},
  };
  // A default string has no buffer at all and capacity 0.
  CString s;
  for (const Step& step : steps) {
    s.Append(step.append);
    // Traces the current text, narrowed per code unit, so a failure shows which step it came from.
    SCOPED_TRACE(std::string(s.View().begin(), s.View().end()));
    EXPECT_EQ(s.View(), step.text);
    EXPECT_EQ(s.Length(), step.length);
    EXPECT_EQ(s.Capacity(), step.capacity);
    EXPECT_EQ(s.Buffer() != nullptr, step.hasBuffer);
    if (s.Buffer()) {
      // Every buffer keeps a terminator right after the text.
      EXPECT_EQ(s.Buffer()[s.Length()], 0);
    }
  }
}

TEST(CStringTest, AppendInPlaceWhileThereIsRoom) {
  CString s;
  // Room for 10 characters plus the terminator, capacity 11.
  ASSERT_NE(s.GetBuffer(10), nullptr);
  // Length 0, but the 11-character buffer is kept.
  s.ReleaseBuffer(0);
  const char16_t* before = s.Buffer();
  // Three characters fit the room already there, so the buffer pointer must not change.
  s.Append(u"abc");
  EXPECT_EQ(s.Buffer(), before);
  EXPECT_EQ(s.Capacity(), 11);
  EXPECT_EQ(s.View(), u"abc");
}

TEST(CStringTest, GetBufferAndReleaseBuffer) {
  CString s(u"hello");
  // Growing "hello" to room for 20 keeps its first five characters.
  char16_t* p = s.GetBuffer(20);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(s.Capacity(), 21);
  EXPECT_EQ(std::u16string(p, 5), u"hello");  // the old text is kept
  p[2] = 0;
  // -1 means measure up to the first terminator, here at index 2, giving "he".
  s.ReleaseBuffer(-1);
  EXPECT_EQ(s.View(), u"he");
  // An explicit length is taken as given, even though index 2 holds the 0 written above; a
  // terminator goes at index 4.
  s.ReleaseBuffer(4);
  EXPECT_EQ(s.Length(), 4);
  EXPECT_EQ(s.Buffer()[4], 0);
}

TEST(CStringTest, TooLongTextsLeaveTheStringAsItWas) {
  CString s(u"keep");
  // kMaxLength + 1 cannot be allocated, so GetBuffer answers null.
  EXPECT_EQ(s.GetBuffer(CString::kMaxLength + 1), nullptr);
  std::u16string big(CString::kMaxLength, u'x');
  // The append is refused whole and the old text is kept.
  s.Append(big.c_str());  // would need 65539 characters
  EXPECT_EQ(s.View(), u"keep");
  CString full(big.c_str());
  EXPECT_EQ(full.Length(), CString::kMaxLength);
  // 65535 is the largest 16-bit capacity: kMaxLength characters plus the terminator.
  EXPECT_EQ(full.Capacity(), 65535);
}

TEST(CStringTest, AppendPath) {
  struct Case {
    const char16_t* start;
    const char16_t* wide;  // appended as wide text
    const char* narrow;    // or as 8-bit text
    std::u16string want;
  };
  // The wide form adds a backslash only between a non-empty text without one and an argument
  // without one; a null argument appends nothing.
  const Case cases[] = {
      {u"\\Dir\\", u"dat", nullptr, u"\\Dir\\dat"},
      {u"\\Dir", u"dat", nullptr, u"\\Dir\\dat"},
      {u"", u"dat", nullptr, u"dat"},
      {u"\\Dir", u"\\dat", nullptr, u"\\Dir\\dat"},
      {u"\\Dir", nullptr, nullptr, u"\\Dir"},
      {u"\\Dir\\", nullptr, "dat", u"\\Dir\\dat"},
      {u"\\Dir", nullptr, "dat", u"\\Dir\\dat"},
      {u"", nullptr, "dat", u"dat"},
      // The 8-bit form does not look at the argument's first character.
      {u"\\Dir", nullptr, "\\dat", u"\\Dir\\\\dat"},
  };
  for (const Case& c : cases) {
    CString s(c.start);
    if (c.narrow) {
      s.AppendPath(c.narrow);
    } else {
      s.AppendPath(c.wide);
    }
    EXPECT_EQ(s.View(), c.want);
  }
  // PathJoin returns a CString path joined with a name by the same rule.
  EXPECT_EQ(PathJoin(CString(u"\\Program Files\\Orvane"), u"x.dat").View(),
            u"\\Program Files\\Orvane\\x.dat");
}

TEST(CStringTest, EightBitTextThroughThePreEuroCodePage) {
  struct Case {
    uint8_t byte;
    char16_t want;
  };
  // Each byte is assigned as one-character 8-bit text through the code page table; several of the
  // listed bytes from 0x80 to 0x98 come back as U+FFFE.
  const Case cases[] = {{0x41, u'A'},      {0x8A, u'\u0160'}, {0x81, u'\uFFFE'}, {0x80, u'\uFFFE'},
                        {0x83, u'\uFFFE'}, {0x88, u'\uFFFE'}, {0x90, u'\uFFFE'}, {0x98, u'\uFFFE'},
                        {0x9A, u'\u0161'}, {0xE8, u'\u010D'}, {0xA0, u'\u00A0'}};
  for (const Case& c : cases) {
    char text[2] = {static_cast<char>(c.byte), 0};
    CString s;
    s = text;
    ASSERT_EQ(s.Length(), 1);
    EXPECT_EQ(s.View()[0], c.want) << std::hex << int(c.byte);
  }
  const char both[] = {static_cast<char>(0x8A), static_cast<char>(0x81), 0};
  // Construction converts the same way, byte by byte.
  EXPECT_EQ(CString(both).View(), u"\u0160\uFFFE");
  // Appending 8-bit text widens each byte without the code page.
  CString s(u"x");
  s.Append("\x8A");
  EXPECT_EQ(s.View(), u"x\u008A");
  // The length argument stops the conversion after two bytes.
  EXPECT_EQ(CString("abc", 2).View(), u"ab");
}

TEST(CStringTest, ConstructionAndAssignment) {
  EXPECT_EQ(CString(u"abcdef", 3).View(), u"abc");
  EXPECT_EQ(CString(static_cast<const char16_t*>(nullptr)).View(), u"");
  CString a(u"left");
  // The two-argument forms concatenate a CString with wide or 8-bit text.
  EXPECT_EQ(CString(a, u"+right").View(), u"left+right");
  EXPECT_EQ(CString(a, "+r").View(), u"left+r");
  CString b;
  b = a;
  EXPECT_EQ(b.View(), u"left");
  // Assigning null leaves an allocated empty buffer, unlike a default string, which has none.
  b = static_cast<const char16_t*>(nullptr);
  EXPECT_EQ(b.Length(), 0);
  ASSERT_NE(b.Buffer(), nullptr);
  EXPECT_EQ(b.Buffer()[0], 0);
  b = b;  // self-assignment keeps the text
  CString c(u"same");
  // Assigning the string's own Text() keeps "same".
  c = c.Text();
  EXPECT_EQ(c.View(), u"same");
}

TEST(CStringTest, LoadStringAndFormat) {
  platform::ui::ModuleResources module;
  module.strings[102] = u"Orvane Zorvex";
  CString s;
  // LoadString answers the number of characters loaded: 13, the length of string 102.
  EXPECT_EQ(s.LoadString(&module, 102), 13);
  EXPECT_EQ(s.View(), u"Orvane Zorvex");
  // An unknown id answers 0 and empties the text; a null module also answers 0.
  EXPECT_EQ(s.LoadString(&module, 999), 0);
  EXPECT_EQ(s.View(), u"");
  EXPECT_EQ(s.LoadString(nullptr, 102), 0);

  // %s accepts both the wide and the 8-bit argument.
  s.Format(u"%s\\%s.dat", u"dir", "file");
  EXPECT_EQ(s.View(), u"dir\\file.dat");
  // %03d pads with zeros to 3, %-3d pads on the right with spaces, %x and %X give lower and upper
  // case hex, %u prints beyond the int range, %% gives a percent sign, %c one character.
  s.Format(u"%d|%03d|%-3d|%x|%X|%u|%%|%c", -42, 7, 5, 255, 255, 4000000000u, u'Z');
  EXPECT_EQ(s.View(), u"-42|007|5  |ff|FF|4000000000|%|Z");
  s.Format(u"%s and %d");  // missing arguments print as nothing and 0
  EXPECT_EQ(s.View(), u" and 0");
  s = u"self %d";
  // A null format takes the string's current text, "self %d", as the format.
  s.Format(nullptr, 9);
  EXPECT_EQ(s.View(), u"self 9");
  std::u16string longText(2000, u'y');
  s.Format(u"%s", longText.c_str());
  // Output longer than the format buffer is cut to kFormatBuffer - 1 characters.
  EXPECT_EQ(s.Length(), CString::kFormatBuffer - 1);
}

TEST(GarbageCollectorTest, CollectsNewestFirstThroughDestructors) {
  struct Tracked : CObject {
    Tracked(std::vector<int>* log, int id) : log(log), id(id) {}
    ~Tracked() override { log->push_back(id); }
    std::vector<int>* log;
    int id;
  };
  std::vector<int> log;
  CGarbageCollector gc;
  // Make constructs an object that the collector then owns.
  for (int i = 1; i <= 3; ++i) ASSERT_NE(gc.Make<Tracked>(&log, i), nullptr);
  EXPECT_EQ(gc.Count(), 3u);
  gc.Collect();
  // Destructors run newest first: 3, 2, 1.
  EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(gc.Count(), 0u);
  gc.Collect();  // empty: nothing happens
  EXPECT_EQ(log.size(), 3u);
}

TEST(GarbageCollectorTest, ModuleStrings) {
  // Other tests may leave strings in the module collector, so counts are taken relative to before.
  size_t before = ModuleGarbage().Count();
  CString* room = GcString(40);
  ASSERT_NE(room, nullptr);
  // An empty string with room for 40 characters plus the terminator.
  EXPECT_EQ(room->Capacity(), 41);
  EXPECT_EQ(room->Length(), 0);
  CString* text = GcText(u"abc");
  ASSERT_NE(text, nullptr);
  CString* copy = GcCopy(*text);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, text);
  EXPECT_EQ(copy->View(), u"abc");
  // Each of the three calls registered one string.
  EXPECT_EQ(ModuleGarbage().Count(), before + 3);
  ModuleGarbage().Collect();
  // Collect empties the whole collector, including whatever was counted in before.
  EXPECT_EQ(ModuleGarbage().Count(), 0u);
}

}  // namespace
}  // namespace zorvex::applet
