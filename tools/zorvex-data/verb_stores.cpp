// zorvex-data store verbs: the user's profiles and card settings of a device, and publishing
// them into the registry defaults exactly as the settings applet's OK does.
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/publish.h"
#include "core/records.h"
#include "core/registry_schema.h"
#include "core/sequence.h"
#include "core/stores.h"
#include "platform/base/clock.h"
#include "platform/base/device.h"
#include "platform/base/env.h"
#include "platform/base/text.h"
#include "platform/faults/process_faults.h"
#include "platform/files/device_files.h"
#include "platform/files/files.h"
#include "platform/secrets/sodium_secrets.h"
#include "platform/services/device_services.h"
#include "tools/zorvex-data/secret_line.h"
#include "tools/zorvex-data/verbs.h"

namespace zorvex::data_tool {
namespace {

using cli::Args;
using cli::kExitFailure;
using cli::kExitOk;
using cli::kExitUsage;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

constexpr const char* kProfilesHelp =
    "usage: zorvex-data profiles list [--show-pin] [--json]\n"
    "       zorvex-data profiles add --name N --account A --provider ID [--home-country ID]\n"
    "                               [--pin P | --pin-stdin] [--accept-damaged]\n"
    "       zorvex-data profiles edit INDEX [the options of add]\n"
    "       zorvex-data profiles delete INDEX [--accept-damaged]\n"
    "       zorvex-data profiles select INDEX [--accept-damaged]\n\n"
    "The calling-card profiles of the device named by ZORVEX_DEVICE (profiles.dat in the\n"
    "installation directory). Name up to 31 characters, account number and PIN up to 15,\n"
    "of what the phone dials: the digits, * and #.\n"
    "The PIN is stored protected and printed only with --show-pin; --pin-stdin reads it from\n"
    "one line of standard input, out of sight of the process list (on a terminal it asks and\n"
    "does not echo). --provider is a card provider id of manufacturers.dat, --home-country a\n"
    "country id of country.dat (0: none).\n"
    "Deleting the selected profile selects the first remaining one. Changes reach the\n"
    "call-time dialog after 'zorvex-data publish'. A profiles.dat that is damaged (read only\n"
    "in part, a symbolic link, or its profiles.pin read only in part) is not saved over\n"
    "unless --accept-damaged is given; then it is first kept as profiles.dat.damaged-STAMP\n"
    "(its PINs in profiles.pin.damaged-STAMP). A change made by another program since this\n"
    "one read the files is never saved over: run the command again.\n";

constexpr const char* kCardsHelp =
    "usage: zorvex-data cards list [--json]\n"
    "       zorvex-data cards set --provider ID --location CODE --home CODE\n"
    "                             --kind international|local [--access NUMBER] [--sequence HEX]\n"
    "                             [--accept-damaged]\n\n"
    "The card settings of the device (settings.dat): for a card provider, the dialing code of\n"
    "the current location and that of the profile's home country, the access number (up to 19\n"
    "characters; a \"(comment)\" behind it is dropped, as the settings do) and dialing sequence\n"
    "(bytes as two hex digits each, blanks allowed between bytes, at most 127 bytes; see\n"
    "'zorvex-data sequence') for one kind of call. 'set' creates the record when there is none\n"
    "and changes only what is given; --sequence '' clears it.\n"
    "A damaged settings.dat is saved over only with --accept-damaged, after it is kept as\n"
    "settings.dat.damaged-STAMP.\n";

constexpr const char* kPublishHelp =
    "usage: zorvex-data publish [--enable 0|1] [--location ID] [--accept-damaged]\n\n"
    "Does what OK in the settings applet does: writes \"Enable\" (default 1), saves the\n"
    "profiles and card settings, writes \"CurrentLocation\" (--location: a country id of\n"
    "country.dat, not 0; default: the stored one) and publishes the selected profile and the\n"
    "card settings of that location into the registry defaults. When profiles.dat or\n"
    "settings.dat is damaged (read only in part) nothing is done unless --accept-damaged is\n"
    "given; then each damaged file is first kept beside itself as FILE.damaged-STAMP. The\n"
    "registry values are written in one transaction, and only once both files are saved: the\n"
    "call-time dialog sees the card published before or the new one, never a mix.\n";

int Usage(const std::string& message, const char* verb) {
  return cli::Fail(
      kTool,
      std::string(verb) + ": " + message + " (see " + std::string(kTool) + " " + verb + " --help)",
      kExitUsage);
}

// Takes --name VALUE; a --name without its value is a usage error (error set).
bool TakeValue(cli::Options& opts, std::string_view name, std::string* value, std::string* error) {
  if (opts.Take(name, value)) return true;
  for (const auto& a : opts.rest()) {
    if (a == name) *error = std::string(name) + " needs a value";
  }
  return false;
}

// The services of the device named by ZORVEX_DEVICE, and its two stores loaded.
struct Workspace {
  std::optional<platform::Device> device;
  std::unique_ptr<platform::FileSystem> files;
  std::unique_ptr<platform::Registry> registry;
  std::unique_ptr<platform::SodiumSecrets> secrets;
  platform::Env env;
  ProfileStore profiles;
  CardSettingsStore cards;
  ReferenceTables tables;

