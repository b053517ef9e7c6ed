// The table reader: lines, descrambling, errors, data paths and reloading.
#include "core/table_file.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "core/record_parsers.h"
#include "core/records.h"
#include "core/registry_schema.h"
#include "platform/base/text.h"
#include "platform/files/memory_files.h"
#include "platform/registry/memory_registry.h"
#include "tests/support/table_fixture.h"

namespace zorvex {
namespace {

using platform::MemoryFileSystem;
using test::PutTable;

// Each test that needs one table file puts it at this path.
constexpr std::u16string_view kPath = u"\\Program Files\\Orvane\\Zorvex\\country.dat";

// Every line the reader offers, each up to its CR (or the end of the text, or a NUL).
std::vector<std::string> LinesOf(std::string_view plain) {
  // Load's result is not checked, so an empty or failing text still offers whatever lines the
  // reader gives.
  MemoryFileSystem files;
  PutTable(files, kPath, plain);
  TableFile file;
  file.Load(files, kPath);
  std::vector<std::string> lines;
  file.ForEachLine([&](std::string_view line) { lines.emplace_back(line); });
  // LineCountBound is the reader's upper bound on the number of lines, and each text checks that
  // the real count never exceeds it.
  EXPECT_LE(lines.size(), file.LineCountBound());
  return lines;
}

// A CR ends a line and takes at most one LF after it, a lone LF is ordinary text, and a NUL hides
// the rest of its line up to the next CR.
TEST(TableFile, LineEnds) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF after every line", "1;A;1\r\n2;B;2\r\n", {"1;A;1", "2;B;2"}},
      {"last line without CR LF", "1;A;1\r\n2;B;2", {"1;A;1", "2;B;2"}},
      {"CR alone ends a line", "1;A;1\r2;B;2\r", {"1;A;1", "2;B;2"}},
      {"LF alone does not", "1;A;1\n2;B;2\n", {"1;A;1\n2;B;2\n"}},
      {"blank line between records", "1;A;1\r\n\r\n2;B;2", {"1;A;1", "", "2;B;2"}},
      {"CR then CR LF", "1;A;1\r\r\n", {"1;A;1", ""}},
      {"one LF after a CR only", "1;A;1\r\n\n2", {"1;A;1", "\n2"}},
      {"empty file offers one empty line", "", {""}},
      {"a NUL ends a line's text", std::string("1;A\0B;1\r\n2;B;2", 14), {"1;A", "2;B;2"}},
      {"NULs in several lines", std::string("\0x\r1\0\0\r2", 8), {"", "1", "2"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinesOf(c.text), c.lines) << c.name;
  }
}

// Longer texts, over many 64-byte blocks: lines of every length, blocks crowded with line ends,
// a CR LF split across blocks, and every way a text can end. Each way of walking the lines
// offers what a split written out character by character gives.
TEST(TableFile, LongTextsSplitAsCharacterByCharacter) {
  // Reference splitter: a CR ends a line and swallows one following LF, and a NUL hides the rest
  // of its line until the next CR. A CR that is the text's last byte, alone or with its LF, ends
  // the text with no empty line after it; any other end adds the line in progress, so "" gives
  // {""}.
  auto byHand = [](const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    bool cut = false;  // behind a NUL, the rest of the line is not its text
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r') {
        lines.push_back(line);
        line.clear();
        cut = false;
        // Only one LF is taken after a CR, so "\r\n\n2" leaves "\n2" as the next line's text.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        // For example "1\r" gives {"1"}, not {"1", ""}, and "1\r\r\n" gives {"1", ""}.
        if (i + 1 == text.size()) return lines;
      } else if (text[i] == '\0') {
        cut = true;
      } else if (!cut) {
        line.push_back(text[i]);
      }
    }
    lines.push_back(line);
    return lines;
  };
  // 130 CRs give 130 empty lines across more than two 64-byte blocks; 100 LFs make a single line
  // of LFs.
  std::vector<std::string> texts = {std::string(130, '\r'), std::string(100, '\n')};
  std::string crlf, cr, both;
  // Line n holds n characters, so lengths run from 0 to 70 and line ends fall at many offsets
  // within a 64-byte block.
  for (size_t n = 0; n <= 70; ++n) {
    crlf += std::string(n, 'a' + n % 26) + "\r\n";
    cr += std::string(n, 'b') + "\r";
    both += std::string(n, 'c') + (n % 2 ? "\r" : "\r\n");
  }
  for (const std::string& t : {crlf, cr, both}) {
    // The cuts keep the whole text, drop its final byte or two, cut 40 bytes early, or stop at 63
    // and 64 bytes, just before and at the first block edge.
    for (size_t cut :
         {t.size(), t.size() - 1, t.size() - 2, t.size() - 40, size_t{63}, size_t{64}}) {
      texts.push_back(t.substr(0, cut));
    }
  }
  std::string crowded;
  for (int i = 0; i < 40; ++i) crowded += "1\r\n";  // more than eight line ends per block
  texts.push_back(crowded + crlf);
  std::string withNul = crlf;
  // The NUL at byte 200 hides the rest of that line, but the following lines are whole.
  withNul[200] = '\0';
  texts.push_back(withNul);
  texts.push_back(std::string(62, 'x') + "\r\n" + std::string(70, 'y'));  // CR LF across blocks
  // Here the CR is the last byte of the first 64-byte block and its LF is the first byte of the
  // next.
  texts.push_back(std::string(63, 'x') + "\r\n" + std::string(70, 'y'));
  // This is one line with no line end, one byte under the 65536 that fail to read in
  // LoadErrorsCarryCodeAndPath.
  texts.push_back(std::string(65535, 'z'));

  for (const std::string& text : texts) {
    MemoryFileSystem files;
    PutTable(files, kPath, text);
    TableFile file;
    file.Load(files, kPath);
    std::vector<std::string> plain, windowed;
    file.ForEachLine([&](std::string_view line) { plain.emplace_back(line); });
    // The windowed walk may hand either a string_view or a line object with text(); both are
    // collected the same way, so the two walks can be compared.
    file.ForEachLineWindowed([&](const auto& line) {
      if constexpr (std::is_same_v<std::decay_t<decltype(line)>, std::string_view>) {
        windowed.emplace_back(line);
      } else {
        windowed.emplace_back(line.text());
      }
    });
    const std::vector<std::string> expected = byHand(text);
    EXPECT_EQ(plain, expected) << "text of " << text.size() << " bytes";
    EXPECT_EQ(windowed, expected) << "text of " << text.size() << " bytes";
    EXPECT_LE(expected.size(), file.LineCountBound());
  }
}

