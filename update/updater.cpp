/*
 * Drives one update run: a Run built per call opens the log, reads the time limits from the
 * registry and fixes one deadline, and Go then settles any earlier run, reads the key, fetches and
 * verifies the index, compares versions, downloads, checks the set and installs, in that order. Go
 * returns an exit code at the first failure. Each request takes its limits from LimitsNow, so no
 * request outlasts the shared deadline. Downloads collect in an in-memory map keyed by file name,
 * which goes whole to CheckTableSet and then to the installer.
 */
#include "update/updater.h"

#include <algorithm>
#include <map>

#include "platform/base/text.h"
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

class Run {
 public:
  // FileTime counts 100 ns units (FormatUtc divides by 10,000,000 per second), so a deadline of
  // 600 seconds lies 6,000,000,000 units after now.
  Run(const UpdateServices& s, const UpdateArgs& args)
      : s_(s),
        args_(args),
        log_(s.files, s.clock, args.logPath),
        deadlineSeconds_(UpdateDeadlineSeconds(s.registry)),
        deadline_(s.clock.Now() + platform::FileTime{deadlineSeconds_} * 10'000'000) {
    // The same registry timeout serves connecting and stalling; LimitsNow may lower the connect
    // timeout later.
    uint32_t seconds = UpdateTimeoutSeconds(s.registry);
    limits_.connectTimeoutMs = seconds * 1000;
    limits_.stallTimeoutMs = seconds * 1000;
  }

