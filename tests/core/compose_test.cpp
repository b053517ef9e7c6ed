// Composition of the dial string, the filter, the published-defaults gatherer and "UseNumber".
#include <gtest/gtest.h>

#include "core/dialing.h"
#include "core/registry_schema.h"
#include "core/sequence.h"
#include "platform/base/text.h"
#include "platform/registry/memory_registry.h"
#include "platform/secrets/sodium_secrets.h"

namespace zorvex {
namespace {

using Bytes = std::vector<uint8_t>;
using platform::TypeCheck;

// Builds a card with access number 08001234, account 5551 and PIN 9876, in that field order; the
// step kinds 1, 2 and 3 in the tests below pick these three values out again.
DialValues Card(Bytes sequence) {
  return DialValues{u"08001234", u"5551", u"9876", std::move(sequence)};
}

// Composes an international call and hands back only the text. The fourth argument "unused" is the
// access text that applies only when the sequence is empty, so every caller passes a non-empty
// sequence and the check that noSequence stays false holds.
std::optional<std::u16string> Compose(Bytes sequence, std::u16string_view dest = u"+442079460123") {
  DialValues values = Card(std::move(sequence));
  auto dial = ComposeDialString(CallKind::International, dest, &values, u"unused");
  if (!dial) return std::nullopt;
  EXPECT_FALSE(dial->noSequence);
  return dial->text;
}

// A digits step is the kind byte 6, a length byte n, then n raw bytes: DigitsStep(3) is {6, 3,
// '7', '7', '7'}, which dials "777".
Bytes DigitsStep(size_t n, char digit = '7') {
  Bytes b = {6, static_cast<uint8_t>(n)};
  b.insert(b.end(), n, static_cast<uint8_t>(digit));
  return b;
}

// Joins byte vectors end to end, so several steps can be chained into one sequence.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Each step is a pair of a kind byte and an argument byte, except digits, which carries its bytes
// after the length. Any kind outside 1 to 6, including 0, makes the whole composition fail rather
// than skip the step.
TEST(Compose, EachStepKindContributes) {
  struct Case {
    const char* name;
    Bytes sequence;
    std::optional<std::u16string> dial;
  };
  const Case cases[] = {
      {"access number", {1, 0}, u"08001234"},
      {"account number", {2, 0}, u"5551"},
      {"PIN", {3, 0}, u"9876"},
      {"destination without its prefix", {4, 0}, u"442079460123"},
      {"destination argument has no effect", {4, 9}, u"442079460123"},
      {"wait for dial tone", {5, 0}, u"W"},
      {"wait 3 = three pauses", {5, 3}, u",,,"},
      {"digits", {6, 3, '1', '2', '#'}, u"12#"},
      {"empty digits", {1, 0, 6, 0, 2, 0}, u"080012345551"},
      {"digits from the code page", {6, 2, '9', 0xE8}, u"9\u010D"},
      {"a card's whole order",
       {1, 0, 5, 0, 2, 0, 5, 3, 3, 0, 4, 0},
       u"08001234W5551,,,9876442079460123"},
      {"undefined kind", {1, 0, 9, 0}, std::nullopt},
      {"kind 0", {0, 0}, std::nullopt},
      {"digits past the length", {1, 0, 6, 5, '1', '2'}, std::nullopt},
      {"lone last byte: argument 0", {3, 0, 5}, u"9876W"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Compose(c.sequence), c.dial);
  }
}

// The dial string may hold at most 79 characters: reaching 80 at any point fails instead of
// cutting. A wait of 80 fails by itself, and so do 71 digits followed by the 8-character access
// number (71 + 8 = 79 passes, 72 + 8 = 80 does not).
TEST(Compose, TheEightyCharacterBound) {
  std::u16string commas79(79, u',');
  struct Case {
    const char* name;
    Bytes sequence;
    std::u16string dest;
    std::optional<std::u16string> dial;
  };
  // A destination of "+" alone loses its prefix and adds nothing, so the wait of 79 is still
  // within the bound.
  const Case cases[] = {
      {"wait 79 alone", {5, 79}, u"", commas79},
      {"wait 79 and one more character", {5, 79, 5, 0}, u"", std::nullopt},
      {"wait 79 and an empty destination", {5, 79, 4, 0}, u"+", commas79},
      {"wait 80 fails at once", {5, 80}, u"", std::nullopt},
      {"wait 127 (the editor's longest)", {5, 127}, u"", std::nullopt},
      {"79 digits", DigitsStep(79), u"", std::u16string(79, u'7')},
      {"80 digits", DigitsStep(80), u"", std::nullopt},
      {"destination of 79", {4, 0}, u"+" + std::u16string(79, u'5'), std::u16string(79, u'5')},
      {"destination of 80", {4, 0}, u"+" + std::u16string(80, u'5'), std::nullopt},
      {"parts adding up to 79", Concat({DigitsStep(71), {1, 0}}), u"",
       std::u16string(71, u'7') + u"08001234"},
      {"parts adding up to 80", Concat({DigitsStep(72), {1, 0}}), u"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Compose(c.sequence, c.dest), c.dial);
  }
  // A single value of 80 characters fails even as the only step.
  DialValues long_access = Card({1, 0});
  // An access number of 80 characters fails even though it is the only value composed.
  long_access.accessNumber = std::u16string(80, u'1');
  EXPECT_FALSE(ComposeDialString(CallKind::Local, u"1", &long_access, u""));
}

// Only the Local and International kinds compose. An out-of-range value cast to CallKind fails
// just like None.
TEST(Compose, KindProfileAndTheCaseWithoutSequence) {
  DialValues card = Card({1, 0, 4, 0});
  EXPECT_FALSE(ComposeDialString(CallKind::None, u"+44", &card, u""));
  EXPECT_FALSE(ComposeDialString(static_cast<CallKind>(7), u"+44", &card, u""));
  // Data files without a selected profile: nothing to compose from, even without sequence.
  EXPECT_FALSE(ComposeDialString(CallKind::International, u"+44", nullptr, u"0800"));
  // With the sequence {1, 0, 4, 0} a local call is the access number followed by "+44" without its
  // plus: "08001234" + "44".
  ASSERT_TRUE(ComposeDialString(CallKind::Local, u"+44", &card, u""));
  EXPECT_EQ(ComposeDialString(CallKind::Local, u"+44", &card, u"")->text, u"0800123444");

  // Without sequence the dial string is the access text as the user left it, up to 79, and
  // never its comment.
  DialValues noSequence = Card({});
  // The text is cut at the first "(", and the space in front of it goes too, so "0800 555 (free)"
  // becomes "0800 555". The space inside the number stays until FilterDialString removes it.
  auto dial = ComposeDialString(CallKind::International, u"+44", &noSequence, u"0800 555 (free)");
  ASSERT_TRUE(dial);
  EXPECT_TRUE(dial->noSequence);
  EXPECT_EQ(dial->text, u"0800 555");
  // Ninety characters are shortened to 79 here rather than failing, unlike the sequence path
  // above.
  dial = ComposeDialString(CallKind::Local, u"+44", &noSequence, std::u16string(90, u'3'));
  ASSERT_TRUE(dial);
  EXPECT_EQ(dial->text, std::u16string(79, u'3'));
  dial = ComposeDialString(CallKind::Local, u"+44", &noSequence, u"");
  ASSERT_TRUE(dial);
  EXPECT_TRUE(dial->noSequence);
  EXPECT_EQ(dial->text, u"");
}

// An access number's comment is never dialed, with or without a dialing sequence: the letters
// of "(Berlin)" used to survive the filter as "B", and the digits of "0800 (x) 123" were dialed.
TEST(Compose, AccessNumberCommentIsNeverDialed) {
  struct Case {
    std::u16string_view access;
    std::u16string_view dialed;
  };
  // Each access text is tried twice: as the raw text when there is no sequence, and as the access
  // step of the sequence access, wait, destination. Both results then go through the filter.
  const Case cases[] = {
      {u"03023125101 (Berlin)", u"03023125101"},
      {u"03023125101(Berlin)", u"03023125101"},
      {u"0800 555 (AT&T Direct) ", u"0800555"},
      {u"0800 (x) 123", u"0800"},  // the number ends at the first "("
      {u"0800(24h)", u"0800"},     // not one character before it: no digit lost
      {u"(030) 23125101", u""},    // a text that begins with "(" holds no number
      {u"0800 555", u"0800555"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.access));
    DialValues noSequence = Card({});
    auto dial = ComposeDialString(CallKind::International, u"+44", &noSequence, c.access);
    ASSERT_TRUE(dial);
    FilterDialString(dial->text);
    EXPECT_EQ(dial->text, c.dialed);

    DialValues withSequence = Card({1, 0, 5, 0, 4, 0});
    withSequence.accessNumber = c.access;
    dial = ComposeDialString(CallKind::International, u"+44", &withSequence, u"unused");
    ASSERT_TRUE(dial);
    FilterDialString(dial->text);
    // The sequence adds "W" for the wait step and "44" for "+44" without its prefix after whatever
    // survives of the access number.
    EXPECT_EQ(dial->text, std::u16string(c.dialed) + u"W44");
  }
}

// A card whose PIN cannot be opened is not dialed without it, from either source.
TEST(Compose, UnreadablePinFailsComposition) {
  // These cover a sequence with a PIN step, one without it, and the empty sequence that dials the
  // access text "0800". A PIN marked unreadable fails all three.
  for (Bytes sequence : {Bytes{1, 0, 3, 0, 4, 0}, Bytes{1, 0, 4, 0}, Bytes{}}) {
    DialValues card = Card(sequence);
    card.pin.clear();
    card.pinUnreadable = true;
    EXPECT_FALSE(ComposeDialString(CallKind::International, u"+44", &card, u"0800"));
  }
}

// The destination step writes the number without the prefix in force at the card's home.
TEST(Compose, DestinationLosesThePrefixOfItsHome) {
  struct Case {
    uint32_t home;
    std::u16string_view dest;
    std::u16string_view dialed;
  };
  const Case cases[] = {
      {44, u"+33123", u"33123"},
      {44, u"0033123", u"33123"},
      {44, u"01214960000", u"01214960000"},
      {1, u"011442079460000", u"442079460000"},
      {1, u"0033123", u"33123"},
      {33, u"0112345678", u"0112345678"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.dest));
    DialValues card = Card({4, 0});
    card.homeCode = c.home;
    // The homeCode on the card decides which international prefixes are stripped: "011" only at
    // home 1, while "+" and "00" are stripped at every home shown.
    auto dial = ComposeDialString(CallKind::International, c.dest, &card, u"");
    ASSERT_TRUE(dial);
    EXPECT_EQ(dial->text, c.dialed);
  }
}

// The filter keeps only the digits, A to D, the marks * # + , ! @ $ ? and the capitals W, P and T.
// Lower-case letters, other capitals, brackets, spaces and digits from other scripts are all
// removed.
TEST(FilterDialString, KeepsOnlyDialableCharactersInOrder) {
  struct Case {
    std::u16string in, out;
  };
  const Case cases[] = {
      {u"0800 555 0100", u"08005550100"},
      {u"0123456789ABCD*#+,!W@$?PT", u"0123456789ABCD*#+,!W@$?PT"},
      {u"abcdw-()./ EFGXYZpt;", u""},
      {u"0800 (toll free) 5", u"08005"},  // a comment's digits and capitals stay
      {u"0800 (AT&T Direct)", u"0800ATTD"},
      {u"\u0661\uFF11+1", u"+1"},  // other scripts' digits are not dialable
      {u"", u""},
  };
  for (const auto& c : cases) {
    std::u16string text = c.in;
    FilterDialString(text);
    EXPECT_EQ(text, c.out) << platform::Utf16ToUtf8(c.in);
  }
}

// The fixture works on an in-memory registry and an in-memory secrets store. Publish writes the
// values for one call kind, and PublishProfile writes the account number and the protected PIN.
class Defaults : public ::testing::Test {
 public:
  void Publish(const schema::KeyDef& kindKey, std::u16string_view access, Bytes sequence,
               std::optional<uint32_t> length) {
    auto key = schema::CreateKey(reg, kindKey);
    key->WriteString(schema::kAccessNumber.name, access);
    // The sequence is padded with zeros up to its full schema size. Only the Length value, when it
    // is written, limits how much of it is read back.
    sequence.resize(schema::kSequence.size, 0);  // always written whole
    key->WriteBinary(schema::kSequence.name, sequence);
    if (length) key->WriteDword(schema::kLength.name, *length);
  }
  void PublishProfile() {
    schema::Write(reg, schema::kAccountNumber, u"5551");
    schema::Write(reg, schema::kPin, *secrets.Protect(u"9876"));
  }

