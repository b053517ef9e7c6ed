// zorvex-data dialing verbs: classify numbers, compose a dial string, list and encode
// dialing sequences. Every rule comes from the core; these only read arguments and print.
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "core/dialing.h"
#include "core/record_parsers.h"
#include "core/records.h"
#include "core/sequence.h"
#include "platform/base/text.h"
#include "platform/faults/process_faults.h"
#include "platform/files/device_files.h"
#include "platform/files/host_files.h"
#include "platform/services/device_services.h"
#include "tools/zorvex-data/verbs.h"

namespace zorvex::data_tool {
namespace {

using cli::Args;
using cli::kExitFailure;
using cli::kExitOk;
using cli::kExitUsage;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

constexpr const char* kClassifyUsage = "classify --home CODE [--table FILE] [NUMBER...]";
constexpr const char* kComposeUsage =
    "compose --kind international|local [--sequence HEX] [--access A] [--account A] [--pin P] "
    "[--home CODE] --dest D [--json]";
constexpr const char* kSequenceUsage =
    "sequence list HEX | sequence decode HEX | sequence encode STEP...";

int Usage(const std::string& message, const char* usage) {
  return cli::Fail(kTool, message + " (usage: " + std::string(kTool) + " " + usage + ")",
                   kExitUsage);
}

std::string TableError(const CTableException& e) {
  return Utf16ToUtf8(e.path) + ": " + Utf16ToUtf8(TableErrorMessage(e.code)) + " (code " +
         std::to_string(e.code) + ")";
}

// --- classify ----------------------------------------------------------------------------

// Where the country table comes from: a host file named on the command line, or the device's
// country.dat in its installation directory.
struct CountrySource {
  std::unique_ptr<platform::FileSystem> files;
  std::unique_ptr<platform::Registry> registry;  // the device's, when no --table
  std::u16string path;
};

std::optional<CountrySource> OpenCountrySource(const std::string& table, std::string* error) {
  CountrySource source;
  if (!table.empty()) {
    source.files = std::make_unique<platform::HostFileSystem>();
    source.path = Utf8ToUtf16(table);
    return source;
  }
  auto device = platform::OpenDeviceFromEnvironment(error);
  if (!device) return std::nullopt;
  source.registry = platform::WithProcessFaults(platform::OpenDeviceRegistry(*device, error));
  if (!source.registry) return std::nullopt;
  source.path = ResolveDataPath(*source.registry, kCountryFile);
  source.files = platform::WithProcessFaults(std::make_unique<platform::DeviceFileSystem>(*device));
  return source;
}

int Classify(const Args& args) {
  if (cli::WantsHelp(args)) {
    std::cout << "usage: " << kTool << " " << kClassifyUsage << "\n\n"
              << "Prints the country dialing code of each NUMBER, one a line; without NUMBER\n"
                 "reads numbers from stdin, one a line. A number without international prefix\n"
                 "is the home country's (CODE). The table is a scrambled country.dat (host\n"
                 "path); by default the device's own.\n";
    return kExitOk;
  }
  cli::Options opts(args);
  std::string homeText, table;
  bool hasHome = opts.Take("--home", &homeText);
  opts.Take("--table", &table);
  if (auto unknown = opts.UnknownOption(); !unknown.empty()) return Usage(unknown, kClassifyUsage);
  if (!hasHome) return Usage("--home CODE is required", kClassifyUsage);
  auto home = cli::ParseUnsigned(homeText, UINT32_MAX);
  if (!home) return Usage("--home: not a dialing code: '" + homeText + "'", kClassifyUsage);

  std::string error;
  auto source = OpenCountrySource(table, &error);
  if (!source) return cli::Fail(kTool, error);

  RecordTable<CountryRecord> countries;
  std::optional<CTableException> tableError;
  auto load = [&] {
    if (!countries.empty()) return;
    try {
      countries.Load(*source->files, source->path);
    } catch (const CTableException& e) {
      tableError = e;
      throw;
    }
  };

  std::string out;
  auto flush = [&] {
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
  };
  // A table that cannot be read is an error here, not a silent default.
  auto classify = [&](const std::string& number) {
    uint32_t code = ClassifyDestination(Utf8ToUtf16(number), *home, countries, load,
                                        TableErrorRule::ReturnDefault);
    if (tableError) return false;
    out += std::to_string(code);
    out += '\n';
    if (out.size() >= 1 << 16) flush();
    return true;
  };

  bool ok = true;
  if (!opts.rest().empty()) {
    for (const auto& number : opts.rest()) {
      if (!(ok = classify(number))) break;
    }
  } else {
    std::string line;
    while (ok && std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ok = classify(line);
    }
  }
  flush();
  std::fflush(stdout);
  if (!ok) return cli::Fail(kTool, TableError(*tableError));
  return kExitOk;
}

// --- compose -----------------------------------------------------------------------------

std::optional<std::vector<uint8_t>> SequenceArgument(const std::string& hex, std::string* error) {
  auto bytes = cli::ParseHex(hex);
  if (!bytes) {
    *error = "not a sequence in hex: '" + hex + "'";
  } else if (bytes->size() > kMaxSequenceBytes) {
    *error = "a sequence holds at most 127 bytes, not " + std::to_string(bytes->size());
    bytes.reset();
  }
  return bytes;
}

int Compose(const Args& args) {
  if (cli::WantsHelp(args)) {
    std::cout << "usage: " << kTool << " " << kComposeUsage << "\n\n"
              << "Prints the filtered dial string the call-time dialog would place for a card\n"
                 "with that dialing sequence (hex, see 'sequence encode'). With an empty\n"
                 "sequence the dial string is the access number without its comment in\n"
                 "parentheses. --home is the home country's dialing code (default 0): the\n"
                 "destination is written without its international prefix, \"+\" or \"00\",\n"
                 "and \"011\" only at home code 1. A composition that fails, or a dial string\n"
                 "that is empty after filtering, is an error (exit 1). --json prints\n"
                 "{\"dial\":...,\"raw\":...,\"noSequence\":...}.\n";
    return kExitOk;
  }
  cli::Options opts(args);
  std::string kindText, hex, access, account, pin, dest, homeText;
  bool hasKind = opts.Take("--kind", &kindText);
  bool hasHome = opts.Take("--home", &homeText);
  opts.Take("--sequence", &hex);
  opts.Take("--access", &access);
  opts.Take("--account", &account);
  opts.Take("--pin", &pin);
  bool hasDest = opts.Take("--dest", &dest);
  bool json = opts.TakeFlag("--json");
  if (auto unknown = opts.UnknownOption(); !unknown.empty()) return Usage(unknown, kComposeUsage);
  if (!opts.rest().empty()) return Usage("unexpected '" + opts.rest()[0] + "'", kComposeUsage);
  if (!hasKind || !hasDest) return Usage("--kind and --dest are required", kComposeUsage);
  CallKind kind;
  if (kindText == "international") {
    kind = CallKind::International;
  } else if (kindText == "local") {
    kind = CallKind::Local;
  } else {
    return Usage("--kind: international or local, not '" + kindText + "'", kComposeUsage);
  }
  std::optional<uint32_t> home = hasHome ? cli::ParseUnsigned(homeText, 0xFFFF) : 0u;
  if (!home) return Usage("--home: not a dialing code: '" + homeText + "'", kComposeUsage);
  std::string error;
  auto sequence = SequenceArgument(hex, &error);
  if (!sequence) return Usage(error, kComposeUsage);

  DialValues values{Utf8ToUtf16(access), Utf8ToUtf16(account), Utf8ToUtf16(pin), *sequence, *home};
  auto dial = ComposeDialString(kind, Utf8ToUtf16(dest), &values, values.accessNumber);
  if (!dial) return cli::Fail(kTool, "Unable to create the dial number");
  std::u16string filtered = dial->text;
  FilterDialString(filtered);
  // The dialog places nothing here: without a sequence it asks for the access number.
  if (filtered.empty()) {
    return cli::Fail(kTool, dial->noSequence
                                ? "Enter the access number ! (no sequence and no access number)"
                                : "Unable to create the dial number (nothing dialable)");
  }
  if (json) {
    std::cout << "{\"dial\":" << cli::JsonString(Utf16ToUtf8(filtered))
              << ",\"raw\":" << cli::JsonString(Utf16ToUtf8(dial->text))
              << ",\"noSequence\":" << (dial->noSequence ? "true" : "false") << "}\n";
  } else {
    std::cout << Utf16ToUtf8(filtered) << "\n";
  }
  return kExitOk;
}

// --- sequence ----------------------------------------------------------------------------

// One step word: access, account, pin, dest[:ARG], wait:SECONDS (0 = dial tone), digits:TEXT.
std::optional<SequenceStep> ParseStepWord(const std::string& word, std::string* error) {
  auto colon = word.find(':');
  std::string name = word.substr(0, colon);
  std::optional<std::string> value;
  if (colon != std::string::npos) value = word.substr(colon + 1);
  auto plain = [&](StepKind kind) -> std::optional<SequenceStep> {
    if (value) {
      *error = "'" + name + "' takes no value";
      return std::nullopt;
    }
    return MakeStep(kind);
  };
  if (name == "access") return plain(StepKind::AccessNumber);
  if (name == "account") return plain(StepKind::AccountNumber);
  if (name == "pin") return plain(StepKind::Pin);
  if (name == "dest") {
    if (!value) return MakeStep(StepKind::Destination);
    auto argument = cli::ParseUnsigned(*value, 255);
    if (!argument) {
      *error = "dest:ARG takes 0 to 255, not '" + *value + "'";
      return std::nullopt;
    }
    return SequenceStep{StepKind::Destination, static_cast<uint8_t>(*argument), {}};
  }
  if (name == "wait") {
    // The step holds seconds / 2; only what it holds exactly, and composition dials, is taken.
    auto seconds = value ? cli::ParseUnsigned(*value, UINT32_MAX) : std::nullopt;
    WaitCheck check = seconds ? CheckWaitSeconds(*seconds) : WaitCheck::TooLong;
    if (check != WaitCheck::Ok) {
      std::string given = value ? "'" + *value + "'" : "nothing";
      *error = "wait:SECONDS takes 0 (wait for dial tone) or an even 2 to " +
               std::to_string(kMaxDialableWaitSeconds) + ", not " + given;
      if (check == WaitCheck::Odd) *error += " (a step counts waits in 2-second units)";
      if (check == WaitCheck::NotDialable) {
        *error += " (a dial string cannot wait " + std::to_string(kMaxDialableWaitSeconds + 2) +
                  " seconds or more)";
      }
      return std::nullopt;
    }
    return MakeWaitStep(*seconds);
  }
  if (name == "digits") {
    std::u16string text = value ? Utf8ToUtf16(*value) : u"";
    if (!value || text.size() > kMaxEditorDigits) {
      *error = "digits:TEXT takes at most 15 characters";
      return std::nullopt;
    }
    if (!platform::FitsAnsi(text)) {
      *error = "digits:TEXT: '" + *value + "' has characters the device code page cannot hold";
      return std::nullopt;
    }
    return MakeDigitsStep(text);
  }
  *error = "unknown step '" + word + "' (access, account, pin, dest, wait:SECONDS, digits:TEXT)";
  return std::nullopt;
}

// The word that encodes back to the same step.
std::string StepWord(const SequenceStep& step) {
  switch (step.kind) {
    case StepKind::AccessNumber:
      return "access";
    case StepKind::AccountNumber:
      return "account";
    case StepKind::Pin:
      return "pin";
    case StepKind::Destination:
      return step.argument == 0 ? "dest" : "dest:" + std::to_string(step.argument);
    case StepKind::Wait:
      return "wait:" + std::to_string(step.argument * 2);
    case StepKind::Digits:
      return "digits:" + Utf16ToUtf8(platform::AnsiToUtf16(step.digits));
  }
  return {};
}

int Sequence(const Args& args) {
  if (cli::WantsHelp(args) || args.empty()) {
    std::ostream& out = args.empty() ? std::cerr : std::cout;
    out << "usage: " << kTool << " " << kSequenceUsage << "\n\n"
        << "list    prints the settings editor's text of each step\n"
           "decode  prints each step as a STEP word, so that encode gives the bytes back\n"
           "encode  prints the sequence of the STEP words as hex (two lowercase digits a byte)\n\n"
           "STEP: access, account, pin, dest, wait:SECONDS (0 = wait for dial tone, or an\n"
           "      even 2 to 158: longer waits cannot be dialed), digits:TEXT (at most 15\n"
           "      characters of the device code page). HEX may separate bytes with blanks.\n";
    return args.empty() ? kExitUsage : kExitOk;
  }
  const std::string& action = args[0];
  Args rest(args.begin() + 1, args.end());
  if (action == "list" || action == "decode") {
    if (rest.empty()) return Usage("sequence " + action + " needs HEX", kSequenceUsage);
    std::string hex;
    for (const auto& part : rest) hex += (hex.empty() ? "" : " ") + part;
    std::string error;
    auto bytes = SequenceArgument(hex, &error);
    if (!bytes) return Usage(error, kSequenceUsage);
    DecodedSequence decoded = DecodeSequence(*bytes);
    for (const auto& step : decoded.steps) {
      std::cout << (action == "list" ? Utf16ToUtf8(StepText(step)) : StepWord(step)) << "\n";
    }
    std::cout.flush();
    if (decoded.corrupt) return cli::Fail(kTool, Utf16ToUtf8(kDataCorrupted));
    return kExitOk;
  }
  if (action == "encode") {
    std::vector<SequenceStep> steps;
    for (const auto& word : rest) {
      std::string error;
      auto step = ParseStepWord(word, &error);
      if (!step) return Usage(error, kSequenceUsage);
      steps.push_back(std::move(*step));
    }
    DialingSequence seq;
    if (EncodeSequence(steps, &seq) == EncodeResult::TooMany) {
      return cli::Fail(kTool, Utf16ToUtf8(kTooManyCardSettings));
    }
    std::cout << cli::Hex(seq.view()) << "\n";
    return kExitOk;
  }
  return Usage("unknown action '" + action + "'", kSequenceUsage);
}

cli::VerbRegistrar classifyVerb(Verbs(),
                                {"classify", "country dialing code of numbers (args or stdin)",
                                 Classify});
cli::VerbRegistrar composeVerb(Verbs(),
                               {"compose", "the dial string of a card's sequence", Compose});
cli::VerbRegistrar sequenceVerb(Verbs(),
                                {"sequence", "list, decode or encode dialing sequences", Sequence});

}  // namespace
}  // namespace zorvex::data_tool
