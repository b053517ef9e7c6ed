// zorvex-data table verbs: scramble, unscramble, check and dump table files named by host path.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "core/record_parsers.h"
#include "core/records.h"
#include "core/table_file.h"
#include "platform/base/text.h"
#include "platform/files/host_files.h"
#include "tools/zorvex-data/verbs.h"

namespace zorvex::data_tool {
namespace {

using cli::Args;
using cli::kExitFailure;
using cli::kExitOk;
using cli::kExitUsage;

// The four table layouts; LoadTable turns each one into a record type with its own parser and
// Print overload, so adding a kind means adding a parser, a Print overload and a switch case.
enum class TableKind { Country, Networks, CardProviders, AccessNumbers };

// Adds the verb's usage line to the message and returns kExitUsage, which keeps a bad command line
// apart from a bad table (kExitFailure).
int Usage(const std::string& message, const char* usage) {
  return cli::Fail(kTool, message + " (usage: " + std::string(kTool) + " " + usage + ")",
                   kExitUsage);
}

// Matches the --kind spellings exactly and is case-sensitive. Note that "providers" means the
// network table and "manufacturers" means the card provider table. Any other name gives nullopt,
// so callers can reject it instead of guessing.
std::optional<TableKind> KindFromName(std::string_view name) {
  if (name == "country") return TableKind::Country;
  if (name == "providers") return TableKind::Networks;
  if (name == "manufacturers") return TableKind::CardProviders;
  if (name == "access") return TableKind::AccessNumbers;
  return std::nullopt;
}

// The kind a shipped file name stands for; every other file is a provider's access numbers.
TableKind KindFromPath(const std::string& path) {
  // Only the last path component is compared, ignoring case, so a file named like kCountryFile is
  // read as a country table in any directory.
  std::u16string file = platform::Utf8ToUtf16(std::filesystem::path(path).filename().string());
  if (platform::EqualsNoCase(file, kCountryFile)) return TableKind::Country;
  if (platform::EqualsNoCase(file, kNetworkProvidersFile)) return TableKind::Networks;
  if (platform::EqualsNoCase(file, kCardProvidersFile)) return TableKind::CardProviders;
  return TableKind::AccessNumbers;
}

// Table text as UTF-8 on one output line: control bytes are shown as \xNN so that a record
// never spans lines or adds columns.
std::string Shown(std::string_view ansi) {
  std::string out;
  // Decodes from the ANSI code page first. Each UTF-16 unit below 0x20 is escaped: a tab (0x09)
  // prints as the four characters \x09, so it cannot be taken for a field separator.
  for (char16_t c : platform::AnsiToUtf16(ansi)) {
    if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += platform::Utf16ToUtf8(std::u16string_view(&c, 1));
    }
  }
  return out;
}

// The Print overloads write tab-separated fields in column order, which is the format the dump
// help text promises.
void Print(const CountryRecord& r) {
  std::cout << r.id << '\t' << Shown(r.name) << '\t' << r.dialingCode << '\n';
}
void Print(const NetworkProviderRecord& r) {
  std::cout << r.operatorCode << '\t' << r.countryCode << '\t';
  if (r.countryId != 0) std::cout << r.countryId;  // empty: the line names no country
  std::cout << '\n';
}
void Print(const CardProviderRecord& r) {
  std::cout << r.id << '\t' << Shown(r.stem) << '\t' << Shown(r.displayName) << '\n';
}
void Print(const AccessNumberRecord& r) {
  // The last tab is written even when there is no comment, so every access number line has three
  // fields.
  std::cout << r.countryCode << '\t' << Shown(r.number) << '\t'
            << (r.comment ? Shown(*r.comment) : std::string()) << '\n';
}

int ReportTableError(const std::string& argPath, const CTableException& e) {
  // Uses the path carried by the exception when there is one, since it may name a different file
  // than the argument. The argument path is only a fallback.
  std::string path = e.path.empty() ? argPath : platform::Utf16ToUtf8(e.path);
  std::string message = platform::Utf16ToUtf8(TableErrorMessage(e.code));
  // The message is followed by the numeric code. LoadTable ignores the return value and returns -1
  // itself.
  return cli::Fail(kTool, path + ": " + message + " (code " + std::to_string(e.code) + ")");
}

// Loads one table; prints its records when dumping (also those read before a bad line).
// Returns the number of records, or -1 after reporting a table error.
template <typename Record>
long LoadTable(const std::string& path, RecordParser<Record> parse, bool print) {
  platform::HostFileSystem files;
  RecordTable<Record> table;
  bool failed = false;
  // Holds a copy of the caught exception so the error is reported only after any records already
  // read have been printed.
  CTableException error(0, u"");
  try {
    table.Load(files, platform::Utf8ToUtf16(path), parse);
  } catch (const CTableException& e) {
    failed = true;
    error = e;
  }
  if (print) {
    for (const auto& record : table) Print(*record);
    // Flushes stdout before the error goes to stderr, so the partial dump comes first when both
    // streams share a terminal.
    std::cout.flush();
  }
  if (failed) {
    ReportTableError(path, error);
    return -1;
  }
  // The count is returned as a long, leaving -1 free to mean a reported failure.
  return static_cast<long>(table.size());
}

long LoadTable(const std::string& path, TableKind kind, bool print) {
  switch (kind) {
    case TableKind::Country:
      return LoadTable<CountryRecord>(path, ParseCountry, print);
    case TableKind::Networks:
      return LoadTable<NetworkProviderRecord>(path, ParseNetworkProvider, print);
    case TableKind::CardProviders:
      return LoadTable<CardProviderRecord>(path, ParseCardProvider, print);
    // AccessNumbers breaks out to the final return. That return also handles any value outside the
    // enum, so the function always returns.
    case TableKind::AccessNumbers:
      break;
  }
  return LoadTable<AccessNumberRecord>(path, ParseAccessNumber, print);
}

// scramble and unscramble are the same XOR; scrambling refuses what the reader would refuse.
int Transform(const Args& args, const char* verb, bool limitSize) {
  std::string usage = std::string(verb) + " IN OUT";
  if (cli::WantsHelp(args)) {
    std::cout << "usage: " << kTool << " " << usage << "\n\n"
              << (limitSize ? "Scrambles the plain table text IN into the table file OUT.\n"
                            : "Descrambles the table file IN into plain text OUT.\n");
    return kExitOk;
  }
  cli::Options options(args);
  if (auto unknown = options.UnknownOption(); !unknown.empty()) {
    return Usage(unknown, usage.c_str());
  }
  // Needs exactly two arguments, IN then OUT, or it exits with the usage error.
  if (args.size() != 2) return Usage("expects IN and OUT", usage.c_str());
  platform::ReadResult in = platform::ReadHostFile(args[0]);
  if (in.status != platform::ReadStatus::Ok) {
    return cli::Fail(kTool, args[0] + ": cannot read the file");
  }
  // Only scramble checks the size: 65535 bytes are accepted, while 65536 are rejected with the
  // actual size in the message. Unscramble takes input of any size.
  if (limitSize && in.bytes.size() >= 65536) {
    return cli::Fail(kTool, args[0] + ": " + std::to_string(in.bytes.size()) +
                                " bytes; a table file holds at most 65535");
  }
  // The buffer is transformed in place, and those same bytes are then written to OUT.
  ScrambleTable(in.bytes);
  if (!platform::WriteHostFileAtomically(args[1], in.bytes)) {
    return cli::Fail(kTool, args[1] + ": cannot write the file");
  }
  return kExitOk;
}

int Check(const Args& args) {
  const char* usage = "check FILE... [--kind country|providers|manufacturers|access]";
  if (cli::WantsHelp(args)) {
    std::cout << "usage: " << kTool << " " << usage << "\n\n"
              << "Reads each table file as the programs do and prints 'FILE: N records'; a\n"
                 "table error is reported on stderr and exits 1. The kind comes from the file\n"
                 "name (country.dat, providers.dat, manufacturers.dat, otherwise a provider's\n"
                 "access numbers) unless --kind names it for every FILE (a renamed copy).\n";
    return kExitOk;
  }
  cli::Options options(args);
  std::string kindName;
  // A --kind value is taken out before the unknown-option check, and what remains in rest() is
  // used as the file list.
  bool hasKind = options.Take("--kind", &kindName);
  if (auto unknown = options.UnknownOption(); !unknown.empty()) return Usage(unknown, usage);
  if (options.rest().empty()) return Usage("expects at least one FILE", usage);
  std::optional<TableKind> named;
  // The assignment inside the condition both stores and tests the kind. Without --kind, named
  // stays empty and each file's kind comes from its own name.
  if (hasKind && !(named = KindFromName(kindName))) {
    return Usage("unknown kind '" + kindName + "'", usage);
  }
  int result = kExitOk;
  // Every file is loaded even after one fails. With three files where the second is bad, counts
  // print for the first and third, and the exit code is kExitFailure.
  for (const auto& path : options.rest()) {
    long count = LoadTable(path, named ? *named : KindFromPath(path), false);
    if (count < 0) {
      result = kExitFailure;
    } else {
      std::cout << path << ": " << count << " records\n";
    }
  }
  return result;
}

int Dump(const Args& args) {
  const char* usage = "dump FILE [--kind country|providers|manufacturers|access]";
  if (cli::WantsHelp(args)) {
    std::cout << "usage: " << kTool << " " << usage << "\n\n"
              << "Prints one record per line, fields in column order separated by a tab, text\n"
                 "in UTF-8 (control bytes as \\xNN); an access number's comment is the third\n"
                 "field, empty when there is none. The kind defaults from the file name. On a\n"
                 "table error the records read so far are printed, then the error on stderr.\n";
    return kExitOk;
  }
  cli::Options options(args);
  std::string kindName;
  bool hasKind = options.Take("--kind", &kindName);
  if (auto unknown = options.UnknownOption(); !unknown.empty()) return Usage(unknown, usage);
  if (options.rest().size() != 1) return Usage("expects one FILE", usage);
  const std::string& path = options.rest()[0];
  // The name-based kind is set first, then replaced by --kind. An unknown --kind is still rejected
  // even though a default from the name exists.
  TableKind kind = KindFromPath(path);
  if (hasKind) {
    auto named = KindFromName(kindName);
    if (!named) return Usage("unknown kind '" + kindName + "'", usage);
    kind = *named;
  }
  // After a table error the partial dump is already on stdout, and the exit code becomes
  // kExitFailure.
  return LoadTable(path, kind, true) < 0 ? kExitFailure : kExitOk;
}

// These registrars are namespace-scope objects built during static initialization, each with a
// verb name, a summary and a handler. Scramble passes limitSize true, and unscramble passes false.
cli::VerbRegistrar scrambleVerb(Verbs(),
                                {"scramble", "scramble plain table text into a table file",
                                 [](const Args& a) { return Transform(a, "scramble", true); }});
cli::VerbRegistrar unscrambleVerb(Verbs(), {"unscramble", "descramble a table file into plain text",
                                            [](const Args& a) {
                                              return Transform(a, "unscramble", false);
                                            }});
cli::VerbRegistrar checkVerb(Verbs(), {"check", "read table files as the programs do", Check});
cli::VerbRegistrar dumpVerb(Verbs(), {"dump", "print the records of a table file", Dump});

}  // namespace
}  // namespace zorvex::data_tool
