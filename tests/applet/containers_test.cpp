// TArray over its AVL tree of 64-element blocks, CSection and CPropertyString.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "applet/framework/cstring.h"
#include "applet/framework/property_string.h"
#include "applet/framework/section.h"
#include "applet/framework/tarray.h"

namespace zorvex::applet {
namespace {

// Checks the AVL invariants of a subtree and returns its height: keys ordered, stored
// balances equal to the real height difference, and |difference| <= 1.
template <typename T>
int CheckSubtree(const TTreeNode<T>* n, int low, int high) {
  if (!n) return 0;
  EXPECT_EQ(n->key % kBlockSize, 0);
  EXPECT_GE(n->key, low);
  EXPECT_LT(n->key, high);
  int s = CheckSubtree(n->smaller, low, n->key);
  int l = CheckSubtree(n->larger, n->key + kBlockSize, high);
  EXPECT_EQ(n->balance, l - s) << "at key " << n->key;
  EXPECT_LE(std::abs(l - s), 1) << "at key " << n->key;
  return 1 + std::max(s, l);
}

TEST(TArrayTest, ReadingElement70OfAnEmptyArray) {
  TArray<CString> a;
  EXPECT_EQ(a[70].View(), u"");
  EXPECT_EQ(a.Count(), 71);
  EXPECT_TRUE(a.HasBlock(64));
  EXPECT_TRUE(a.HasBlock(127));
  EXPECT_FALSE(a.HasBlock(0));  // 0..63 have no block until touched
  EXPECT_FALSE(a.HasBlock(128));
  EXPECT_EQ(a.tree().Depth(), 1);
  (void)a[3];
  EXPECT_TRUE(a.HasBlock(0));
  EXPECT_EQ(a.Count(), 71);  // reading a lower element does not shrink the count
}

TEST(TArrayTest, StaysBalancedWhateverTheInsertOrder) {
  struct Order {
    const char* name;
    std::function<int(int)> block;  // i-th block inserted
  };
  constexpr int kBlocks = 1000;
  const Order orders[] = {
      {"ascending", [](int i) { return i; }},
      {"descending", [](int i) { return kBlocks - 1 - i; }},
      {"zig-zag", [](int i) { return i % 2 ? kBlocks - 1 - i / 2 : i / 2; }},
      {"scattered", [](int i) { return (i * 379) % kBlocks; }},
  };
  for (const Order& order : orders) {
    SCOPED_TRACE(order.name);
    TArray<int> a;
    for (int i = 0; i < kBlocks; ++i) {
      int block = order.block(i);
      a[block * kBlockSize + 5] = block;
    }
    int height = CheckSubtree(a.tree().root(), 0, kBlocks * kBlockSize);
    // An AVL tree of n nodes is at most about 1.44 log2(n) high.
    EXPECT_LE(height, static_cast<int>(1.45 * std::log2(kBlocks + 2)));
    for (int block = 0; block < kBlocks; ++block) {
      ASSERT_EQ(a[block * kBlockSize + 5], block);
    }
  }
}

TEST(TArrayTest, ElementsNeverMove) {
  TArray<CString> a;
  CString& first = a[0];
  first = u"first";
  for (int i = 1; i < 200; ++i) a[i * kBlockSize] = u"x";  // many rotations
  EXPECT_EQ(&a[0], &first);
  EXPECT_EQ(first.View(), u"first");
}

TEST(TArrayTest, ClearAndSetCount) {
  TArray<int> a;
  a[10] = 7;
  a.SetCount(3);
  EXPECT_EQ(a.Count(), 3);
  EXPECT_TRUE(a.HasBlock(10));  // other counts keep the blocks
  EXPECT_EQ(a[10], 7);
  a.SetCount(0);
  EXPECT_FALSE(a.HasBlock(10));
  EXPECT_EQ(a[10], 0);  // a new block starts zeroed
  a.Clear();
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.tree().Depth(), 0);
}

std::vector<std::u16string> Elements(CPropertyString& p) {
  std::vector<std::u16string> out;
  for (int i = 0, n = p.Count(); i < n; ++i) out.emplace_back(p[i].View());
  return out;
}

TEST(PropertyStringTest, SplitsAtUnescapedSemicolons) {
  struct Case {
    const char16_t* text;
    std::vector<std::u16string> want;
  };
  const Case cases[] = {
      {u"General;Card settings;Phone settings;Update;About",
       {u"General", u"Card settings", u"Phone settings", u"Update", u"About"}},
      {u"a;;b", {u"a", u"", u"b"}},
      {u"a;b;", {u"a", u"b"}},  // no empty last element
      {u"a#;b;c", {u"a;b", u"c"}},
      {u"a##;b", {u"a#", u"b"}},  // a doubled "#" does not hide the delimiter after it
      {u"one", {u"one"}},
      {u"", {u""}},
      {u"a;\rb", {u"a"}},  // a carriage return after the delimiter ends the list
  };
  for (const Case& c : cases) {
    CPropertyString p;
    p.Parse(c.text);
    EXPECT_EQ(Elements(p), c.want) << std::string(c.text, c.text + 0);
  }
}

TEST(PropertyStringTest, ParseDoesNotClearAndNullEmpties) {
  CPropertyString p;
  p.Parse(u"a;b;c");
  p.Parse(u"x");
  EXPECT_EQ(Elements(p), (std::vector<std::u16string>{u"x", u"b", u"c"}));
  p.Parse(nullptr);
  EXPECT_EQ(p.Count(), 0);
}

TEST(PropertyStringTest, FromAStringResource) {
  platform::ui::ModuleResources module;
  module.strings[101] = u"General;Card settings;Phone settings;Update;About";
  module.strings[7] = u"";
  CPropertyString titles(&module, 101);
  EXPECT_EQ(titles.Count(), 5);
  EXPECT_EQ(titles[4].View(), u"About");
  for (auto [m, id] : {std::pair{&module, 7}, {&module, 999}, {&module, 0}}) {
    CPropertyString empty(m, id);
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty[2].View(), u"");  // reads as empty, and reading extends the count
    EXPECT_EQ(empty.Count(), 3);
  }
}

TEST(SectionTest, CopyFieldAndNext) {
  const std::u16string text = u"ab#;c;#d;;e";
  CSection s(text.data(), static_cast<int>(text.size()));
  char16_t field[32];
  const char16_t* pos = s.start();
  std::vector<std::u16string> seen;
  do {
    int n = s.CopyField(field, pos);
    seen.emplace_back(field, static_cast<size_t>(n));
  } while (s.Next(&pos));
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"ab;c", u"d", u"", u"e"}));
  const char16_t* end = text.data() + text.size();
  EXPECT_EQ(s.Next(&end), 0);
  // Mode 1 also ends fields at line ends.
  const std::u16string lines = u"x\ny";
  CSection l(lines.data(), 3, 1);
  EXPECT_EQ(l.CopyField(field, l.start()), 1);
  EXPECT_EQ(field[0], u'x');
}

}  // namespace
}  // namespace zorvex::applet
