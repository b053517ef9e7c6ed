// The update tool's command line, as the Update page builds it (one line, six arguments):
//
//   BASE "INSTALLDIR\" INDEX "INSTALLDIR\" "TEMPDIR" "INSTALLDIR\update.log"
//
// BASE is the server's address ending in "/zorvex", INDEX the index file's name
// ("update.xml"). Quotes only bound an argument: a backslash before a quote is an ordinary
// character, as the installation directory ends with one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvex::update {

struct UpdateArgs {
  std::u16string server;      // base address
  std::u16string installDir;  // where the tool and the publisher's key live; ends with "\"
  std::u16string indexName;   // a plain file name
  std::u16string targetDir;   // where the data set is installed; ends with "\"
  std::u16string tempDir;     // ends with "\"; taken as the page passes it, left untouched:
                              // downloads stay in memory, so a stopped run leaves nothing
  std::u16string logPath;     // the log file
};

// Blanks separate arguments except inside double quotes; the quotes are dropped.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line);

// nullopt with *why when the arguments are not the six the tool expects.
std::optional<UpdateArgs> ParseUpdateArgs(const std::vector<std::u16string>& args,
                                          std::string* why);

}  // namespace zorvex::update
