#include "update/updater.h"

#include <map>

#include "platform/text.h"
#include "update/index.h"
#include "update/install.h"
#include "update/settings.h"
#include "update/table_set.h"
#include "update/update_log.h"

namespace zorvex::update {
namespace {

std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

std::string Address(const std::u16string& base, std::string_view name) {
  std::string out = Utf8(base);
  if (out.empty() || out.back() != '/') out += '/';
  return out + std::string(name);
}

// What went wrong with a download, in the words of the log.
std::string Trouble(const platform::HttpResponse& got) {
  switch (got.error) {
    case platform::HttpError::TimedOut:
      return "the server did not answer in time (" + got.detail + ")";
    case platform::HttpError::Truncated:
      return "the download was cut short (" + got.detail + ")";
    case platform::HttpError::Connect:
      return "cannot reach the server (" + got.detail + ")";
    default:
      return got.detail;
  }
}

class Run {
 public:
  Run(const UpdateServices& s, const UpdateArgs& args)
      : s_(s), args_(args), log_(s.files, s.clock, args.logPath) {
    uint32_t seconds = UpdateTimeoutSeconds(s.registry);
    limits_.connectTimeoutMs = seconds * 1000;
    limits_.stallTimeoutMs = seconds * 1000;
    limits_.totalTimeoutMs = seconds * 6000;
  }

  int Go() {
    log_.Line("Zorvex data update");
    log_.Line("Server: " + platform::AddressForLog(Utf8(args_.server)));
    SetInstaller installer(s_.files, s_.registry, log_, args_.targetDir);
    std::string why;
    SetInstaller::Pending pending = installer.CompletePending(&why);
    if (pending == SetInstaller::Pending::Failed) return Fail(why, false);

    auto key = ReadPublisherKey();
    if (!key) return kFailed;
    uint32_t installed = InstalledDataVersion(s_.registry);
    log_.Line("Installed data version: " + std::to_string(installed));

    auto index = FetchIndex(*key);
    if (!index) return kFailed;
    if (index->version == installed) {
      log_.Line("No newer data: the server offers version " + std::to_string(index->version));
      // The tables did change in this run when it completed an interrupted installation.
      return pending == SetInstaller::Pending::Completed ? kInstalled : kNothingNewer;
    }
    if (index->version < installed) {
      return Fail("the server offers data version " + std::to_string(index->version) +
                  ", older than the installed version " + std::to_string(installed) +
                  " (a replayed index is refused)");
    }
    if (!CheckIndexFiles(*index, &why)) return Fail(why);

    std::map<std::string, std::vector<uint8_t>> set;
    for (const IndexFile& file : index->files) {
      if (!Download(file, &set[file.name])) return Cleanup(*index, kFailed);
    }
    if (!CheckTableSet(set, &why)) return Cleanup(*index, Fail(why));
    log_.Line("Verified " + std::to_string(set.size()) + " files");

    if (!installer.Install(*index, set, &why)) {
      return Cleanup(*index, Fail(why, !installer.Committed()));
    }
    log_.Line("Installed data version " + std::to_string(index->version));
    return Cleanup(*index, kInstalled);
  }

 private:
  int Fail(const std::string& why, bool unchanged = true) {
    log_.Line("Failed: " + why);
    if (unchanged) log_.Line("The installed data were not changed");
    return kFailed;
  }

  std::optional<PublicKey> ReadPublisherKey() {
    std::u16string path = args_.installDir + std::u16string(kPublisherKeyFile);
    platform::ReadResult read = s_.files.ReadWholeFile(path);
    std::optional<PublicKey> key;
    if (read.status == platform::ReadStatus::Ok) {
      key = FromHex<32>(
          std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()));
    }
    if (!key) Fail("cannot read the publisher's key " + Utf8(path));
    return key;
  }

  std::optional<UpdateIndex> FetchIndex(const PublicKey& key) {
    std::string url = Address(args_.server, Utf8(args_.indexName));
    log_.Line("Fetching the index " + platform::AddressForLog(url));
    platform::HttpLimits limits = limits_;
    limits.maxBytes = kMaxIndexBytes;
    platform::HttpResponse got = s_.http.Get(url, limits);
    if (got.error != platform::HttpError::None) {
      Fail("index: " + Trouble(got));
      return std::nullopt;
    }
    VerifiedIndex verified = VerifyIndex(
        std::string_view(reinterpret_cast<const char*>(got.body.data()), got.body.size()), key);
    if (verified.check != IndexCheck::Ok) {
      Fail(verified.detail);
      return std::nullopt;
    }
    log_.Line("Index verified: data version " + std::to_string(verified.index.version) + ", " +
              std::to_string(verified.index.files.size()) + " files, key " + KeyId(key));
    return verified.index;
  }

  // Downloads one file into the temporary directory; false after logging why.
  bool Download(const IndexFile& file, std::vector<uint8_t>* out) {
    log_.Line("Downloading " + file.name + " (" + std::to_string(file.size) + " bytes)");
    platform::HttpLimits limits = limits_;
    limits.maxBytes = file.size;  // a longer body is not the file the index signed
    platform::HttpResponse got = s_.http.Get(Address(args_.server, file.name), limits);
    if (got.error == platform::HttpError::TooLarge) {
      Fail(file.name + ": larger than the " + std::to_string(file.size) +
           " bytes the index announces");
      return false;
    }
    if (got.error != platform::HttpError::None) {
      Fail(file.name + ": " + Trouble(got));
      return false;
    }
    if (got.body.size() != file.size) {
      Fail(file.name + ": wrong size: " + std::to_string(got.body.size()) +
           " bytes received, the index announces " + std::to_string(file.size));
      return false;
    }
    if (HashBytes(got.body) != file.sha256) {
      Fail(file.name + ": wrong hash: its SHA-256 differs from the index");
      return false;
    }
    if (!s_.files.CreateDirectories(args_.tempDir) ||
        !s_.files.ReplaceFile(args_.tempDir + platform::Utf8ToUtf16(file.name), got.body)) {
      Fail(file.name + ": cannot write it into " + Utf8(args_.tempDir));
      return false;
    }
    *out = std::move(got.body);
    return true;
  }

  // Downloads are removed from the temporary directory whatever the outcome.
  int Cleanup(const UpdateIndex& index, int code) {
    for (const IndexFile& file : index.files) {
      s_.files.RemoveFile(args_.tempDir + platform::Utf8ToUtf16(file.name));
    }
    return code;
  }

  const UpdateServices& s_;
  const UpdateArgs& args_;
  UpdateLog log_;
  platform::HttpLimits limits_;
};

}  // namespace

int RunUpdate(const UpdateServices& services, const UpdateArgs& args) {
  return Run(services, args).Go();
}

}  // namespace zorvex::update
