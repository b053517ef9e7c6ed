// The child side of the registry process tests: opens the registry of a database file and
// plays one role. Prints "ready" once its connection (or subscription) is in place.
//
//   registry_helper echo DB             waits for HKCU\Test "Ping", writes "Pong" = Ping + 1
//   registry_helper write-loop DB       writes until killed (see WriteLoop)
//   registry_helper write-many DB TAG N once "Go" is set, writes N values and keys of its
//                                       own, and "Shared" each time
//   registry_helper count-up DB N       writes HKLM\System\State\Phone "Status" = 1 .. N as
//                                       fast as it can
//   registry_helper notify DB WANT      subscribes to HKLM\System\State\Phone "Status" and
//                                       prints "got V" per callback until V == WANT
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/text.h"
#include "platform/notify/sqlite_state_broker.h"
#include "platform/registry/sqlite_registry.h"

using namespace zorvex::platform;

namespace {

constexpr auto kPatience = std::chrono::seconds(20);

std::vector<uint8_t> Word(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

void Ready() {
  std::printf("ready\n");
  std::fflush(stdout);
}

int Echo(Registry& reg) {
  Ready();
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  RegValue ping;
  while (reg.QueryValue(Hive::CurrentUser, u"Test", u"Ping", &ping) != RegResult::Ok) {
    if (std::chrono::steady_clock::now() > deadline) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return reg.SetValue(Hive::CurrentUser, u"Test", u"Pong", RegType::Dword,
                      Word(FirstWord(ping.data) + 1)) == RegResult::Ok
             ? 0
             : 1;
}

// Each round: "Blob" (4 KiB whose every byte is the round's low byte, after the round number),
// "Counter" = round, and the key Test\Loop\k<round>\child (created with its parent in one
// transaction); older loop keys are deleted so that deletions are interrupted too.
int WriteLoop(Registry& reg) {
  reg.CreateKey(Hive::CurrentUser, u"Test");
  Ready();
  for (uint32_t i = 1;; ++i) {
    std::vector<uint8_t> blob(4096, uint8_t(i));
    auto w = Word(i);
    std::copy(w.begin(), w.end(), blob.begin());
    reg.SetValue(Hive::CurrentUser, u"Test", u"Blob", RegType::Binary, blob);
    reg.SetValue(Hive::CurrentUser, u"Test", u"Counter", RegType::Dword, w);
    auto key = u"Test\\Loop\\k" + Utf8ToUtf16(std::to_string(i));
    reg.CreateKey(Hive::CurrentUser, key + u"\\child");
    if (i > 3) {
      reg.DeleteKey(Hive::CurrentUser, u"Test\\Loop\\k" + Utf8ToUtf16(std::to_string(i - 3)));
    }
  }
}

// Starts when HKCU\Test "Go" appears, so that the writers of a test overlap.
int WriteMany(Registry& reg, const std::string& tag, int n) {
  Ready();
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  RegValue go;
  while (reg.QueryValue(Hive::CurrentUser, u"Test", u"Go", &go) != RegResult::Ok) {
    if (std::chrono::steady_clock::now() > deadline) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  auto t = Utf8ToUtf16(tag);
  std::vector<uint8_t> mine(64, uint8_t(tag[0]));
  for (int i = 0; i < n; ++i) {
    auto index = Utf8ToUtf16(std::to_string(i));
    if (reg.CreateKey(Hive::CurrentUser, u"Test\\" + t + u"\\k" + index) != RegResult::Ok ||
        reg.SetValue(Hive::CurrentUser, u"Test", t + u"-" + index, RegType::Dword, Word(i)) !=
            RegResult::Ok ||
        reg.SetValue(Hive::CurrentUser, u"Test", u"Shared", RegType::Binary, mine) !=
            RegResult::Ok) {
      std::fprintf(stderr, "write %d failed\n", i);
      return 1;
    }
  }
  return 0;
}

int Notify(const std::string& db, uint32_t want) {
  std::string error;
  auto broker = SqliteStateBroker::Open(db, &error);
  if (!broker) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::mutex mu;
  std::condition_variable cv;
  bool got = false;
  auto h = broker->Subscribe(Hive::LocalMachine, u"System\\State\\Phone", u"Status", 0xFFFFFFFF,
                             [&](uint32_t v, std::span<const uint8_t>) {
                               std::printf("got %u\n", v);
                               std::fflush(stdout);
                               std::lock_guard lock(mu);
                               if (v == want) got = true;
                               cv.notify_all();
                             });
  if (h == kNoNotify) return 1;
  Ready();
  std::unique_lock lock(mu);
  return cv.wait_for(lock, kPatience, [&] { return got; }) ? 0 : 1;
}

int CountUp(Registry& reg, uint32_t n) {
  if (reg.CreateKey(Hive::LocalMachine, u"System\\State\\Phone") != RegResult::Ok) return 1;
  for (uint32_t i = 1; i <= n; ++i) {
    if (reg.SetValue(Hive::LocalMachine, u"System\\State\\Phone", u"Status", RegType::Dword,
                     Word(i)) != RegResult::Ok) {
      std::fprintf(stderr, "write %u failed\n", i);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: registry_helper ROLE DB [ARGS]\n");
    return 2;
  }
  std::string role = argv[1], db = argv[2];
  if (role == "notify" && argc == 4) return Notify(db, std::stoul(argv[3]));
  std::string error;
  auto reg = SqliteRegistry::Open(db, &error);
  if (!reg) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (role == "echo") return Echo(*reg);
  if (role == "count-up" && argc == 4) return CountUp(*reg, std::stoul(argv[3]));
  if (role == "write-loop") return WriteLoop(*reg);
  if (role == "write-many" && argc == 5) return WriteMany(*reg, argv[3], std::atoi(argv[4]));
  std::fprintf(stderr, "unknown role %s\n", role.c_str());
  return 2;
}
