/*
 * Turns the tool's command line into checked UpdateArgs. SplitCommandLine cuts one line into
 * arguments, and main uses it when the device passes the whole line as a single argument.
 * ParseUpdateArgs then requires exactly six arguments. It appends a backslash to the three
 * directories, refuses an index name that could leave its directory, and requires every path, the
 * log file included, to start with a backslash.
 */
#include "update/command_line.h"

#include "platform/base/text.h"

namespace zorvex::update {
namespace {

std::u16string WithBackslash(std::u16string dir) {
  // An empty directory stays empty, so the device-path check below refuses it instead of turning
  // it into "\".
  if (!dir.empty() && dir.back() != u'\\') dir += u'\\';
  return dir;
}

bool IsDevicePath(std::u16string_view path) { return !path.empty() && path.front() == u'\\'; }

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> args;
  std::u16string current;
  // started marks that an argument has begun even if it holds no characters, so `a "" b` gives
  // three arguments ("a", "", "b"), while a run of blanks gives none. A quote anywhere only
  // toggles quoting, so `x"y z"w` is one argument, "xy zw".
  bool inQuotes = false, started = false;
  for (char16_t c : line) {
    if (c == u'"') {
      inQuotes = !inQuotes;
      started = true;
    } else if ((c == u' ' || c == u'\t') && !inQuotes) {
      if (started) args.push_back(std::move(current));
      current.clear();
      started = false;
    } else {
      current += c;
      started = true;
    }
  }
  if (started) args.push_back(std::move(current));
  return args;
}

std::optional<UpdateArgs> ParseUpdateArgs(const std::vector<std::u16string>& args,
                                          std::string* why) {
  if (args.size() != 6) {
    *why =
        "expects 6 arguments (server, installation directory, index name, target directory, "
        "temporary directory, log file), got " +
        std::to_string(args.size());
    return std::nullopt;
  }
  UpdateArgs out{
      args[0], WithBackslash(args[1]), args[2], WithBackslash(args[3]), WithBackslash(args[4]),
      args[5]};
  // Refusing '\\', '/', ':' and ".." keeps the index name a single file name.
  if (out.indexName.empty() || out.indexName.find_first_of(u"\\/:") != std::u16string::npos ||
      out.indexName.find(u"..") != std::u16string::npos) {
    *why = "the index name must be a plain file name: " + platform::Utf16ToUtf8(out.indexName);
    return std::nullopt;
  }
  // The log path gets no backslash appended, but it must still be a device path.
  for (const std::u16string* path : {&out.installDir, &out.targetDir, &out.tempDir, &out.logPath}) {
    if (!IsDevicePath(*path)) {
      *why = "not a device path: \"" + platform::Utf16ToUtf8(*path) + "\"";
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace zorvex::update
