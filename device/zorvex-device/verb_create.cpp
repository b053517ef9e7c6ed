// zorvex-device create: a new device with its registry, file system and the shipped tables.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/registry_schema.h"
#include "device/zorvex-device/phone_choice.h"
#include "device/zorvex-device/verbs.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/faults/process_faults.h"
#include "platform/files/device_tree.h"
#include "platform/files/files.h"
#include "platform/files/host_files.h"
#include "platform/services/device_services.h"

namespace zorvex::device_tool {
namespace {

namespace fs = std::filesystem;
using platform::Device;

constexpr const char* kCreateHelp =
    "usage: zorvex-device create [--kind touch|keypad]%s [--force] [--data DIR]\n\n"
    "Creates the device named by ZORVEX_DEVICE (default $XDG_DATA_HOME/zorvex/device): its\n"
    "registry, file system, run/ and secrets/ directories, the installation directory and the\n"
    "phone's state key, and copies the table files (*.dat) from DIR (default: the data\n"
    "directory next to this program's bin/) into the installation directory. The device is\n"
    "private to its user: the directory is 0700, every file in it 0600. The directory must be\n"
    "new or empty.\n\n"
    "  --kind K    touch (default): a touch-screen phone; keypad: a phone with a keypad and\n"
    "              soft keys. 'install' puts in the builds of that kind, 'status' shows it.\n"
    "              A keypad phone:  zorvex-device create --kind keypad\n"
    "                               zorvex-device install build/package\n"
    "%s"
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
                                              "secrets",
                                              "kind",
                                              "phone"};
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

// Creates dir (and missing parents) and gives dir itself the owner-only mode.
bool MakePrivateDirectory(const fs::path& dir, std::string* error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!ec) fs::permissions(dir, fs::perms::owner_all, ec);
  if (ec) *error = "cannot create " + dir.string() + ": " + ec.message();
  return !ec;
}

// True when root exists and holds anything at all.
bool HoldsAnything(const fs::path& root) {
  std::error_code ec;
  return fs::is_directory(root, ec) && fs::directory_iterator(root, ec) != fs::directory_iterator();
}

// The registry a new device starts with: where the product is installed, and an idle phone.
bool WriteFirstRegistry(const Device& device, std::string* error) {
  auto reg = platform::WithProcessFaults(platform::OpenDeviceRegistry(device, error));
  if (!reg) return false;
  bool ok = schema::Write(*reg, schema::kInstallDir, schema::kDefaultInstallDir) &&
            schema::Write(*reg, schema::kStatus, 0) && schema::Flush(*reg, schema::kSettingsKey);
  if (!ok) *error = device.RegistryDb().string() + ": cannot write the first registry values";
  return ok;
}

int Create(const cli::Args& args) {
  cli::Options opts(args);
  if (opts.TakeFlag("--help") || opts.TakeFlag("-h")) {
    std::printf(kCreateHelp, kPhoneOptionsUsage, kPhoneOptionsHelp);
    return cli::kExitOk;
  }
  bool force = opts.TakeFlag("--force");
  std::string kindArg = "touch";
  opts.Take("--kind", &kindArg);
  auto kind = platform::ParseDeviceKind(kindArg);
  if (!kind) {
    return cli::Fail(kTool, "create: --kind wants touch or keypad, not '" + kindArg + "'",
                     cli::kExitUsage);
  }
  std::string phoneError;
  auto phone = TakePhoneOptions(opts, &phoneError);
  if (!phone) return cli::Fail(kTool, "create: " + phoneError, cli::kExitUsage);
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
  if (existing.empty() && HoldsAnything(root)) {
    return cli::Fail(kTool, root.string() +
                                " is not empty and holds no device; name a new or empty "
                                "directory with ZORVEX_DEVICE");
  }
  if (force && fs::is_directory(root, ec) && !RemoveOldDevice(root, &error)) {
    return cli::Fail(kTool, error);
  }

  // Owner only: during a card call the device holds what must stay the user's own.
  if (!MakePrivateDirectory(root, &error) || !MakePrivateDirectory(device.RunDir(), &error) ||
      !MakePrivateDirectory(device.SecretsDir(), &error) ||
      !MakePrivateDirectory(device.FsRoot(), &error)) {
    return cli::Fail(kTool, error);
  }
  platform::DeviceTree tree(device.FsRoot());
  if (!tree.CreateDirectories(schema::kDefaultInstallDir)) {
    return cli::Fail(kTool,
                     "cannot create the installation directory in " + device.FsRoot().string());
  }
  for (const auto& table : tables) {
    auto bytes = platform::ReadHostFile(table);
    std::u16string target = std::u16string(schema::kDefaultInstallDir) +
                            platform::Utf8ToUtf16(table.filename().string());
    if (bytes.status != platform::ReadStatus::Ok || !tree.Write(target, bytes.bytes, 0600)) {
      return cli::Fail(kTool, "cannot copy " + table.string() + " into the device");
    }
  }
  std::string kindText = std::string(platform::DeviceKindName(*kind)) + "\n";
  if (!platform::WriteHostFileAtomically(
          device.KindFile(), {reinterpret_cast<const uint8_t*>(kindText.data()), kindText.size()},
          0600)) {
    return cli::Fail(kTool, "cannot write " + device.KindFile().string());
  }
  if (phone->kind != platform::PhoneKind::Radio &&
      !platform::WriteDevicePhone(device, *phone, &error)) {
    return cli::Fail(kTool, error);
  }
  // The registry comes last: a create that failed earlier leaves no registry, so the
  // directory is never taken for a working device.
  if (!WriteFirstRegistry(device, &error)) return cli::Fail(kTool, error);

  std::printf("created %s device %s (%zu table files from %s)%s\n",
              platform::DeviceKindName(*kind).data(), root.c_str(), tables.size(), dataDir.c_str(),
              phone->kind == platform::PhoneKind::Ofono ? "; its phone is oFono" : "");
  if (tables.empty()) {
    std::fprintf(stderr, "%s: warning: no table files (*.dat) in %s\n", kTool.data(),
                 dataDir.c_str());
  }
  return cli::kExitOk;
}

cli::VerbRegistrar registrar(Verbs(),
                             {"create",
                              "create a new device (--kind touch|keypad, --phone radio|ofono, "
                              "--force)",
                              Create});

}  // namespace
}  // namespace zorvex::device_tool
