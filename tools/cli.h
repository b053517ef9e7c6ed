// Small helpers shared by the command-line tools: verb tables, errors and exit codes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvex::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

using Args = std::vector<std::string>;

struct Verb {
  std::string name;                          // "dump", "reg"
  std::string summary;                       // one line for --help
  std::function<int(const Args& args)> run;  // args after the verb
};

// Verbs register themselves at start-up from their own source files.
struct VerbRegistrar {
  VerbRegistrar(std::vector<Verb>& table, Verb verb);
};

// Runs the tool: --help / -h, unknown verbs and a missing verb are usage errors (exit 2).
int RunTool(std::string_view tool, std::string_view about, const std::vector<Verb>& verbs, int argc,
            char** argv);

// "TOOL: message" on stderr; returns code.
int Fail(std::string_view tool, const std::string& message, int code = kExitFailure);

// Option parsing for verbs: --name VALUE or --name=VALUE; flags without value.
class Options {
 public:
  explicit Options(const Args& args) : args_(args) {}
  // Takes --name's value out of the argument list; false when absent.
  bool Take(std::string_view name, std::string* value);
  bool TakeFlag(std::string_view name);
  // What remains: positional arguments. Error text for a leftover "--x".
  const Args& rest() const { return args_; }
  std::string UnknownOption() const;

 private:
  Args args_;
};

// True when the arguments ask for help (--help or -h anywhere).
bool WantsHelp(const Args& args);

// Two hex digits per byte, either case; blanks may separate bytes. nullopt on anything else.
std::optional<std::vector<uint8_t>> ParseHex(std::string_view text);
// Lower-case hex, two digits per byte, separator between bytes.
std::string Hex(std::span<const uint8_t> bytes, std::string_view separator = "");
// A JSON string literal of UTF-8 text (quotes, backslashes and control characters escaped).
std::string JsonString(std::string_view utf8);

// A decimal number of digits only, at most max.
std::optional<uint32_t> ParseUnsigned(std::string_view text, uint32_t max);

}  // namespace zorvex::cli
