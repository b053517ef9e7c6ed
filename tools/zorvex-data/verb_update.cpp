// zorvex-data update verbs: make the publisher's key pair, and publish a data set for the
// update tool (scrambled table files plus the signed index "update.xml").
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "core/table_file.h"
#include "platform/files/files.h"
#include "platform/files/host_files.h"
#include "tools/zorvex-data/verbs.h"
#include "update/index.h"
#include "update/table_set.h"

namespace zorvex::data_tool {
namespace {

using cli::Args;
using cli::kExitFailure;
using cli::kExitOk;
using cli::kExitUsage;
namespace fs = std::filesystem;

int Usage(const std::string& message, const std::string& usage) {
  return cli::Fail(kTool, message + " (usage: " + std::string(kTool) + " " + usage + ")",
                   kExitUsage);
}

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::optional<update::SecretKey> ReadSecretKey(const std::string& path) {
  platform::ReadResult read = platform::ReadHostFile(path);
  if (read.status != platform::ReadStatus::Ok) return std::nullopt;
  return update::FromHex<64>(
      std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()));
}

std::optional<update::PublicKey> ReadPublicKey(const std::string& path) {
  platform::ReadResult read = platform::ReadHostFile(path);
  if (read.status != platform::ReadStatus::Ok) return std::nullopt;
  return update::FromHex<32>(
      std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()));
}

int Keygen(const Args& args) {
  const std::string usage = "update-keygen [--keep] SECRETFILE PUBLICFILE";
  if (cli::WantsHelp(args)) {
    std::cout << "usage: " << kTool << " " << usage << "\n\n"
              << "Makes the publisher's Ed25519 key pair: SECRETFILE (hex, mode 0600) signs\n"
              << "update-publish's index; PUBLICFILE (hex) ships with the package as update.pub.\n"
              << "An existing SECRETFILE is never overwritten; with --keep an existing matching\n"
              << "pair is kept and the verb succeeds.\n";
    return kExitOk;
  }
  cli::Options options(args);
  bool keep = options.TakeFlag("--keep");
  if (auto unknown = options.UnknownOption(); !unknown.empty()) return Usage(unknown, usage);
  if (options.rest().size() != 2) return Usage("expects SECRETFILE and PUBLICFILE", usage);
  const std::string& secretPath = options.rest()[0];
  const std::string& publicPath = options.rest()[1];
  std::error_code ec;
  if (fs::exists(secretPath, ec)) {
    auto secret = ReadSecretKey(secretPath);
    auto pub = ReadPublicKey(publicPath);
    if (keep && secret && pub && update::PublicHalf(*secret) == *pub) {
      std::cout << "key " << update::KeyId(*pub) << " kept\n";
      return kExitOk;
    }
    return cli::Fail(kTool, secretPath + ": exists" +
                                (keep ? " but does not match " + publicPath : "; not overwritten"));
  }
  update::PublicKey pub{};
  update::SecretKey secret{};
  if (!update::GenerateKeyPair(&pub, &secret)) return cli::Fail(kTool, "cannot make a key pair");
  if (!platform::WriteHostFileAtomically(secretPath, Bytes(update::ToHex(secret) + "\n"), 0600)) {
    return cli::Fail(kTool, secretPath + ": cannot write the file");
  }
  if (!platform::WriteHostFileAtomically(publicPath, Bytes(update::ToHex(pub) + "\n"))) {
    return cli::Fail(kTool, publicPath + ": cannot write the file");
  }
  std::cout << "key " << update::KeyId(pub) << "\n";
  return kExitOk;
}

// The plain-text tables of DIR (name.txt), scrambled and named as shipped (name.dat).
bool ReadSources(const std::string& dir, std::map<std::string, std::vector<uint8_t>>* set,
                 std::string* why) {
  std::error_code ec;
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".txt") sources.push_back(entry.path());
  }
  if (ec) {
    *why = dir + ": cannot list the directory";
    return false;
  }
  std::sort(sources.begin(), sources.end());
  for (const fs::path& source : sources) {
    std::string name = source.stem().string() + ".dat";
    if (!update::CheckTableFileName(name, why)) {
      *why = source.string() + ": " + *why;
      return false;
    }
    platform::ReadResult read = platform::ReadHostFile(source);
    if (read.status != platform::ReadStatus::Ok) {
      *why = source.string() + ": cannot read the file";
      return false;
    }
    if (read.bytes.size() > update::kMaxTableFileBytes) {
      *why = source.string() + ": " + std::to_string(read.bytes.size()) +
             " bytes; a table file holds at most " + std::to_string(update::kMaxTableFileBytes);
      return false;
    }
    ScrambleTable(read.bytes);
    (*set)[name] = std::move(read.bytes);
  }
  return true;
}

int Publish(const Args& args) {
  const std::string usage = "update-publish --key SECRETFILE --version N DIR OUT";
  if (cli::WantsHelp(args)) {
    std::cout << "usage: " << kTool << " " << usage << "\n\n"
              << "Publishes the plain-text tables of DIR (name.txt) as data version N: writes\n"
              << "each scrambled table (name.dat) and the index update.xml, signed with\n"
              << "SECRETFILE, into OUT. Serve OUT's parent so that OUT is the path /zorvex.\n"
              << "The set must be complete and every table must read as the programs read it.\n";
    return kExitOk;
  }
  cli::Options options(args);
  std::string keyPath, versionText;
  bool haveKey = options.Take("--key", &keyPath);
  bool haveVersion = options.Take("--version", &versionText);
  if (auto unknown = options.UnknownOption(); !unknown.empty()) return Usage(unknown, usage);
  if (!haveKey || !haveVersion) return Usage("expects --key and --version", usage);
  if (options.rest().size() != 2) return Usage("expects DIR and OUT", usage);
  auto version = cli::ParseUnsigned(versionText, 0xFFFFFFFFu);
  if (!version || *version == 0) return Usage("--version must be a number from 1", usage);
  auto secret = ReadSecretKey(keyPath);
  if (!secret) return cli::Fail(kTool, keyPath + ": not a secret key made by update-keygen");

  std::map<std::string, std::vector<uint8_t>> set;
  std::string why;
  if (!ReadSources(options.rest()[0], &set, &why)) return cli::Fail(kTool, why);
  if (!update::CheckTableSet(set, &why)) return cli::Fail(kTool, why);

  update::UpdateIndex index;
  index.version = *version;
  const fs::path out = options.rest()[1];
  std::error_code ec;
  fs::create_directories(out, ec);
  for (const auto& [name, bytes] : set) {
    index.files.push_back({name, bytes.size(), update::HashBytes(bytes)});
    if (!platform::WriteHostFileAtomically(out / name, bytes)) {
      return cli::Fail(kTool, (out / name).string() + ": cannot write the file");
    }
  }
  // The index last: it names only files that are already in place.
  if (!platform::WriteHostFileAtomically(out / "update.xml",
                                         Bytes(update::SignedIndexText(index, *secret)))) {
    return cli::Fail(kTool, (out / "update.xml").string() + ": cannot write the file");
  }
  std::cout << "published data version " << index.version << ": " << index.files.size()
            << " files, key " << update::KeyId(update::PublicHalf(*secret)) << "\n";
  return kExitOk;
}

cli::VerbRegistrar keygenVerb(Verbs(), {"update-keygen", "make the publisher's key pair", Keygen});
cli::VerbRegistrar publishVerb(Verbs(),
                               {"update-publish", "publish a signed data set for Update", Publish});

}  // namespace
}  // namespace zorvex::data_tool
