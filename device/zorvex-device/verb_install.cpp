// zorvex-device install PACKAGE | uninstall [PACKAGE]: the device's package installer. Copies a
// package's files into the device file system, writes its registry entries and runs its setup
// library's hooks around that; uninstall runs the removal hooks and takes everything away
// again. What was installed is recorded in the device ("\Windows\AppMgr\<package>\"), so that
// uninstall needs nothing but the device.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "device/zorvex-device/package_manifest.h"
#include "device/zorvex-device/verbs.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/faults/process_faults.h"
#include "platform/files/device_files.h"
#include "platform/files/device_tree.h"
#include "platform/files/files.h"
#include "platform/files/host_files.h"
#include "platform/process/process.h"
#include "platform/registry/reg_key.h"
#include "platform/services/device_services.h"
#include "platform/shell/device_shell.h"

namespace zorvex::device_tool {
namespace {

namespace fs = std::filesystem;
using platform::Device;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

constexpr const char* kManifestName = "package.manifest";
constexpr std::u16string_view kRecordRoot = u"\\Windows\\AppMgr\\";
constexpr std::u16string_view kRecordSetup = u"setup.dll";
constexpr std::u16string_view kRecordManifest = u"package.manifest";

std::optional<std::string> ReadText(const fs::path& path, std::string* error) {
  auto r = platform::ReadHostFile(path);
  if (r.status != platform::ReadStatus::Ok) {
    *error = "cannot read " + path.string();
    return std::nullopt;
  }
  return std::string(r.bytes.begin(), r.bytes.end());
}

std::u16string InstallDirOf(const Manifest& m) {
  for (const auto& v : m.values) {
    if (platform::EqualsNoCase(v.name, u"InstallDir") && v.type == platform::RegType::Sz) {
      return v.text;
    }
  }
  return {};
}

std::u16string RecordDir(const Manifest& m) { return std::u16string(kRecordRoot) + m.name; }

// --- Setup hooks ---------------------------------------------------------------------------

struct SetupLibrary {
  std::unique_ptr<platform::Library> library;
  platform::InstallInitFn installInit = nullptr;
  platform::InstallExitFn installExit = nullptr;
  platform::UninstallInitFn uninstallInit = nullptr;
  platform::UninstallExitFn uninstallExit = nullptr;
};

std::optional<SetupLibrary> LoadSetup(platform::Processes& processes,
                                      std::u16string_view devicePath, std::string* error) {
  SetupLibrary s;
  s.library = processes.LoadLibrary(devicePath, u"", error);
  if (!s.library) return std::nullopt;
  s.installInit = reinterpret_cast<platform::InstallInitFn>(s.library->FindExport("Install_Init"));
  s.installExit = reinterpret_cast<platform::InstallExitFn>(s.library->FindExport("Install_Exit"));
  s.uninstallInit =
      reinterpret_cast<platform::UninstallInitFn>(s.library->FindExport("Uninstall_Init"));
  s.uninstallExit =
      reinterpret_cast<platform::UninstallExitFn>(s.library->FindExport("Uninstall_Exit"));
  if (!s.installInit || !s.installExit || !s.uninstallInit || !s.uninstallExit) {
    *error = "the setup library " + Utf16ToUtf8(devicePath) +
             " lacks one of Install_Init, Install_Exit, Uninstall_Init, Uninstall_Exit";
    return std::nullopt;
  }
  return s;
}

// Calls DllRegisterServer or DllUnregisterServer of each self-registering library. Neither
// reports a failure (both answer S_OK whatever happened), so the registry failures of this
// process during the calls tell: false when one was met, or a library or its export is missing.
bool RunRegistration(platform::Processes& processes, const Manifest& m, const char* exportName) {
  const uint64_t failuresBefore = platform::RegistryFailuresInProcess();
  bool found = true;
  for (const auto& path : m.selfRegistering) {
    std::string error;
    auto lib = processes.LoadLibrary(path, u"", &error);
    auto fn = lib ? reinterpret_cast<int32_t (*)()>(lib->FindExport(exportName)) : nullptr;
    if (fn) {
      fn();
    } else {
      found = false;
      std::cerr << kTool << ": warning: " << Utf16ToUtf8(path) << ": no " << exportName
                << (error.empty() ? "" : " (" + error + ")") << "\n";
    }
  }
  return found && platform::RegistryFailuresInProcess() == failuresBefore;
}

// --- Registry keys ---------------------------------------------------------------------

std::u16string ParentKey(const std::u16string& key) {
  auto at = key.find_last_of(u'\\');
  return at == std::u16string::npos || at == 0 ? std::u16string() : key.substr(0, at);
}

// Deletes the key when it is left without values and subkeys; false when that delete failed
// or the key could not be read. A key that could not be listed is never deleted: it may hold
// what is not ours. *unreadable (when given) is set for such a key.
bool DeleteKeyIfEmpty(platform::Registry& registry, platform::Hive hive, const std::u16string& key,
                      bool* unreadable = nullptr) {
  std::vector<platform::RegValue> values;
  std::vector<std::u16string> subkeys;
  platform::RegResult r = registry.ListValues(hive, key, &values);
  if (r == platform::RegResult::Ok) r = registry.ListSubkeys(hive, key, &subkeys);
  if (r == platform::RegResult::NotFound) return true;
  if (r != platform::RegResult::Ok) {
    std::cerr << kTool << ": warning: cannot read the registry key "
              << Utf16ToUtf8(platform::HiveName(hive)) << "\\" << Utf16ToUtf8(key)
              << "; it is left as it is\n";
    if (unreadable) *unreadable = true;
    return false;
  }
  if (!values.empty() || !subkeys.empty()) return true;
  return registry.DeleteKey(hive, key) != platform::RegResult::Failed;
}

// The installer's answers to the setup library's questions: a line on the terminal and the
// answer the user gave on the command line; a restart runs the device's stop and start.
void InstallShellHooks(bool restartAnswer) {
  platform::SetMessageBoxHandler([restartAnswer](uintptr_t, std::u16string_view text,
                                                 std::u16string_view caption, uint32_t type) {
    std::string shown = Utf16ToUtf8(text);
    for (char& c : shown) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    bool question = (type & 0xF) == platform::kMbYesNo;
    std::cout << Utf16ToUtf8(caption) << ": " << shown
              << (question ? (restartAnswer ? " -> yes" : " -> no (use --restart yes)") : "")
              << "\n";
    return question && restartAnswer ? platform::kIdYes : platform::kIdNo;
  });
  platform::SetRestartHandler([] {
    int rc = cli::kExitOk;
    for (const char* name : {"stop", "start"}) {
      for (const auto& verb : Verbs()) {
        if (verb.name == name) rc |= verb.run({});
      }
    }
    return rc == cli::kExitOk;
  });
}

bool ParseRestart(cli::Options& opts, bool* restart, std::string* error) {
  std::string v;
  if (!opts.Take("--restart", &v)) return true;
  if (v != "yes" && v != "no") {
    *error = "--restart wants yes or no";
    return false;
  }
  *restart = v == "yes";
  return true;
}

// --- install -------------------------------------------------------------------------------

constexpr const char* kInstallHelp =
    "usage: zorvex-device install PACKAGE [--restart yes|no]\n\n"
    "Installs the package directory PACKAGE (with its package.manifest) into the device:\n"
    "calls the setup library's Install_Init, copies every file (atomically), writes the\n"
    "registry entries, registers the self-registering libraries, records what was installed\n"
    "and calls Install_Exit (which starts the service). When the setup asks to restart the\n"
    "device, --restart says the answer (default no); yes restarts the device's programs.\n\n"
    "When any of it fails (a file, a registry entry, the registration, the record), the\n"
    "install exits non-zero, the service is not started, and a first installation is taken\n"
    "back; over an earlier installation it says that one is now incomplete.\n\n"
    "The package holds the builds of both kinds of phone; the device gets those of its kind\n"
    "(see 'create --kind'): a keypad device the keypad call-time dialog as Dialgate.exe and\n"
    "the keypad setup library. A keypad phone:\n"
    "  zorvex-device create --kind keypad && zorvex-device install build/package\n"
    "A package that holds a symbolic link is refused.\n";

struct LoadedFile {
  std::u16string devicePath;
  std::vector<uint8_t> bytes;
  unsigned mode;
};

// The first symbolic link inside the package directory, or empty: a package is plain files,
// and a link could make the installer copy something from elsewhere on the host.
std::string SymlinkInPackage(const fs::path& packageDir) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(packageDir, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_symlink(ec)) return it->path().string();
  }
  return {};
}

