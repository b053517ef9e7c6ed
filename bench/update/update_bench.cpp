// The update's cost: Update, started as the Update page starts it, fetching the demo data set
// (version 2) from a loopback server, verifying it and installing it into a device at version
// 1, until it exits; against one process that fetches the same files with libcurl and hashes
// each with SHA-256 (fetch_and_hash). Each round runs both, in an alternating order; the
// figure is the median of the rounds' ratios.
//
// The device is a directory on the same file system as a device's home (no RAM disk): what the
// update writes and syncs is part of its cost. Untimed between runs, the device is put back to
// the shipped tables at version 1. Before any timing, one update must install exactly the
// published files and say so in its log, and the baseline's hashes must be the ones the
// signed index lists.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/figure.h"
#include "bench/support/timed_start.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/registry/sqlite_registry.h"
#include "tests/update/loopback_server.h"
#include "tests/update/update_fixture.h"
#include "update/index.h"
#include "update/settings.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 15;
constexpr const char* kBench = "update_bench";
const fs::path kBuild = ZORVEX_BUILD_DIR;
const fs::path kSite = kBuild / "update" / "demo-site" / "zorvex";

bool Fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", kBench, what.c_str());
  return false;
}

std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The files a directory holds, by name.
std::map<std::string, std::string> FilesIn(const fs::path& dir, const std::string& extension) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == extension) {
      out[entry.path().filename().string()] = ReadHost(entry.path());
    }
  }
  return out;
}

// A device holding what the package installs for the update: the shipped tables, the
// publisher's key of this build and "DataVersion" 1. Removed at the end.
class UpdateDevice {
 public:
  UpdateDevice() {
    char name[] = "/tmp/zorvex-update-bench-XXXXXX";
    if (!mkdtemp(name)) return;
    dir_ = name;
    device_ = std::make_unique<platform::Device>(dir_ / "device");
    fs::create_directories(device_->FsRoot());
    installDir_ = *device_->HostPath(test::kInstallDir);
    shipped_ = FilesIn(kBuild / "data", ".dat");
    shipped_["update.pub"] = ReadHost(kBuild / "update" / "publisher.pub");
    std::string error;
    registry_ = platform::SqliteRegistry::Open(device_->RegistryDb(), &error);
    if (!registry_) Fail(error);
  }
  ~UpdateDevice() {
    registry_.reset();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  UpdateDevice(const UpdateDevice&) = delete;
  UpdateDevice& operator=(const UpdateDevice&) = delete;

  bool ok() const { return registry_ != nullptr; }

  // Back to the shipped tables at version 1, with no log and no downloads left.
  bool Reset() {
    std::error_code ec;
    fs::remove_all(installDir_, ec);
    fs::remove_all(*device_->HostPath(test::kTempDir), ec);
    fs::create_directories(installDir_);
    for (const auto& [name, bytes] : shipped_) {
      std::ofstream(installDir_ / name, std::ios::binary) << bytes;
    }
    return update::RecordDataVersion(*registry_, 1) || Fail("cannot write DataVersion");
  }

  std::vector<std::string> Environment() const {
    return bench::StartEnvironment({"ZORVEX_DEVICE=" + device_->Root().string()});
  }
  std::map<std::string, std::string> Tables() const { return FilesIn(installDir_, ".dat"); }
  std::string Log() const { return ReadHost(installDir_ / "update.log"); }

 private:
  fs::path dir_, installDir_;
  std::unique_ptr<platform::Device> device_;
  std::unique_ptr<platform::SqliteRegistry> registry_;
  std::map<std::string, std::string> shipped_;
};

std::optional<double> RunUpdate(UpdateDevice& device, const std::string& base) {
  if (!device.Reset()) return std::nullopt;
  auto run = bench::TimeToExit((kBuild / "bin" / "Update").string(), {test::PageCommandLine(base)},
                               device.Environment());
  if (!run) return std::nullopt;
  return run->ms;
}

std::optional<bench::Shown> RunBaseline(const std::string& base,
                                        const std::vector<std::string>& names) {
  return bench::TimeToExit(
      FETCH_AND_HASH,
      [&] {
        std::vector<std::string> args = {base};
        args.insert(args.end(), names.begin(), names.end());
        return args;
      }(),
      bench::StartEnvironment({}));
}

bool Run() {
  // The published demo set and its signed index, read with this build's publisher key.
  const auto site = FilesIn(kSite, ".dat");
  const std::string indexText = ReadHost(kSite / "update.xml");
  auto key = update::FromHex<32>(ReadHost(kBuild / "update" / "publisher.pub"));
  if (site.empty() || !key) return Fail("no demo data set in " + kSite.string());
  update::VerifiedIndex index = update::VerifyIndex(indexText, *key);
  if (index.check != update::IndexCheck::Ok) return Fail("the demo index: " + index.detail);

  test::LoopbackServer server;
  server.Route("/zorvex/update.xml", {test::Reply::Body, indexText, 200, ""});
  for (const auto& [name, bytes] : site) {
    server.Route("/zorvex/" + name, {test::Reply::Body, bytes, 200, ""});
  }
  const std::string base = server.Origin() + "/zorvex";
  std::vector<std::string> names = {"update.xml"};
  for (const auto& file : index.index.files) names.push_back(file.name);

  UpdateDevice device;
  if (!device.ok()) return false;
  // The update installs exactly the published files, and says so.
  if (!RunUpdate(device, base)) return Fail("Update failed:\n" + device.Log());
  if (device.Log().find("Installed data version 2") == std::string::npos) {
    return Fail("Update did not install version 2:\n" + device.Log());
  }
  if (device.Tables() != site) return Fail("the installed tables are not the published ones");
  // The baseline fetches the same bytes: its hashes are the signed index's.
  auto baseline = RunBaseline(base, names);
  if (!baseline) return Fail("fetch_and_hash failed");
  std::string expected =
      "update.xml " +
      update::ToHex(update::HashBytes(
          std::span(reinterpret_cast<const uint8_t*>(indexText.data()), indexText.size()))) +
      "\n";
  for (const auto& file : index.index.files) {
    expected += file.name + " " + update::ToHex(file.sha256) + "\n";
  }
  if (baseline->output != expected) {
    return Fail("fetch_and_hash hashed other bytes:\n" + baseline->output);
  }

  std::vector<bench::StartSide> sides = {
      {"libcurl fetch + SHA-256",
       [&]() -> std::optional<double> {
         auto run = RunBaseline(base, names);
         if (!run) return std::nullopt;
         return run->ms;
       },
       {}},
      {"Update (verify, install)", [&] { return RunUpdate(device, base); }, {}}};
  std::vector<std::vector<double>> ratios;
  if (!bench::RunRounds(kBench, sides, kRounds, &ratios)) return false;
  bench::Figure("update: fetch, verify and install the demo set (" + std::to_string(names.size()) +
                    " files, loopback)",
                "libcurl fetch + SHA-256 of the same files, one process", bench::Median(ratios[1]),
                "x", "<=2", bench::Spread(ratios[1]));
  return true;
}

}  // namespace
}  // namespace zorvex

int main(int argc, char** argv) {
  if (argc > 1) {
    bool help = std::string(argv[1]) == "--help";
    std::fprintf(help ? stdout : stderr,
                 "usage: update_bench\n\nTimes Update installing the demo data set from a "
                 "loopback server into a device\nagainst fetching the same files with libcurl "
                 "and hashing them with SHA-256, in\ninterleaved rounds, and prints its FIGURE "
                 "line.\n");
    return help ? 0 : 2;
  }
  return zorvex::Run() ? 0 : 1;
}
