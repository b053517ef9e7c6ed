// Data sets for the update tests: the shipped tables, the demo update, a publisher that signs
// them as the real one does, and the installed set of a device.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "update/command_line.h"
#include "update/index.h"

namespace zorvex::test {

// Table files by name ("country.dat"), plain text as in data/.
using TableSet = std::map<std::string, std::string>;
// What a server publishes under /zorvex/: "update.xml" and the scrambled tables.
using Site = std::map<std::string, std::string>;

TableSet ReadPlainTables(const std::filesystem::path& dir);
TableSet ShippedTables();  // data/
TableSet DemoTables();     // data/ overlaid with data/update-demo/ (provider 4, "voxtera")
std::string Scramble(std::string plain);

struct Publisher {
  Publisher();
  update::PublicKey pub{};
  update::SecretKey secret{};

  Site Publish(const TableSet& tables, uint32_t version) const;
  // The index of a site's tables, before signing.
  static update::UpdateIndex IndexOf(const Site& site, uint32_t version);
  std::string Sign(const update::UpdateIndex& index) const;
};

inline constexpr std::u16string_view kInstallDir = u"\\Program Files\\Orvane\\Zorvex\\";
inline constexpr std::u16string_view kTempDir = u"\\Temp\\Zorvex\\";
inline constexpr std::u16string_view kLogPath = u"\\Program Files\\Orvane\\Zorvex\\update.log";

// The six arguments the Update page passes, for a server base address.
update::UpdateArgs PageArgs(const std::string& server);
// The same as the one command line the page builds.
std::string PageCommandLine(const std::string& server);

// Installs tables (scrambled) into the installation directory with the publisher's key and
// "DataVersion".
void InstallSet(platform::FileSystem& files, platform::Registry& registry, const TableSet& tables,
                const update::PublicKey& key, uint32_t version);

// The installed bytes of every named table ("" when absent), for byte-for-byte comparisons.
std::map<std::string, std::string> InstalledTables(platform::FileSystem& files,
                                                   const std::vector<std::string>& names);
// The table names of both sets.
std::vector<std::string> TableNames(const TableSet& a, const TableSet& b);
// What InstalledTables reads when exactly `tables` is installed (absent names are "").
std::map<std::string, std::string> Expected(const TableSet& tables,
                                            const std::vector<std::string>& names);

std::string ReadString(platform::FileSystem& files, std::u16string_view path);

// A new scratch directory for a sweep of many runs, on a memory file system (/dev/shm) when
// there is one: a kill does not depend on the disk, and syncs cost nothing there.
std::filesystem::path MakeSweepScratch(const std::string& name);

// The same tables with the lines of each in reverse order: a set in which every table differs
// from the other set's, so that an update replaces them all.
TableSet Reversed(const TableSet& tables);

// The tables of dir as a program reads them: each loaded through the product's table loader
// (which first undoes what an interrupted update left in the directory) and named by the set it
// matches: "old", "new", "both" (the same in both sets) or "neither"; a table missing from dir
// matches the set that lacks it.
struct ReadSet {
  std::map<std::string, std::string> labels;
  std::string version;  // "old" or "new" when every table is of that set, else "mixed"
};
ReadSet ReadAsAProgramDoes(platform::FileSystem& files, std::u16string_view dir,
                           const TableSet& oldSet, const TableSet& newSet);

}  // namespace zorvex::test