  platform::MemoryRegistry reg;
  platform::MemorySecrets secrets;
};

TEST_F(Defaults, GathersTheProfileAndTheKindsValues) {
  PublishProfile();
  Publish(schema::kInternationalKey, u"08001111", {1, 0, 2, 0, 3, 0, 4, 0}, 8);
  Publish(schema::kLocalKey, u"0300", {1, 0, 4, 0}, 4);

  DialValues intl = GatherFromDefaults(reg, secrets, CallKind::International);
  EXPECT_EQ(intl.accountNumber, u"5551");
  EXPECT_EQ(intl.pin, u"9876");
  EXPECT_EQ(intl.accessNumber, u"08001111");
  EXPECT_EQ(intl.sequence, (Bytes{1, 0, 2, 0, 3, 0, 4, 0}));
  // 08001111 + 5551 + 9876 + 33123, where "00" is stripped from the destination even though no
  // home code has been published, so homeCode is 0.
  auto dial = ComposeDialString(CallKind::International, u"0033123", &intl, u"");
  ASSERT_TRUE(dial);
  EXPECT_EQ(dial->text, u"080011115551987633123");

  // The local kind reads its own access number and sequence but shares the profile's PIN with the
  // international kind.
  DialValues local = GatherFromDefaults(reg, secrets, CallKind::Local);
  EXPECT_EQ(local.accessNumber, u"0300");
  EXPECT_EQ(local.sequence, (Bytes{1, 0, 4, 0}));
  EXPECT_EQ(local.pin, u"9876");

  // No kind: the profile's values only.
  DialValues none = GatherFromDefaults(reg, secrets, CallKind::None);
  EXPECT_EQ(none.accessNumber, u"");
  EXPECT_TRUE(none.sequence.empty());
  EXPECT_EQ(none.accountNumber, u"5551");
}

// With no profile published, account and PIN always come back empty. Each case starts from an
// empty defaults key so that no earlier case leaves values behind.
TEST_F(Defaults, MissingOrUnreadableValuesGiveNoSequence) {
  struct Case {
    const char* name;
    std::function<void(Defaults&)> setup;
    std::u16string access;
    Bytes sequence;
  };
  const Case cases[] = {
      {"no kind key", [](Defaults&) {}, u"", {}},
      {"Length missing",
       [](Defaults& t) {
         t.Publish(schema::kInternationalKey, u"0800", {1, 0}, {});
       },
       u"0800",
       {}},
      {"Length 0",
       [](Defaults& t) {
         t.Publish(schema::kInternationalKey, u"0800", {1, 0}, 0);
       },
       u"0800",
       {}},
      {"Length above 127",
       [](Defaults& t) {
         t.Publish(schema::kInternationalKey, u"0800", {1, 0}, 128);
       },
       u"0800",
       {}},
      {"Length of another type",
       [](Defaults& t) {
         t.Publish(schema::kInternationalKey, u"0800", {1, 0}, {});
         schema::CreateKey(t.reg, schema::kInternationalKey)->WriteString(u"Length", u"2");
       },
       u"0800",
       {}},
      {"only the first Length bytes",
       [](Defaults& t) {
         // With Length 2, only the first two of the padded sequence bytes are kept, which drops
         // the account step.
         t.Publish(schema::kInternationalKey, u"0800", {1, 0, 2, 0}, 2);
       },
       u"0800",
       {1, 0}},
      {"Sequence missing reads as zeros",
       [](Defaults& t) {
         // With no Sequence value at all, Length 4 still gives four zero bytes, and the missing
         // access number reads as empty.
         schema::CreateKey(t.reg, schema::kInternationalKey)->WriteDword(u"Length", 4);
       },
       u"",
       {0, 0, 0, 0}},
      {"access number wider than 19",
       [](Defaults& t) {
         // This access number is 20 characters long and reads back as empty, while the sequence is
         // still read as usual.
         t.Publish(schema::kInternationalKey, u"01234567890123456789", {1, 0}, 2);
       },
       u"",
       {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reg.DeleteKey(platform::Hive::CurrentUser, schema::kDefaultsKey.path);
    c.setup(*this);
    DialValues values = GatherFromDefaults(reg, secrets, CallKind::International);
    EXPECT_EQ(values.accessNumber, c.access);
    EXPECT_EQ(values.sequence, c.sequence);
    EXPECT_EQ(values.accountNumber, u"");
    EXPECT_EQ(values.pin, u"");
  }
  // Zero bytes make an undefined step: composing fails rather than dialing half a card.
  reg.DeleteKey(platform::Hive::CurrentUser, schema::kDefaultsKey.path);
  // The setup at index 6 is the "Sequence missing reads as zeros" case, which leaves {0, 0, 0, 0}.
  // A kind byte of 0 is undefined, so composing fails.
  cases[6].setup(*this);
  DialValues zeros = GatherFromDefaults(reg, secrets, CallKind::International);
  EXPECT_FALSE(ComposeDialString(CallKind::International, u"1", &zeros, u""));
}

TEST_F(Defaults, PinForms) {
  struct Case {
    const char* name;
    std::function<std::u16string(Defaults&)> stored;
    std::u16string pin;
    bool unreadable;
  };
  // A PIN protected under a different MemorySecrets instance cannot be opened, so it is marked
  // unreadable. A plain PIN longer than 15 characters comes back empty but is not marked, so
  // composition still succeeds without it.
  const Case cases[] = {
      {"protected", [](Defaults& t) { return *t.secrets.Protect(u"4321"); }, u"4321", false},
      {"plain passes through", [](Defaults&) { return std::u16string(u"4321"); }, u"4321", false},
      {"protected under another key",
       [](Defaults&) { return *platform::MemorySecrets().Protect(u"4321"); }, u"", true},
      {"plain and wider than 15", [](Defaults&) { return std::u16string(16, u'1'); }, u"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    schema::Write(reg, schema::kPin, c.stored(*this));
    DialValues values = GatherFromDefaults(reg, secrets, CallKind::Local);
    EXPECT_EQ(values.pin, c.pin);
    EXPECT_EQ(values.pinUnreadable, c.unreadable);
    // "Unable to create the dial number" rather than the card dialed without its PIN.
    values.sequence = {1, 0, 3, 0};
    // The sequence access, then PIN, fails to compose only when the PIN is marked unreadable,
    // never merely because the PIN is empty.
    EXPECT_EQ(ComposeDialString(CallKind::Local, u"1", &values, u"").has_value(), !c.unreadable);
  }
}

TEST_F(Defaults, HomeCodeDecidesThePrefixOfThePublishedCall) {
  PublishProfile();
  Publish(schema::kInternationalKey, u"0800", {1, 0, 4, 0}, 4);
  // Without a published home country code, homeCode is 0.
  EXPECT_EQ(GatherFromDefaults(reg, secrets, CallKind::International).homeCode, 0u);
  schema::Write(reg, schema::kHomeCountryCode, 1);
  DialValues values = GatherFromDefaults(reg, secrets, CallKind::International);
  EXPECT_EQ(values.homeCode, 1u);
  // At home code 1, "011" is stripped, so the destination step adds "44207" after "0800".
  EXPECT_EQ(ComposeDialString(CallKind::International, u"01144207", &values, u"")->text,
            u"080044207");
}

TEST_F(Defaults, UseNumberIsStoredProtected) {
  auto stored = [&] { return schema::Read(reg, schema::kUseNumber); };

  EXPECT_EQ(StoreUseNumber(reg, secrets, u"+442079460123", 44, u"5551", u"9876"),
            UseNumberResult::Written);
  ASSERT_TRUE(stored());
  EXPECT_TRUE(platform::IsProtected(*stored()));
  EXPECT_EQ(stored()->find(u"9876"), std::u16string::npos);
  // The stored value is the destination without its prefix, then the account number, then the PIN:
  // 442079460123 + 5551 + 9876. It is readable only through Unprotect.
  EXPECT_EQ(secrets.Unprotect(*stored()), u"44207946012355519876");

  // The published defaults give the destination alone; 011 is a prefix only at home code 1.
  EXPECT_EQ(StoreUseNumber(reg, secrets, u"011441234", 1, u"", u""), UseNumberResult::Written);
  EXPECT_EQ(secrets.Unprotect(*stored()), u"441234");
  EXPECT_EQ(StoreUseNumber(reg, secrets, u"011441234", 44, u"", u""), UseNumberResult::Written);
  EXPECT_EQ(secrets.Unprotect(*stored()), u"011441234");

  // 79 characters fit; 80 are not cut but not written, and the earlier value goes.
  EXPECT_EQ(StoreUseNumber(reg, secrets, std::u16string(60, u'1'), 44, u"222222222", u"3333333333"),
            UseNumberResult::Written);
  // 60 ones + 9 + 10 characters = 79, the largest value that fits.
  EXPECT_EQ(secrets.Unprotect(*stored())->size(), 79u);
  // 61 + 9 + 10 = 80 characters, so no value is built at all.
  EXPECT_EQ(BuildUseNumber(u"+" + std::u16string(61, u'1'), 44, u"222222222", u"3333333333"),
            std::nullopt);
  EXPECT_EQ(StoreUseNumber(reg, secrets, std::u16string(61, u'1'), 44, u"222222222", u"3333333333"),
            UseNumberResult::TooLong);
  EXPECT_FALSE(stored());

  // Protect failing: nothing is written, and no earlier value stays behind.
  StoreUseNumber(reg, secrets, u"123", 44, u"", u"");
  ASSERT_TRUE(stored());
  secrets.FailProtect(true);
  EXPECT_EQ(StoreUseNumber(reg, secrets, u"+44123", 44, u"5551", u"9876"),
            UseNumberResult::NotProtected);
  EXPECT_FALSE(stored());

  // A protected form longer than the readers' buffer would read back as missing: not written.
  struct WideSecrets : platform::Secrets {
    std::optional<std::u16string> Protect(std::u16string_view) override {
      return std::u16string(schema::kUseNumber.readChars + 1, u'x');
    }
    std::optional<std::u16string> Unprotect(std::u16string_view s) override {
      return std::u16string(s);
    }
  } wide;
  EXPECT_EQ(StoreUseNumber(reg, wide, u"+44123", 44, u"", u""), UseNumberResult::NotProtected);
  EXPECT_FALSE(stored());
}

}  // namespace
}  // namespace zorvex