// What an installation wrote, so that a first installation that fails can be taken back.
using KeySet = std::set<std::pair<platform::Hive, std::u16string>>;  // normalized key paths
struct Written {
  // Every key of the registry before the installation; nullopt when they could not all be
  // read, and then no key is taken back (it might have been there before).
  std::optional<KeySet> keysBefore;
  std::vector<std::u16string> files;
  // Each value written, with the value it replaced (none when it was not there).
  std::vector<std::pair<const RegEntry*, std::optional<platform::RegValue>>> values;
  bool registered = false;
};

// False when a key could not be listed (a key deleted meanwhile is no failure).
bool CollectKeys(platform::Registry& registry, platform::Hive hive, const std::u16string& key,
                 KeySet* out) {
  std::vector<std::u16string> subkeys;
  platform::RegResult r = registry.ListSubkeys(hive, key, &subkeys);
  if (r != platform::RegResult::Ok) return r == platform::RegResult::NotFound;
  bool whole = true;
  for (const auto& sub : subkeys) {
    auto path = platform::NormalizeKeyPath(key.empty() ? sub : key + u"\\" + sub);
    out->insert({hive, path});
    whole = CollectKeys(registry, hive, path, out) && whole;
  }
  return whole;
}

// Every key of the registry; nullopt when some could not be listed.
std::optional<KeySet> AllKeys(platform::Registry& registry) {
  KeySet keys;
  for (platform::Hive hive :
       {platform::Hive::ClassesRoot, platform::Hive::CurrentUser, platform::Hive::LocalMachine}) {
    if (!CollectKeys(registry, hive, u"", &keys)) return std::nullopt;
  }
  return keys;
}