TEST(TableFile, DescramblesWithTheKeyRepeatedEvery50Bytes) {
  // 120 bytes: key bytes 0..49, 0..49, then 0..19.
  std::string plain;
  for (int i = 0; i < 120; ++i) plain.push_back(static_cast<char>('A' + i % 26));
  std::string stored = plain;
  // Stored byte i is plain byte i XOR key byte i % 50, so bytes 50 and 100 use key byte 0 again.
  for (size_t i = 0; i < stored.size(); ++i) {
    stored[i] = static_cast<char>(stored[i] ^ TableScrambleKey[i % 50]);
  }
  MemoryFileSystem files;
  // Put, not PutTable, stores the bytes exactly as scrambled here.
  files.Put(kPath, stored);
  TableFile file;
  file.Load(files, kPath);
  ASSERT_EQ(file.size(), 120u);
  EXPECT_EQ(std::string(file.text(), file.size()), plain);
  // The key really changes the text: shipped files are not plain.
  EXPECT_NE(stored, plain);
}

// code stays 0 and path stays empty when Load throws nothing.
struct LoadResult {
  int code = 0;
  std::u16string path;
  std::vector<uint16_t> ids;
};

LoadResult LoadCountries(MemoryFileSystem& files, std::u16string_view path) {
  LoadResult result;
  RecordTable<CountryRecord> table;
  // Load reports failure by throwing CTableException, and the records parsed before the failure
  // stay in the table, as the bad.dat case shows.
  try {
    table.Load(files, path, ParseCountry);
  } catch (const CTableException& e) {
    result.code = e.code;
    result.path = e.path;
  }
  EXPECT_EQ(table.path(), path);  // stored before loading, kept after a failure
  // The ids show what the table holds after the load, whether it failed or not.
  for (const auto& c : table) result.ids.push_back(c->id);
  return result;
}

