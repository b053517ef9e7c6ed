// zorvex-device create: a new device with its registry, file system and the shipped tables.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/registry_schema.h"
#include "device/zorvex-device/verbs.h"
#include "platform/device.h"
#include "platform/device_services.h"
#include "platform/text.h"

namespace zorvex::device_tool {
namespace {

namespace fs = std::filesystem;
using platform::Device;

constexpr const char* kCreateHelp =
    "usage: zorvex-device create [--force] [--data DIR]\n\n"
    "Creates the device named by ZORVEX_DEVICE (default $XDG_DATA_HOME/zorvex/device): its\n"
    "registry, file system, run/ and secrets/ directories, the installation directory and the\n"
    "phone's state key, and copies the table files (*.dat) from DIR (default: the data\n"
    "directory next to this program's bin/) into the installation directory.\n\n"
    "  --force     remove an existing device first and start over\n"
    "  --data DIR  where the shipped table files are\n";

// What a device root may hold; --force removes only a directory made of these, so that a
// mistyped ZORVEX_DEVICE never wipes unrelated files.
const std::set<std::string>& DeviceEntries() {
  static const std::set<std::string> names = {"registry.db",
                                              "registry.db-wal",
                                              "registry.db-shm",
                                              "registry.db-journal",
                                              "registry.db-notify",
                                              "pim.vol",
                                              "pim.vol-wal",
                                              "pim.vol-shm",
                                              "pim.vol-journal",
                                              "fs",
                                              "run",
                                              "secrets"};
  return names;
}

fs::path DefaultDataDir() {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return (exe.parent_path() / ".." / "data").lexically_normal();
}

// The shipped table files of dir, sorted; error set when dir cannot be listed.
std::vector<fs::path> TableFiles(const fs::path& dir, std::string* error) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    *error = "no table directory " + dir.string() + " (build the data or name it with --data)";
    return out;
  }
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".dat" && it->is_regular_file(ec)) out.push_back(it->path());
  }
  if (ec) *error = dir.string() + ": " + ec.message();
  std::sort(out.begin(), out.end());
  return out;
}

// Empties root for --force. False with a message when root holds anything that is not part of
// a device (then nothing is removed).
bool RemoveOldDevice(const fs::path& root, std::string* error) {
  std::error_code ec;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!DeviceEntries().count(it->path().filename().string())) {
      *error = root.string() + " holds '" + it->path().filename().string() +
               "', which is not part of a device; not removing anything there";
      return false;
    }
    entries.push_back(it->path());
  }
  if (ec) {
    *error = root.string() + ": " + ec.message();
    return false;
  }
  for (const auto& e : entries) {
    fs::remove_all(e, ec);
    if (ec) {
      *error = "cannot remove " + e.string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

// Any device entry already in root: then create refuses without --force.
std::string ExistingEntry(const fs::path& root) {
  std::error_code ec;
  for (const auto& name : DeviceEntries()) {
    if (fs::exists(root / name, ec)) return name;
  }
  return {};
}

bool MakeDirectory(const fs::path& dir, fs::perms mode, std::string* error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!ec) fs::permissions(dir, mode, ec);
  if (ec) *error = "cannot create " + dir.string() + ": " + ec.message();
  return !ec;
}

// The registry a new device starts with: where the product is installed, and an idle phone.
bool WriteFirstRegistry(const Device& device, std::string* error) {
  auto reg = platform::OpenDeviceRegistry(device, error);
  if (!reg) return false;
  bool ok = schema::Write(*reg, schema::kInstallDir, schema::kDefaultInstallDir) &&
            schema::Write(*reg, schema::kStatus, 0) && schema::Flush(*reg, schema::kSettingsKey);
  if (!ok) *error = device.RegistryDb().string() + ": cannot write the first registry values";
  return ok;
}

int Create(const cli::Args& args) {
  cli::Options opts(args);
  if (opts.TakeFlag("--help") || opts.TakeFlag("-h")) {
    std::fputs(kCreateHelp, stdout);
    return cli::kExitOk;
  }
  bool force = opts.TakeFlag("--force");
  std::string dataArg;
  bool haveData = opts.Take("--data", &dataArg);
  if (auto unknown = opts.UnknownOption(); !unknown.empty()) {
    return cli::Fail(kTool, "create: " + unknown, cli::kExitUsage);
  }
  if (!opts.rest().empty()) {
    return cli::Fail(kTool, "create: unexpected argument '" + opts.rest()[0] + "'",
                     cli::kExitUsage);
  }

  std::string error;
  auto rootPath = platform::DeviceRootFromEnvironment(&error);
  if (!rootPath) return cli::Fail(kTool, error);
  Device device(*rootPath);
  const fs::path& root = device.Root();

  // Everything that can be checked is checked before anything is removed or written.
  fs::path dataDir = haveData ? fs::absolute(dataArg) : DefaultDataDir();
  auto tables = TableFiles(dataDir, &error);
  if (!error.empty()) return cli::Fail(kTool, error);
  std::error_code ec;
  if (fs::exists(root, ec) && !fs::is_directory(root, ec)) {
    return cli::Fail(kTool, root.string() + " exists and is not a directory");
  }
  auto existing = ExistingEntry(root);
  if (!existing.empty() && !force) {
    return cli::Fail(kTool, "a device already exists at " + root.string() + " (found '" + existing +
                                "'); use --force to remove it and start over");
  }
  if (force && fs::is_directory(root, ec) && !RemoveOldDevice(root, &error)) {
    return cli::Fail(kTool, error);
  }

  using P = fs::perms;
  const P dirMode = P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec;
  if (!MakeDirectory(root, dirMode, &error) || !MakeDirectory(device.RunDir(), dirMode, &error) ||
      !MakeDirectory(device.SecretsDir(), P::owner_all, &error)) {
    return cli::Fail(kTool, error);
  }
  auto installDir = device.HostPath(schema::kDefaultInstallDir);
  if (!installDir || !MakeDirectory(*installDir, dirMode, &error)) {
    return cli::Fail(kTool, error.empty() ? "cannot map the installation directory" : error);
  }
  for (const auto& table : tables) {
    fs::copy_file(table, *installDir / table.filename(), fs::copy_options::overwrite_existing, ec);
    if (ec) return cli::Fail(kTool, "cannot copy " + table.string() + ": " + ec.message());
  }
  // The registry comes last: a create that failed earlier leaves no registry, so the
  // directory is never taken for a working device.
  if (!WriteFirstRegistry(device, &error)) return cli::Fail(kTool, error);

  std::printf("created device %s (%zu table files from %s)\n", root.c_str(), tables.size(),
              dataDir.c_str());
  if (tables.empty()) {
    std::fprintf(stderr, "%s: warning: no table files (*.dat) in %s\n", kTool.data(),
                 dataDir.c_str());
  }
  return cli::kExitOk;
}

cli::VerbRegistrar registrar(Verbs(),
                             {"create", "create a new device (--force starts over)", Create});

}  // namespace
}  // namespace zorvex::device_tool