// Takes back what a failed first installation wrote: its registration, its files, its values
// (those it replaced are put back) and the keys it made (the registration's as well). False
// when something of it could not be taken back.
bool TakeBack(platform::Processes& processes, const platform::DeviceTree& tree,
              platform::Registry& registry, const Manifest& m, const Written& written) {
  bool ok = !written.registered || RunRegistration(processes, m, "DllUnregisterServer");
  for (const auto& path : written.files) ok &= tree.Remove(path);
  for (const auto& [v, before] : written.values) {
    ok &= (before ? registry.SetValue(v->hive, v->key, v->name, before->type, before->data)
                  : registry.DeleteValue(v->hive, v->key, v->name)) != platform::RegResult::Failed;
  }
  // The keys made since, deepest first: a parent is empty by the time its turn comes.
  std::vector<std::pair<platform::Hive, std::u16string>> made;
  std::optional<KeySet> keysNow = AllKeys(registry);
  if (!written.keysBefore || !keysNow) {
    std::cerr << kTool << ": warning: cannot read the registry's keys; the keys the "
              << "installation made are left\n";
    ok = false;
  } else {
    for (const auto& key : *keysNow) {
      if (!written.keysBefore->count(key)) made.push_back(key);
    }
  }
  std::stable_sort(made.begin(), made.end(),
                   [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
  for (const auto& [hive, key] : made) ok &= DeleteKeyIfEmpty(registry, hive, key);
  for (platform::Hive hive :
       {platform::Hive::ClassesRoot, platform::Hive::CurrentUser, platform::Hive::LocalMachine}) {
    ok &= registry.Flush(hive, u"") == platform::RegResult::Ok;
  }
  return ok;
}

// A package read and checked whole before the device changes: its manifest, and every file it
// brings, the setup library first.
struct Package {
  Manifest manifest;
  std::vector<LoadedFile> files;
  std::u16string setupPath;  // where the setup library goes: the package's record directory
};

// Reads the package in packageDir for a device of this kind. nullopt, with *error set, when a
// part of it is missing, unreadable or unsafe; nothing has been written then.
std::optional<Package> ReadPackage(const fs::path& packageDir, platform::DeviceKind kind,
                                   std::string* error) {
  if (auto link = SymlinkInPackage(packageDir); !link.empty()) {
    *error = "install: the package holds a symbolic link (" + link + "); packages are plain files";
    return std::nullopt;
  }
  auto text = ReadText(packageDir / kManifestName, error);
  if (!text) return std::nullopt;
  auto m = ParseManifest(*text, (packageDir / kManifestName).string(), kind, error);
  if (!m) return std::nullopt;
  if (m->setup.empty()) {
    *error = "install: the package names no setup library for a " +
             std::string(platform::DeviceKindName(kind)) + " device";
    return std::nullopt;
  }
  Package package{std::move(*m), {}, {}};
  const platform::DeviceTree tree(packageDir);
  auto load = [&](const std::string& source, std::u16string_view devicePath) -> bool {
    if (!platform::DevicePathComponents(devicePath).value_or(std::vector<std::string>{}).size()) {
      *error = "refused device path " + Utf16ToUtf8(devicePath);
      return false;
    }
    auto fd = tree.OpenRegularForRead(Utf8ToUtf16(source));
    auto r = fd ? platform::ReadOpenFile(fd.get(), UINT64_MAX) : platform::ReadResult{};
    if (r.status != platform::ReadStatus::Ok) {
      *error = "cannot read " + (packageDir / source).string();
      return false;
    }
    struct stat st {};
    bool exec = ::fstat(fd.get(), &st) == 0 && (st.st_mode & S_IXUSR);
    package.files.push_back({std::u16string(devicePath), std::move(r.bytes), exec ? 0700u : 0600u});
    return true;
  };
  package.setupPath = RecordDir(package.manifest) + u"\\" + std::u16string(kRecordSetup);
  if (!load(package.manifest.setup, package.setupPath)) return std::nullopt;
  for (const auto& f : package.manifest.files) {
    if (!load(f.source, f.devicePath)) return std::nullopt;
  }
  return package;
}

// What went wrong while the package was written; nothing when it all went in.
struct WriteFaults {
  uint16_t files = 0, values = 0, keys = 0;
  bool flushed = true, registered = true, recorded = true;

  // In words, faults joined by "; "; empty when there were none.
  std::string Said() const {
    std::string said;
    auto fault = [&said](const std::string& what) { said += (said.empty() ? "" : "; ") + what; };
    auto count = [](int n, const char* one, const char* many) {
      return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (files) fault(count(files, "file", "files") + " could not be written");
    if (keys + values) {
      fault(count(keys + values, "registry entry", "registry entries") + " could not be written");
    }
    if (!flushed) fault("the registry could not be flushed");
    if (!registered) fault("the self-registration of its libraries failed");
    if (!recorded) fault("the record of the installation could not be written");
    return said;
  }
};

// Every write stays beneath fs/: a link planted in the device is not followed.
bool WriteFile(platform::FileSystem& files, const LoadedFile& f) {
  return files.InstallFile(f.devicePath, f.bytes, f.mode);
}

// Writes the package's files (all but the setup library, already there) and registry values,
// registers its libraries and, last, records the installation: the record is what says that the
// package is installed. Goes on past a failure, counting it; *written keeps what went in.
WriteFaults WritePackage(platform::FileSystem& files, platform::Registry& registry,
                         platform::Processes& processes, const Package& package,
                         const std::u16string& recordManifest, Written* written) {
  const Manifest& m = package.manifest;
  WriteFaults faults;
  for (size_t i = 1; i < package.files.size(); ++i) {
    const LoadedFile& file = package.files[i];
    if (WriteFile(files, file)) {
      written->files.push_back(file.devicePath);
    } else {
      ++faults.files;
      std::cerr << kTool << ": warning: cannot write " << Utf16ToUtf8(file.devicePath) << "\n";
    }
  }
  for (const auto& v : m.values) {
    platform::RegValue before;
    const bool existed =
        registry.QueryValue(v.hive, v.key, v.name, &before) == platform::RegResult::Ok;
    if (registry.CreateKey(v.hive, v.key) != platform::RegResult::Ok) {
      ++faults.keys;
      continue;
    }
    auto key = platform::RegKey::Open(registry, v.hive, v.key);
    bool ok = key && (v.type == platform::RegType::Dword ? key->WriteDword(v.name, v.dword)
                                                         : key->WriteString(v.name, v.text));
    if (ok) {
      written->values.push_back({&v, existed ? std::optional(before) : std::nullopt});
    } else {
      ++faults.values;
    }
  }
  for (const auto& v : m.values) {
    faults.flushed &= registry.Flush(v.hive, v.key) == platform::RegResult::Ok;
  }
  written->registered = !m.selfRegistering.empty();
  faults.registered = RunRegistration(processes, m, "DllRegisterServer");
  std::vector<uint8_t> recordBytes(m.text.begin(), m.text.end());
  faults.recorded = files.InstallFile(recordManifest, recordBytes, 0600);
  return faults;
}

int Install(const cli::Args& args) {
  cli::Options opts(args);
  if (opts.TakeFlag("--help") || opts.TakeFlag("-h")) {
    std::cout << kInstallHelp;
    return cli::kExitOk;
  }
  bool restart = false;
  std::string error;
  if (!ParseRestart(opts, &restart, &error)) return cli::Fail(kTool, "install: " + error, 2);
  if (auto bad = opts.UnknownOption(); !bad.empty()) return cli::Fail(kTool, "install: " + bad, 2);
  if (opts.rest().size() != 1) return cli::Fail(kTool, "install: wants one PACKAGE directory", 2);

  // Everything is read and checked before the device changes.
  auto device = platform::OpenDeviceFromEnvironment(&error);
  if (!device) return cli::Fail(kTool, error);
  const platform::DeviceKind kind = device->Kind();
  auto package = ReadPackage(opts.rest()[0], kind, &error);
  if (!package) return cli::Fail(kTool, error);
  const Manifest& m = package->manifest;
  auto registry = platform::WithProcessFaults(platform::OpenDeviceRegistry(*device, &error));
  if (!registry) return cli::Fail(kTool, error);

  // The setup library goes in first, so that the hooks run from the device as on the phone.
  const platform::DeviceTree tree(device->FsRoot());
  auto files = platform::WithProcessFaults(std::make_unique<platform::DeviceFileSystem>(*device));
  const std::u16string recordManifest = RecordDir(m) + u"\\" + std::u16string(kRecordManifest);
  const bool previously = tree.Exists(recordManifest);
  if (!WriteFile(*files, package->files[0])) {
    return cli::Fail(kTool, "cannot write " + Utf16ToUtf8(package->files[0].devicePath) + " in " +
                                device->FsRoot().string());
  }
  platform::DeviceProcesses processes(*device);
  auto setup = LoadSetup(processes, package->setupPath, &error);
  if (!setup) {
    if (!previously) tree.RemoveTree(RecordDir(m));
    return cli::Fail(kTool, error);
  }
  InstallShellHooks(restart);
  const std::u16string installDir = InstallDirOf(m);
  if (setup->installInit(0, 1, previously ? 1 : 0, installDir.c_str()) != 0) {
    setup.reset();
    if (!previously) tree.RemoveTree(RecordDir(m));
    return cli::Fail(kTool, "install: the setup library's Install_Init refused to go on");
  }

  Written written;
  if (!previously) written.keysBefore = AllKeys(*registry);
  const WriteFaults faults =
      WritePackage(*files, *registry, processes, *package, recordManifest, &written);
  const std::string failed = faults.Said();
  if (failed.empty()) {
    setup->installExit(0, installDir.c_str(), 0, faults.files, faults.keys, faults.values, 0);
    std::cout << "installed " << Utf16ToUtf8(m.name) << " (" << platform::DeviceKindName(kind)
              << " build): " << (package->files.size() - 1) << " files, " << m.values.size()
              << " registry values\n";
    return cli::kExitOk;
  }
  // The service is not started on an incomplete installation. Over an earlier one nothing can
  // be given back (its files are replaced); a first one is taken away again.
  setup.reset();
  if (previously) {
    return cli::Fail(kTool, "install: " + failed + "; the installation of " + Utf16ToUtf8(m.name) +
                                " is incomplete: install it again, or uninstall it");
  }
  const bool takenBack =
      TakeBack(processes, tree, *registry, m, written) && tree.RemoveTree(RecordDir(m));
  return cli::Fail(kTool, "install: " + failed +
                              (takenBack ? "; nothing of it was kept"
                                         : "; taking it back failed too: parts of it stay"));
}

// --- uninstall -----------------------------------------------------------------------------

constexpr const char* kUninstallHelp =
    "usage: zorvex-device uninstall [PACKAGE] [--purge]\n\n"
    "Removes an installed package: calls the setup library's Uninstall_Init (which stops the\n"
    "service), unregisters the self-registering libraries, removes the files and registry\n"
    "entries that were installed and calls Uninstall_Exit. Without PACKAGE the one package\n"
    "installed on the device is removed.\n\n"
    "What the user made is kept and listed: the files left in the installation directory\n"
    "(profiles, card settings, the protected PINs), the settings under the package's registry\n"
    "keys and the device's key material in secrets/.\n"
    "  --purge   remove those as well\n";

// The names of the packages recorded in the device.
std::vector<std::u16string> InstalledPackages(const platform::DeviceTree& tree) {
  std::vector<std::u16string> out;
  for (const auto& name : tree.ListDirectories(kRecordRoot)) {
    auto dir = std::u16string(kRecordRoot) + Utf8ToUtf16(name);
    if (tree.Exists(dir + u"\\" + std::u16string(kRecordManifest)))
      out.push_back(dir.substr(kRecordRoot.size()));
  }
  return out;
}

// What the user made that outlives the package: listed, and with purge removed.
struct UserData {
  std::vector<std::string> files;                               // in the installation dir
  std::vector<std::pair<platform::Hive, std::u16string>> keys;  // with values left
  std::vector<std::string> keyFiles;                            // in secrets/
};

UserData FindUserData(const Device& device, const platform::DeviceTree& tree,
                      platform::Registry& registry, const Manifest& m) {
  UserData u;
  const std::u16string installDir = InstallDirOf(m);
  if (!installDir.empty()) u.files = tree.ListFiles(installDir);
  for (const auto& v : m.values) {
    std::pair key{v.hive, v.key};
    if (registry.KeyExists(v.hive, v.key) &&
        std::find(u.keys.begin(), u.keys.end(), key) == u.keys.end()) {
      u.keys.push_back(key);
    }
  }
  std::error_code ec;
  for (fs::directory_iterator it(device.SecretsDir(), ec), end; !ec && it != end;
       it.increment(ec)) {
    u.keyFiles.push_back(it->path().filename().string());
  }
  return u;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Removes the user's data; false when something could not be removed.
bool Purge(const Device& device, const platform::DeviceTree& tree, platform::Registry& registry,
           const Manifest& m, const UserData& u) {
  bool ok = true;
  const std::u16string installDir = InstallDirOf(m);
  if (!installDir.empty() && tree.IsDirectory(installDir)) ok &= tree.RemoveTree(installDir);
  for (const auto& [hive, key] : u.keys) {
    ok &= registry.DeleteKey(hive, key) == platform::RegResult::Ok;
    for (auto parent = ParentKey(key); !parent.empty(); parent = ParentKey(parent)) {
      DeleteKeyIfEmpty(registry, hive, parent);
    }
    registry.Flush(hive, u"");
  }
  for (const auto& name : u.keyFiles) {
    std::error_code ec;
    fs::remove_all(device.SecretsDir() / name, ec);
    ok &= !ec;
  }
  return ok;
}

void ReportKept(const Device& device, platform::Registry& registry, const Manifest& m,
                const UserData& u) {
  if (u.files.empty() && u.keys.empty() && u.keyFiles.empty()) return;
  std::cout << "kept what the user made (uninstall --purge removes it):\n";
  if (!u.files.empty()) {
    std::cout << "  files in " << Utf16ToUtf8(InstallDirOf(m)) << ": " << Joined(u.files) << "\n";
  }
  for (const auto& [hive, key] : u.keys) {
    std::u16string shown;
    if (registry.DisplayPath(hive, key, &shown) != platform::RegResult::Ok) shown = key;
    if (!shown.empty() && shown[0] != u'\\') shown.insert(shown.begin(), u'\\');
    std::cout << "  registry key " << Utf16ToUtf8(platform::HiveName(hive) + shown) << "\n";
  }
  if (!u.keyFiles.empty()) {
    std::cout << "  key material in " << device.SecretsDir().string() << ": " << Joined(u.keyFiles)
              << "\n";
  }
}

int Uninstall(const cli::Args& args) {
  cli::Options opts(args);
  if (opts.TakeFlag("--help") || opts.TakeFlag("-h")) {
    std::cout << kUninstallHelp;
    return cli::kExitOk;
  }
  const bool purge = opts.TakeFlag("--purge");
  if (auto bad = opts.UnknownOption(); !bad.empty()) {
    return cli::Fail(kTool, "uninstall: " + bad, 2);
  }
  if (opts.rest().size() > 1) return cli::Fail(kTool, "uninstall: at most one PACKAGE", 2);
  std::string error;
  auto device = platform::OpenDeviceFromEnvironment(&error);
  if (!device) return cli::Fail(kTool, error);
  const platform::DeviceTree tree(device->FsRoot());

  std::u16string name;
  if (!opts.rest().empty()) {
    fs::path packageDir = opts.rest()[0];
    auto text = ReadText(packageDir / kManifestName, &error);
    if (!text) return cli::Fail(kTool, error);
    auto m = ParseManifest(*text, (packageDir / kManifestName).string(), std::nullopt, &error);
    if (!m) return cli::Fail(kTool, error);
    name = m->name;
  } else {
    auto installed = InstalledPackages(tree);
    if (installed.size() != 1) {
      return cli::Fail(kTool, installed.empty()
                                  ? "uninstall: no package is installed"
                                  : "uninstall: several packages are installed; name one");
    }
    name = installed[0];
  }
  const std::u16string recordDir = std::u16string(kRecordRoot) + name;
  const std::u16string recordManifest = recordDir + u"\\" + std::u16string(kRecordManifest);
  auto record = tree.Read(recordManifest);
  if (record.status != platform::ReadStatus::Ok) {
    return cli::Fail(kTool, "uninstall: " + Utf16ToUtf8(name) + " is not installed");
  }
  auto m = ParseManifest(std::string(record.bytes.begin(), record.bytes.end()),
                         Utf16ToUtf8(recordManifest), std::nullopt, &error);
  if (!m) return cli::Fail(kTool, error);
  auto registry = platform::WithProcessFaults(platform::OpenDeviceRegistry(*device, &error));
  if (!registry) return cli::Fail(kTool, error);

  platform::DeviceProcesses processes(*device);
  auto setup = LoadSetup(processes, recordDir + u"\\" + std::u16string(kRecordSetup), &error);
  if (!setup) return cli::Fail(kTool, error);
  InstallShellHooks(false);
  const std::u16string installDir = InstallDirOf(*m);
  if (setup->uninstallInit(0, installDir.c_str()) != 0) {
    return cli::Fail(kTool, "uninstall: the setup library's Uninstall_Init refused to go on");
  }
  RunRegistration(processes, *m, "DllUnregisterServer");

  for (const auto& f : m->files) tree.Remove(f.devicePath);
  for (const auto& v : m->values) registry->DeleteValue(v.hive, v.key, v.name);
  bool unreadable = false;
  for (const auto& v : m->values) DeleteKeyIfEmpty(*registry, v.hive, v.key, &unreadable);
  for (const auto& v : m->values) registry->Flush(v.hive, v.key);

  setup->uninstallExit(0);
  setup.reset();
  if (unreadable) {
    // The record stays, so that the uninstall can be run again to finish.
    return cli::Fail(kTool, "uninstall: " + Utf16ToUtf8(name) +
                                " was removed, but registry keys that could not be read were "
                                "left; run the uninstall again");
  }
  tree.RemoveTree(recordDir);
  UserData user = FindUserData(*device, tree, *registry, *m);
  if (purge && !Purge(*device, tree, *registry, *m, user)) {
    return cli::Fail(kTool, "uninstall: " + Utf16ToUtf8(name) +
                                " was removed, but not all of the user's data could be");
  }
  std::cout << "uninstalled " << Utf16ToUtf8(name) << (purge ? " and the user's data" : "") << "\n";
  if (!purge) {
    // An installation directory left empty goes with the package.
    if (!installDir.empty() && user.files.empty()) tree.Remove(installDir);
    ReportKept(*device, *registry, *m, user);
  }
  return cli::kExitOk;
}

cli::VerbRegistrar install(Verbs(), {"install", "install a package directory", Install});
cli::VerbRegistrar uninstall(Verbs(),
                             {"uninstall", "remove an installed package (--purge)", Uninstall});

}  // namespace
}  // namespace zorvex::device_tool