TEST(RecordTable, LoadErrorsCarryCodeAndPath) {
  MemoryFileSystem files;
  PutTable(files, u"\\empty.dat", "");
  PutTable(files, u"\\short.dat", "4;Afghanistan;93\r\n8;Albania;355\r\n");
  // Reads of short.dat stop after 10 bytes, so the load gets less than the file holds and fails
  // with kTableCannotRead.
  files.CutReads(u"\\short.dat", 10);
  // The third line has no semicolons, so parsing fails there with kTableDataCorrupted; records 4
  // and 8 stay and 16 is never reached.
  PutTable(files, u"\\bad.dat",
           "4;Afghanistan;93\r\n8;Albania;355\r\n12 Algeria 213\r\n16;X;1\r\n");
  // 65536 bytes is too large and fails as kTableCannotRead.
  PutTable(files, u"\\huge.dat", std::string(65536, 'x'));
  PutTable(files, u"\\good.dat", "4;Afghanistan;93\r\n8;Albania;355");

  struct Case {
    std::u16string path;
    int code;
    std::vector<uint16_t> ids;  // records in the table afterwards
  } cases[] = {
      {u"\\empty.dat", kTableDataCorrupted, {}}, {u"\\missing.dat", kTableCannotOpen, {}},
      {u"\\short.dat", kTableCannotRead, {}},    {u"\\bad.dat", kTableDataCorrupted, {4, 8}},
      {u"\\huge.dat", kTableCannotRead, {}},     {u"\\good.dat", 0, {4, 8}},
  };
  for (const auto& c : cases) {
    LoadResult r = LoadCountries(files, c.path);
    SCOPED_TRACE(platform::Utf16ToUtf8(c.path));
    EXPECT_EQ(r.code, c.code);
    // Only a failure fills the exception's path; a load that succeeds leaves it empty.
    EXPECT_EQ(r.path, c.code ? c.path : u"");
    EXPECT_EQ(r.ids, c.ids);
  }
}

TEST(RecordTable, EnsureLoadedFollowsThePathWithoutRegardToCase) {
  MemoryFileSystem files;
  PutTable(files, u"\\Zorvex\\first.dat", "44;111;\r\n");
  PutTable(files, u"\\Zorvex\\second.dat", "44;222;\r\n49;333;\r\n");
  RecordTable<AccessNumberRecord> table;
  table.EnsureLoaded(files, u"\\Zorvex\\first.dat", ParseAccessNumber);
  ASSERT_EQ(table.size(), 1u);

  // The same file spelled otherwise: kept, not read again.
  table.EnsureLoaded(files, u"\\ZORVEX\\FIRST.DAT", ParseAccessNumber);
  // ReadCount 1 shows the second call read nothing, and the stored path keeps the first spelling.
  EXPECT_EQ(files.ReadCount(u"\\Zorvex\\first.dat"), 1);
  EXPECT_EQ(table.path(), u"\\Zorvex\\first.dat");
  EXPECT_EQ(table[0].number.view(), "111");

  // Another file: cleared and reloaded.
  table.EnsureLoaded(files, u"\\Zorvex\\second.dat", ParseAccessNumber);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].number.view(), "222");

  // A missing file leaves the table empty with the path stored; a later need tries again.
  EXPECT_THROW(table.EnsureLoaded(files, u"\\Zorvex\\third.dat", ParseAccessNumber),
               CTableException);
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.path(), u"\\Zorvex\\third.dat");
  PutTable(files, u"\\Zorvex\\third.dat", "1;444;\r\n");
  // The path matches, but the table is empty after the failure, so it is read again now that the
  // file exists.
  table.EnsureLoaded(files, u"\\Zorvex\\third.dat", ParseAccessNumber);
  EXPECT_EQ(table.size(), 1u);
}