  int Go() {
    log_.Line("Zorvex data update");
    log_.Line("Server: " + platform::AddressForLog(Utf8(args_.server)));
    SetInstaller installer(s_.files, s_.registry, log_, args_.targetDir);
    std::string why;
    // Passing false means a failed Settle does not log that the installed data were unchanged.
    if (!installer.Settle(&why)) return Fail(why, false);

    auto key = ReadPublisherKey();
    if (!key) return kFailed;
    uint32_t installed = InstalledDataVersion(s_.registry);
    log_.Line("Installed data version: " + std::to_string(installed));

    auto index = FetchIndex(*key);
    if (!index) return kFailed;
    // An equal version means there is nothing to do; a lower one is refused below.
    if (index->version == installed) {
      log_.Line("No newer data: the server offers version " + std::to_string(index->version));
      return kNothingNewer;
    }
    if (index->version < installed) {
      return Fail("the server offers data version " + std::to_string(index->version) +
                  ", older than the installed version " + std::to_string(installed) +
                  " (a replayed index is refused)");
    }
    // The list is checked before any download, so bad names or sizes cost no traffic.
    if (!CheckIndexFiles(*index, &why)) return Fail(why);

    // Downloads stay in memory (a set is at most 64 files of under 64 KiB): a run that is
    // stopped leaves nothing in the temporary directory.
    std::map<std::string, std::vector<uint8_t>> set;
    for (const IndexFile& file : index->files) {
      // set[file.name] creates the entry before Download fills it; a failed download returns at
      // once, so a partial map never reaches CheckTableSet.
      if (!Download(file, &set[file.name])) return kFailed;
    }
    if (!CheckTableSet(set, &why)) return Fail(why);
    log_.Line("Verified " + std::to_string(set.size()) + " files");

    // Whether the "not changed" line is logged depends on how far the installer got.
    if (!installer.Install(*index, set, &why)) return Fail(why, installer.LeftUnchanged());
    log_.Line("Installed data version " + std::to_string(index->version));
    return kInstalled;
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
    // A failed read, or text that FromHex<32> rejects, leaves key empty and logs the path.
    if (read.status == platform::ReadStatus::Ok) {
      key = FromHex<32>(
          std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()));
    }
    if (!key) Fail("cannot read the publisher's key " + Utf8(path));
    return key;
  }

  // The limits of one request: whatever is left of the whole update's time at most.
  std::optional<platform::HttpLimits> LimitsNow(uint64_t maxBytes) {
    platform::FileTime now = s_.clock.Now();
    // Past the deadline no request is started at all.
    if (now >= deadline_) return std::nullopt;
    platform::HttpLimits limits = limits_;
    // 10,000 units make a millisecond: 25,000,000 units left give 2,500 ms; the max with 1 keeps a
    // sub-millisecond remainder from becoming 0.
    uint64_t leftMs = static_cast<uint64_t>(deadline_ - now) / 10'000;
    limits.totalTimeoutMs = static_cast<uint32_t>(std::max<uint64_t>(1, leftMs));
    limits.connectTimeoutMs = std::min(limits.connectTimeoutMs, limits.totalTimeoutMs);
    limits.maxBytes = maxBytes;
    return limits;
  }

  std::string OutOfTime() const {
    return "the update did not finish within its time limit of " +
           std::to_string(deadlineSeconds_) + " seconds (registry value \"" + Utf8(kDeadlineValue) +
           "\" under HKCU" + Utf8(kUpdateKey) + ")";
  }

  // What went wrong with a download, in the words of the log.
  std::string Trouble(const platform::HttpResponse& got) const {
    switch (got.error) {
      case platform::HttpError::TimedOut:
        // A timeout at or after the deadline is reported as the whole update running out of time,
        // naming the registry value, not as a slow server.
        if (s_.clock.Now() >= deadline_) return OutOfTime() + " (" + got.detail + ")";
        return "the server did not answer in time (" + got.detail + ")";
      case platform::HttpError::Truncated:
        return "the download was cut short (" + got.detail + ")";
      case platform::HttpError::Connect:
        return "cannot reach the server (" + got.detail + ")";
      default:
        return got.detail;
    }
  }

  std::optional<UpdateIndex> FetchIndex(const PublicKey& key) {
    std::string url = Address(args_.server, Utf8(args_.indexName));
    log_.Line("Fetching the index " + platform::AddressForLog(url));
    auto limits = LimitsNow(kMaxIndexBytes);
    if (!limits) {
      Fail("index: " + OutOfTime());
      return std::nullopt;
    }
    platform::HttpResponse got = s_.http.Get(url, *limits);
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

  // Downloads one file; false after logging why.
  bool Download(const IndexFile& file, std::vector<uint8_t>* out) {
    log_.Line("Downloading " + file.name + " (" + std::to_string(file.size) + " bytes)");
    // A maxBytes equal to the announced size makes any longer body fail as TooLarge.
    auto limits = LimitsNow(file.size);  // a longer body is not the file the index signed
    if (!limits) {
      Fail(file.name + ": " + OutOfTime());
      return false;
    }
    platform::HttpResponse got = s_.http.Get(Address(args_.server, file.name), *limits);
    const bool answered = got.status == 0 || (got.status >= 200 && got.status < 300);
    // An oversized body with a status outside 200–299 (and not 0) is reported as that HTTP status,
    // not as an oversized file.
    if (got.error == platform::HttpError::TooLarge && !answered) {
      Fail(file.name + ": the server answered HTTP " + std::to_string(got.status));
      return false;
    }
    if (got.error == platform::HttpError::TooLarge) {
      Fail(file.name + ": larger than the " + std::to_string(file.size) +
           " bytes the index announces");
      return false;
    }
    if (got.error != platform::HttpError::None) {
      Fail(file.name + ": " + Trouble(got));
      return false;
    }
    // A shorter body is caught here; a longer one already failed as TooLarge.
    if (got.body.size() != file.size) {
      Fail(file.name + ": wrong size: " + std::to_string(got.body.size()) +
           " bytes received, the index announces " + std::to_string(file.size));
      return false;
    }
    // The hash is compared only after the size matches.
    if (HashBytes(got.body) != file.sha256) {
      Fail(file.name + ": wrong hash: its SHA-256 differs from the index");
      return false;
    }
    *out = std::move(got.body);
    return true;
  }

  const UpdateServices& s_;
  const UpdateArgs& args_;
  UpdateLog log_;
  // Holds the connect and stall timeouts from the registry; LimitsNow adds the total timeout and
  // maxBytes per request.
  platform::HttpLimits limits_;
  uint32_t deadlineSeconds_;
  platform::FileTime deadline_;  // the whole update ends by then
};

}  // namespace

// The Run lives only for this call, and constructing it replaces the previous log.
int RunUpdate(const UpdateServices& services, const UpdateArgs& args) {
  return Run(services, args).Go();
}

}  // namespace zorvex::update