  std::string Where(std::u16string_view devicePath) const {
    auto host = device->HostPath(devicePath);
    return host ? host->string() : Utf16ToUtf8(devicePath);
  }
};

// Opens the device and loads both stores; a damaged file is reported (unless the caller
// reports it itself) and what it held is used.
std::unique_ptr<Workspace> OpenWorkspace(std::string* error, bool warnDamaged = true) {
  auto ws = std::make_unique<Workspace>();
  ws->device = platform::OpenDeviceFromEnvironment(error);
  if (!ws->device) return nullptr;
  ws->registry = platform::WithProcessFaults(platform::OpenDeviceRegistry(*ws->device, error));
  if (!ws->registry) return nullptr;
  ws->files =
      platform::WithProcessFaults(std::make_unique<platform::DeviceFileSystem>(*ws->device));
  ws->secrets = std::make_unique<platform::SodiumSecrets>(ws->device->SecretsDir());
  ws->env.registry = ws->registry.get();
  ws->env.files = ws->files.get();
  ws->env.secrets = ws->secrets.get();

  const std::u16string profilesPath = ResolveDataPath(*ws->registry, kProfilesFile);
  const std::u16string cardsPath = ResolveDataPath(*ws->registry, kCardSettingsFile);
  ws->profiles.Load(*ws->files, profilesPath);
  if (warnDamaged && ws->profiles.damage().damaged()) {
    std::fprintf(stderr, "%s: warning: %s is damaged; using its %zu whole profiles\n", kTool.data(),
                 ws->Where(profilesPath).c_str(), ws->profiles.size());
  }
  ws->cards.Load(*ws->files, cardsPath);
  if (warnDamaged && ws->cards.damage().damaged()) {
    std::fprintf(stderr, "%s: warning: %s is damaged; using its %zu whole records\n", kTool.data(),
                 ws->Where(cardsPath).c_str(), ws->cards.size());
  }
  return ws;
}

// A save over a file that was read only in part would drop what was not read: refused unless
// the user accepts it, and then the damaged file is kept beside itself first.
int AllowSavingOverDamaged(Workspace& ws, bool accept, bool profiles, bool cards) {
  std::string damaged;
  auto note = [&](DamagedFileGuard& guard, const std::u16string& path) {
    if (!guard.damaged()) return;
    damaged += (damaged.empty() ? "" : " and ") + ws.Where(path);
  };
  if (profiles) note(ws.profiles.damage(), ws.profiles.path());
  if (cards) note(ws.cards.damage(), ws.cards.path());
  if (damaged.empty()) return kExitOk;
  if (!accept) {
    return cli::Fail(kTool, damaged +
                                ": damaged, read only in part; nothing saved (--accept-damaged "
                                "saves what was read and keeps the damaged file beside it)");
  }
  const std::u16string stamp = DamagedStamp(platform::SystemClock().Now());
  ws.profiles.damage().Accept(stamp);
  ws.cards.damage().Accept(stamp);
  return kExitOk;
}

// Says where a damaged file went, once it was kept.
void ReportKeptCopies(Workspace& ws) {
  for (const DamagedFileGuard* guard : {&ws.profiles.damage(), &ws.cards.damage()}) {
    if (guard->keptCopy().empty()) continue;
    std::fprintf(stderr, "%s: warning: the damaged file was kept as %s\n", kTool.data(),
                 ws.Where(guard->keptCopy()).c_str());
  }
}

// After a listing: a store whose file is damaged (read only in part, or no regular file) is
// never shown as if it were all there, nor as missing.
int ListedDamaged(Workspace& ws, const DamagedFileGuard& guard, const std::u16string& path,
                  const char* what) {
  if (!guard.damaged()) return kExitOk;
  return cli::Fail(kTool, ws.Where(path) + ": damaged (read only in part, or no regular file); " +
                              "listed only the " + what + " that could be read");
}

std::string SaveErrorText(SaveError error) {
  switch (error) {
    case SaveError::None:
      break;
    case SaveError::NotLoaded:
      return "no path";
    case SaveError::DamagedFile:
      return "the file is damaged and the save was not accepted";
    case SaveError::CannotKeepCopy:
      return "the damaged file could not be kept beside itself";
    case SaveError::CannotProtect:
      return "a PIN could not be protected";
    case SaveError::CannotWrite:
      return "cannot write";
    case SaveError::Busy:
      return "another program is saving it; try again";
    case SaveError::Changed:
      return "another program changed it since it was read; nothing written over that change, "
             "run the command again";
  }
  return "cannot write";
}

int SaveProfiles(Workspace& ws) {
  bool saved = ws.profiles.Save(*ws.secrets);
  ReportKeptCopies(ws);
  if (saved) return kExitOk;
  return cli::Fail(kTool, "cannot save " + ws.Where(ws.profiles.path()) + ": " +
                              SaveErrorText(ws.profiles.lastSaveError()) +
                              " (the previous file is unchanged)");
}

// --- profiles ------------------------------------------------------------------------------

// What add and edit may change; unset members stay as they are.
struct ProfileChanges {
  std::optional<std::u16string> name, account, pin;
  std::optional<uint32_t> provider, homeCountry;
};

// Reads the options of add/edit; returns kExitOk or the usage error already reported.
int ReadProfileOptions(cli::Options& opts, const char* verb, ProfileChanges* out) {
  std::string error, value;
  struct TextOption {
    std::string_view flag;
    size_t maxChars;
    std::optional<std::u16string>* target;
  } texts[] = {{"--name", kProfileNameChars, &out->name},
               {"--account", kAccountNumberChars, &out->account},
               {"--pin", kPinChars, &out->pin}};
  for (const auto& t : texts) {
    if (TakeValue(opts, t.flag, &value, &error)) {
      std::u16string text = Utf8ToUtf16(value);
      if (text.size() > t.maxChars) {
        return Usage(std::string(t.flag) + " takes at most " + std::to_string(t.maxChars) +
                         " characters, not " + std::to_string(text.size()),
                     verb);
      }
      if (t.target != &out->name && !IsDialableCardNumber(text)) {
        return Usage(std::string(t.flag) + " takes only what the phone dials: digits, * and #",
                     verb);
      }
      *t.target = std::move(text);
    }
    if (!error.empty()) return Usage(error, verb);
  }
  if (opts.TakeFlag("--pin-stdin")) {
    if (out->pin) return Usage("give --pin or --pin-stdin, not both", verb);
    std::string line;
    if (!ReadSecretLine("PIN: ", &line, &error)) {
      return cli::Fail(kTool, std::string(verb) + ": --pin-stdin: " + error);
    }
    std::u16string pin = Utf8ToUtf16(line);
    if (pin.size() > kPinChars) {
      return Usage("the PIN takes at most 15 characters, not " + std::to_string(pin.size()), verb);
    }
    if (!IsDialableCardNumber(pin)) {
      return Usage("the PIN takes only what the phone dials: digits, * and #", verb);
    }
    out->pin = std::move(pin);
  }
  struct IdOption {
    std::string_view flag;
    std::optional<uint32_t>* target;
  } ids[] = {{"--provider", &out->provider}, {"--home-country", &out->homeCountry}};
  for (const auto& o : ids) {
    if (TakeValue(opts, o.flag, &value, &error)) {
      auto id = cli::ParseUnsigned(value, 0xFFFF);
      if (!id)
        return Usage(std::string(o.flag) + ": not an id from 0 to 65535: '" + value + "'", verb);
      *o.target = *id;
    }
    if (!error.empty()) return Usage(error, verb);
  }
  if (auto unknown = opts.UnknownOption(); !unknown.empty()) return Usage(unknown, verb);
  return kExitOk;
}

// Applies the changes; the home code follows the home country as the profile dialog does.
int ApplyProfileChanges(Workspace& ws, ProfileRecord& p, const ProfileChanges& c) {
  if (c.name) p.name.Assign(*c.name);
  if (c.account) p.accountNumber.Assign(*c.account);
  if (c.pin && !SetPin(p, *c.pin, *ws.secrets)) {
    return cli::Fail(kTool, "cannot protect the PIN (key in " + ws.device->SecretsDir().string() +
                                " unusable); nothing saved");
  }
  if (c.provider) {
    p.providerId = *c.provider;
    try {
      ws.tables.EnsureCardProviders(*ws.files, *ws.registry);
    } catch (const CTableException&) {
    }
    if (FindCardProvider(ws.tables.cardProviders, *c.provider) == nullptr) {
      std::fprintf(stderr, "%s: warning: card provider %u is not in %s; no access numbers\n",
                   kTool.data(), *c.provider, Utf16ToUtf8(kCardProvidersFile).c_str());
    }
  }
  if (c.homeCountry) {
    p.homeCountryId = *c.homeCountry;
    try {
      ws.tables.EnsureCountries(*ws.files, *ws.registry);
    } catch (const CTableException&) {
    }
    p.homeCountryCode = CountryDialingCode(ws.tables.countries, *c.homeCountry);
    if (*c.homeCountry != 0 && p.homeCountryCode == 0) {
      std::fprintf(stderr, "%s: warning: country %u is not in %s; home code 0\n", kTool.data(),
                   *c.homeCountry, Utf16ToUtf8(kCountryFile).c_str());
    }
  }
  return kExitOk;
}

std::optional<size_t> IndexArgument(const cli::Options& opts) {
  if (opts.rest().size() != 1) return std::nullopt;
  auto index = cli::ParseUnsigned(opts.rest()[0], 0xFFFF);
  if (!index) return std::nullopt;
  return *index;
}

int ProfilesList(Workspace& ws, bool showPin, bool json) {
  try {
    ws.tables.EnsureCardProviders(*ws.files, *ws.registry);
  } catch (const CTableException&) {
  }
  const ProfileRecord* selected = ws.profiles.Selected();
  if (json) std::cout << "[";
  for (size_t i = 0; i < ws.profiles.size(); ++i) {
    const ProfileRecord& p = *ws.profiles.Get(i);
    const CardProviderRecord* provider = FindCardProvider(ws.tables.cardProviders, p.providerId);
    std::string providerName = provider ? Utf16ToUtf8(provider->displayName.ToUtf16()) : "";
    std::optional<std::u16string> pin;
    if (showPin) pin = GetPin(p, *ws.secrets);
    bool hasPin = !p.protectedPin.empty() || !p.pinField.view().empty();
    if (json) {
      std::cout << (i ? "," : "") << "{\"index\":" << i
                << ",\"selected\":" << (&p == selected ? "true" : "false")
                << ",\"name\":" << cli::JsonString(Utf16ToUtf8(p.name.view()))
                << ",\"account\":" << cli::JsonString(Utf16ToUtf8(p.accountNumber.view()))
                << ",\"providerId\":" << p.providerId
                << ",\"provider\":" << cli::JsonString(providerName)
                << ",\"homeCountryId\":" << p.homeCountryId
                << ",\"homeCountryCode\":" << p.homeCountryCode
                << ",\"hasPin\":" << (hasPin ? "true" : "false");
      if (showPin) {
        std::cout << ",\"pin\":" << (pin ? cli::JsonString(Utf16ToUtf8(*pin)) : "null");
      }
      std::cout << "}";
    } else {
      std::cout << (&p == selected ? "* " : "  ") << i << "  " << Utf16ToUtf8(p.name.view())
                << "  account " << Utf16ToUtf8(p.accountNumber.view()) << "  PIN "
                << (showPin ? (pin ? Utf16ToUtf8(*pin) : "(cannot be opened)")
                            : (hasPin ? "(hidden)" : "(none)"))
                << "  provider " << p.providerId
                << (providerName.empty() ? "" : " (" + providerName + ")") << "  home country "
                << p.homeCountryId << " (+" << p.homeCountryCode << ")\n";
    }
  }
  if (json) std::cout << "]\n";
  return kExitOk;
}

int Profiles(const Args& args) {
  constexpr const char* kVerb = "profiles";
  if (args.empty()) return Usage("missing command: list, add, edit, delete or select", kVerb);
  if (cli::WantsHelp(args)) {
    std::fputs(kProfilesHelp, stdout);
    return kExitOk;
  }
  const std::string command = args[0];
  cli::Options opts(Args(args.begin() + 1, args.end()));

  ProfileChanges changes;
  bool showPin = false, json = false;
  const bool acceptDamaged = opts.TakeFlag("--accept-damaged");
  if (command == "list") {
    showPin = opts.TakeFlag("--show-pin");
    json = opts.TakeFlag("--json");
    if (auto unknown = opts.UnknownOption(); !unknown.empty()) return Usage(unknown, kVerb);
    if (!opts.rest().empty()) return Usage("unexpected '" + opts.rest()[0] + "'", kVerb);
  } else if (command == "add" || command == "edit") {
    if (int rc = ReadProfileOptions(opts, kVerb, &changes); rc != kExitOk) return rc;
    if (command == "add") {
      if (!opts.rest().empty()) return Usage("unexpected '" + opts.rest()[0] + "'", kVerb);
      if (!changes.name || changes.name->empty() || !changes.account || !changes.provider) {
        return Usage("add needs --name (not empty), --account and --provider", kVerb);
      }
    } else if (!IndexArgument(opts)) {
      return Usage("edit needs one INDEX", kVerb);
    } else if (changes.name && changes.name->empty()) {
      return Usage("--name must not be empty", kVerb);
    }
  } else if (command == "delete" || command == "select") {
    if (auto unknown = opts.UnknownOption(); !unknown.empty()) return Usage(unknown, kVerb);
    if (!IndexArgument(opts)) return Usage(command + " needs one INDEX", kVerb);
  } else {
    return Usage("unknown command '" + command + "'", kVerb);
  }

  std::string error;
  auto ws = OpenWorkspace(&error, command != "list");
  if (!ws) return cli::Fail(kTool, error);
  if (command == "list") {
    ProfilesList(*ws, showPin, json);
    return ListedDamaged(*ws, ws->profiles.damage(), ws->profiles.path(), "profiles");
  }
  if (int rc = AllowSavingOverDamaged(*ws, acceptDamaged, true, false); rc != kExitOk) return rc;

  if (command == "add") {
    size_t index = ws->profiles.Add();
    if (int rc = ApplyProfileChanges(*ws, *ws->profiles.Get(index), changes); rc != kExitOk) {
      return rc;
    }
    if (int rc = SaveProfiles(*ws); rc != kExitOk) return rc;
    std::cout << "added profile " << index << "\n";
    return kExitOk;
  }

  const size_t index = *IndexArgument(opts);
  ProfileRecord* record = ws->profiles.Get(index);
  if (record == nullptr) {
    return cli::Fail(kTool, "no profile " + std::to_string(index) + " (there are " +
                                std::to_string(ws->profiles.size()) + ")");
  }
  if (command == "edit") {
    if (int rc = ApplyProfileChanges(*ws, *record, changes); rc != kExitOk) return rc;
  } else if (command == "select") {
    ws->profiles.Select(index);
  } else {
    // The applet deletes the selected profile and selects the first remaining one; deleting
    // another one keeps the same profile selected.
    const size_t selected = ws->profiles.header().selected;
    ws->profiles.Delete(index);
    if (index == selected) {
      ws->profiles.Select(0);
    } else if (index < selected) {
      ws->profiles.Select(selected - 1);
    }
  }
  if (int rc = SaveProfiles(*ws); rc != kExitOk) return rc;
  const char* done = command == "edit" ? "changed" : command == "select" ? "selected" : "deleted";
  std::cout << done << " profile " << index << "\n";
  return kExitOk;
}

// --- cards -----------------------------------------------------------------------------------

int CardsList(Workspace& ws, bool json) {
  if (json) std::cout << "[";
  for (size_t i = 0; i < ws.cards.size(); ++i) {
    const CardSettingsRecord& r = ws.cards[i];
    if (json) {
      std::cout << (i ? "," : "") << "{\"provider\":" << r.providerId
                << ",\"location\":" << r.locationCode << ",\"home\":" << r.homeCode;
    } else {
      std::cout << "provider " << r.providerId << "  location +" << r.locationCode << "  home +"
                << r.homeCode << "\n";
    }
    for (CallKind kind : {CallKind::International, CallKind::Local}) {
      const char* name = kind == CallKind::International ? "international" : "local";
      std::string access = Utf16ToUtf8(r.setup(kind).accessNumber.view());
      std::string hex = cli::Hex(GetSequence(r, kind), " ");
      if (json) {
        std::cout << ",\"" << name << "\":{\"access\":" << cli::JsonString(access)
                  << ",\"sequence\":" << cli::JsonString(hex) << "}";
      } else {
        std::cout << "  " << name << ": access " << (access.empty() ? "(none)" : access)
                  << "  sequence " << (hex.empty() ? "(none)" : hex) << "\n";
      }
    }
    if (json) std::cout << "}";
  }
  if (json) std::cout << "]\n";
  return kExitOk;
}

int Cards(const Args& args) {
  constexpr const char* kVerb = "cards";
  if (args.empty()) return Usage("missing command: list or set", kVerb);
  if (cli::WantsHelp(args)) {
    std::fputs(kCardsHelp, stdout);
    return kExitOk;
  }
  const std::string command = args[0];
  cli::Options opts(Args(args.begin() + 1, args.end()));
  if (command == "list") {
    bool json = opts.TakeFlag("--json");
    if (auto unknown = opts.UnknownOption(); !unknown.empty()) return Usage(unknown, kVerb);
    if (!opts.rest().empty()) return Usage("unexpected '" + opts.rest()[0] + "'", kVerb);
    std::string error;
    auto ws = OpenWorkspace(&error, false);
    if (!ws) return cli::Fail(kTool, error);
    CardsList(*ws, json);
    return ListedDamaged(*ws, ws->cards.damage(), ws->cards.path(), "records");
  }
  if (command != "set") return Usage("unknown command '" + command + "'", kVerb);

  std::string error, provider, location, home, kindText, access, hex;
  const bool acceptDamaged = opts.TakeFlag("--accept-damaged");
  bool has[6] = {
      TakeValue(opts, "--provider", &provider, &error),
      TakeValue(opts, "--location", &location, &error),
      TakeValue(opts, "--home", &home, &error),
      TakeValue(opts, "--kind", &kindText, &error),
      TakeValue(opts, "--access", &access, &error),
      TakeValue(opts, "--sequence", &hex, &error),
  };
  if (!error.empty()) return Usage(error, kVerb);
  if (auto unknown = opts.UnknownOption(); !unknown.empty()) return Usage(unknown, kVerb);
  if (!opts.rest().empty()) return Usage("unexpected '" + opts.rest()[0] + "'", kVerb);
  if (!has[0] || !has[1] || !has[2] || !has[3]) {
    return Usage("set needs --provider, --location, --home and --kind", kVerb);
  }
  if (!has[4] && !has[5]) return Usage("set needs --access or --sequence", kVerb);
  auto providerId = cli::ParseUnsigned(provider, 0xFFFF);
  auto locationCode = cli::ParseUnsigned(location, 0xFFFF);
  auto homeCode = cli::ParseUnsigned(home, 0xFFFF);
  if (!providerId) return Usage("--provider: not an id from 0 to 65535: '" + provider + "'", kVerb);
  if (!locationCode) return Usage("--location: not a dialing code: '" + location + "'", kVerb);
  if (!homeCode) return Usage("--home: not a dialing code: '" + home + "'", kVerb);
  CallKind kind;
  if (kindText == "international") {
    kind = CallKind::International;
  } else if (kindText == "local") {
    kind = CallKind::Local;
  } else {
    return Usage("--kind: international or local, not '" + kindText + "'", kVerb);
  }
  // As in the settings: a "(comment)" is dropped, only the number is kept.
  std::u16string accessNumber(AccessNumberDialablePart(Utf8ToUtf16(access)));
  if (accessNumber.size() > kAccessNumberChars) {
    return Usage("--access takes a number of at most 19 characters, not " +
                     std::to_string(accessNumber.size()),
                 kVerb);
  }
  std::vector<uint8_t> sequence;
  if (has[5]) {
    auto bytes = cli::ParseHex(hex);
    if (!bytes) return Usage("--sequence: not bytes of two hex digits: '" + hex + "'", kVerb);
    if (bytes->size() > kMaxSequenceBytes) {
      return Usage("--sequence: at most 127 bytes, not " + std::to_string(bytes->size()), kVerb);
    }
    if (DecodeSequence(*bytes).corrupt) {
      return Usage("--sequence: not a valid dialing sequence: '" + hex + "'", kVerb);
    }
    sequence = std::move(*bytes);
  }

  auto ws = OpenWorkspace(&error);
  if (!ws) return cli::Fail(kTool, error);
  if (int rc = AllowSavingOverDamaged(*ws, acceptDamaged, false, true); rc != kExitOk) return rc;
  CardSettingsRecord& r = ws->cards.FindOrCreate(*providerId, *locationCode, *homeCode);
  if (has[4]) SetAccessNumber(r, kind, accessNumber);
  if (has[5]) SetSequence(r, kind, sequence);
  bool saved = ws->cards.Save();
  ReportKeptCopies(*ws);
  if (!saved) {
    return cli::Fail(kTool, "cannot save " + ws->Where(ws->cards.path()) + ": " +
                                SaveErrorText(ws->cards.lastSaveError()) +
                                " (the previous file is unchanged)");
  }
  if (has[4] && access.find('(') != std::string::npos) {
    std::cout << "access number " << (accessNumber.empty() ? "empty" : Utf16ToUtf8(accessNumber))
              << " (without its comment)\n";
  }
  std::cout << "set " << kindText << " card settings of provider " << *providerId << " at +"
            << *locationCode << " (home +" << *homeCode << ")\n";
  return kExitOk;
}

// --- publish ---------------------------------------------------------------------------------

int Publish(const Args& args) {
  constexpr const char* kVerb = "publish";
  if (cli::WantsHelp(args)) {
    std::fputs(kPublishHelp, stdout);
    return kExitOk;
  }
  cli::Options opts(args);
  std::string error, enableText = "1", locationText;
  const bool acceptDamaged = opts.TakeFlag("--accept-damaged");
  TakeValue(opts, "--enable", &enableText, &error);
  bool hasLocation = TakeValue(opts, "--location", &locationText, &error);
  if (!error.empty()) return Usage(error, kVerb);
  if (auto unknown = opts.UnknownOption(); !unknown.empty()) return Usage(unknown, kVerb);
  if (!opts.rest().empty()) return Usage("unexpected '" + opts.rest()[0] + "'", kVerb);
  if (enableText != "0" && enableText != "1") {
    return Usage("--enable: 0 or 1, not '" + enableText + "'", kVerb);
  }
  std::optional<uint32_t> locationId;
  if (hasLocation) {
    locationId = cli::ParseUnsigned(locationText, 0xFFFF);
    if (!locationId) return Usage("--location: not a country id: '" + locationText + "'", kVerb);
    // A location of 0 is never stored: it would take the card from the call-time dialog.
    if (*locationId == 0) {
      return Usage("--location: 0 is no country (leave --location out for the stored one)", kVerb);
    }
  }

  auto ws = OpenWorkspace(&error);
  if (!ws) return cli::Fail(kTool, error);
  if (int rc = AllowSavingOverDamaged(*ws, acceptDamaged, true, true); rc != kExitOk) return rc;
  // The card settings page shows the location by its name; publish the same text.
  std::optional<ChosenLocation> chosen;
  if (locationId) {
    chosen = ChosenLocation{*locationId, u""};
    try {
      ws->tables.EnsureCountries(*ws->files, *ws->registry);
    } catch (const CTableException&) {
    }
    if (const CountryRecord* c = FindCountry(ws->tables.countries, *locationId)) {
      chosen->text = c->name.ToUtf16();
    } else {
      std::fprintf(stderr, "%s: warning: country %u is not in %s\n", kTool.data(), *locationId,
                   Utf16ToUtf8(kCountryFile).c_str());
    }
  }
  PublishResult result =
      PublishSettings(ws->env, ws->profiles, ws->cards, ws->tables, enableText == "1", chosen);
  ReportKeptCopies(*ws);

  // One line per failure; the first says that nothing reached the call-time dialog.
  const std::string unchanged =
      "; nothing published: the call-time dialog goes on with the card published before";
  std::vector<std::string> failures;
  if (!result.profilesSaved) {
    failures.push_back("cannot save " + ws->Where(ws->profiles.path()) + ": " +
                       SaveErrorText(ws->profiles.lastSaveError()));
  }
  if (!result.settingsSaved) {
    failures.push_back("cannot save " + ws->Where(ws->cards.path()) + ": " +
                       SaveErrorText(ws->cards.lastSaveError()));
  }
  if (!result.defaultsSkipped && !result.defaultsWritten) {
    failures.push_back(
        "cannot write the registry: in use by another program, or it cannot be "
        "written");
  }
  for (size_t i = 0; i < failures.size(); ++i) {
    cli::Fail(kTool, failures[i] + (i == 0 ? unchanged : ""));
  }
  if (!failures.empty()) return kExitFailure;
  schema::Flush(*ws->registry, schema::kSettingsKey);
  switch (result.outcome) {
    case PublishResult::Outcome::NameDeleted:
      std::cout << "published Enable " << enableText << "; no "
                << (result.location == 0 ? "current location" : "selected profile")
                << ": the call-time dialog reads the data files\n";
      break;
    case PublishResult::Outcome::NoCountry:
      std::cout << "published Enable " << enableText << " and the selected profile; location "
                << result.location << " is not in " << Utf16ToUtf8(kCountryFile)
                << ": the call-time dialog reads the data files\n";
      break;
    case PublishResult::Outcome::Published:
      std::cout << "published Enable " << enableText << ", the selected profile and location "
                << result.location << "\n";
      break;
  }
  return kExitOk;
}

cli::VerbRegistrar profilesVerb(Verbs(), {"profiles",
                                          "list, add, edit, delete or select the "
                                          "calling-card profiles",
                                          Profiles});
cli::VerbRegistrar cardsVerb(Verbs(), {"cards", "list or set the card settings", Cards});
cli::VerbRegistrar publishVerb(Verbs(),
                               {"publish", "save and publish the settings as the applet's OK does",
                                Publish});

}  // namespace
}  // namespace zorvex::data_tool