TEST(DataPath, ResolvesAgainstInstallDir) {
  // 247 characters plus "\\country.dat" (12) make 259, which fit; plus "\\country1.dat" (13) they
  // make 260, and the result is an empty path.
  const std::u16string longDir = u"\\" + std::u16string(246, u'd');  // 247 characters
  struct Case {
    const char* name;
    std::optional<std::u16string> installDir;  // nullopt: value missing
    std::u16string file;
    std::u16string path;
  } cases[] = {
      {"no final backslash", u"\\Program Files\\Orvane\\Zorvex", u"country.dat",
       u"\\Program Files\\Orvane\\Zorvex\\country.dat"},
      {"final backslash", u"\\Program Files\\Orvane\\Zorvex\\", u"country.dat",
       u"\\Program Files\\Orvane\\Zorvex\\country.dat"},
      {"name with its own backslash", u"\\Zorvex", u"\\country.dat", u"\\Zorvex\\country.dat"},
      {"the directory itself", u"\\Zorvex", u"", u"\\Zorvex\\"},
      {"InstallDir missing", std::nullopt, u"country.dat", u"country.dat"},
      {"InstallDir empty", u"", u"country.dat", u"country.dat"},
      {"259 characters fit", longDir, u"country.dat", longDir + u"\\country.dat"},
      {"260 characters do not", longDir, u"country1.dat", u""},
  };
  for (const auto& c : cases) {
    platform::MemoryRegistry registry;
    // The value is written only when present, so a missing InstallDir is tested apart from an
    // empty one.
    if (c.installDir) schema::Write(registry, schema::kInstallDir, *c.installDir);
    // With no usable InstallDir the bare name is returned, and a name that starts with a backslash
    // does not get a second one.
    EXPECT_EQ(ResolveDataPath(registry, c.file), c.path) << c.name;
  }
}

TEST(DataPath, TooLongIsAFileThatCannotBeOpened) {
  platform::MemoryRegistry registry;
  // 255 characters of directory leave no room for the file name, so the resolved path is empty.
  schema::Write(registry, schema::kInstallDir, u"\\" + std::u16string(254, u'd'));
  MemoryFileSystem files;
  PutTable(files, kCountryFile, "4;Afghanistan;93\r\n");  // the bare name must not be read
  RecordTable<CountryRecord> table;
  try {
    table.Load(files, ResolveDataPath(registry, kCountryFile), ParseCountry);
    FAIL() << "loaded a table without a path";
  } catch (const CTableException& e) {
    EXPECT_EQ(e.code, kTableCannotOpen);
  }
  // No read happens: the empty path fails as kTableCannotOpen, even though a file stored under the
  // bare name exists.
  EXPECT_EQ(files.TotalReads(), 0);
}

TEST(TableErrorMessage, TextPerCode) {
  // The messages are compared verbatim, including the space before the exclamation mark.
  EXPECT_EQ(TableErrorMessage(kTableDataCorrupted), u"Unable to load file !");
  EXPECT_EQ(TableErrorMessage(kTableCannotOpen), u"Unable to open file !");
  EXPECT_EQ(TableErrorMessage(kTableCannotRead), u"Unable to read file !");
}

}  // namespace
}  // namespace zorvex
